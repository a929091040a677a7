// Smaller memory for a loaded index document. Each node is a map of about
// ten fields. Types made since `installSmallTypeMaps` keep them in a SmallMap
// already; a node still holding the engine's Map (made before, or elsewhere)
// gets a SmallMap here. Either way the field names, decoded anew for every
// entry of every node, are shared between the nodes once the document has
// loaded: 10,000 pages hold about 100,000 of them. The document itself, its
// updates and its events are the same.
import * as Y from "yjs";
import { SmallMap } from "@/content/small-type-maps";
import { nodesMap } from "./maps";

/** The engine's own parts of a shared type and of its entries (not part of its typed interface). */
type FieldItem = { parentSub: string | null; left: FieldItem | null };
type WithFields = { _map: Map<string, FieldItem> };

/**
 * Shares the field names of every node of a loaded index document, and swaps
 * a node's field Map for a SmallMap where it still has one. Returns how many
 * were swapped; calling this again swaps only nodes added since with a Map.
 */
export function compactNodeMaps(doc: Y.Doc): number {
  const names = new Map<string, string>();
  const shared = (key: string): string => {
    let name = names.get(key);
    if (name === undefined) names.set(key, (name = key));
    return name;
  };
  let swapped = 0;
  nodesMap(doc).forEach((node) => {
    if (!(node instanceof Y.Map)) return;
    const type = node as unknown as WithFields;
    const fields = type._map instanceof SmallMap ? null : new SmallMap<string, FieldItem>();
    type._map.forEach((item, key) => {
      const name = shared(key);
      for (let at: FieldItem | null = item; at !== null; at = at.left) if (at.parentSub === key) at.parentSub = name;
      fields?.set(name, item);
    });
    if (fields) {
      type._map = fields;
      swapped++;
    } else {
      (type._map as SmallMap<string, FieldItem>).shareKeys(shared);
    }
  });
  return swapped;
}
