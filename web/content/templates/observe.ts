// The workspace's templates as an observable list, kept current on any change
// below the "templates" map.
import type * as Y from "yjs";
import { createObservable, type Observable } from "@/app/kit/observable";
import { templatesMap } from "@/content/index-doc/maps";
import { listPageTemplates, type PageTemplate } from "./records";

export interface TemplateList {
  readonly list: Observable<readonly PageTemplate[]>;
  byId(id: string): PageTemplate | undefined;
}

const cache = new WeakMap<Y.Doc, TemplateList>();

/** One shared list per index document, alive as long as the document. */
export function templateList(indexDoc: Y.Doc): TemplateList {
  const known = cache.get(indexDoc);
  if (known) return known;
  const list = createObservable<readonly PageTemplate[]>(listPageTemplates(indexDoc));
  templatesMap(indexDoc).observeDeep(() => list.set(listPageTemplates(indexDoc)));
  const value: TemplateList = { list, byId: (id) => list.get().find((t) => t.id === id) };
  cache.set(indexDoc, value);
  return value;
}
