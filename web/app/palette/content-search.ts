// The palette's full-text search: asked 80 ms after the last keystroke; an
// answer to a query that has since changed is dropped, and a failed search
// gives no hits.
import type { ContentHit } from "@/app/palette/sections";

export const CONTENT_SEARCH_DELAY_MS = 80;
export const CONTENT_SEARCH_LIMIT = 20;

export interface ContentSearchState {
  hits: readonly ContentHit[] | null;
  pending: boolean;
}

export function createContentSearch(
  search: (query: string) => Promise<readonly ContentHit[]>,
  onState: (state: ContentSearchState) => void,
  delay = CONTENT_SEARCH_DELAY_MS,
) {
  let timer: ReturnType<typeof setTimeout> | null = null;
  let seq = 0;
  const stop = () => {
    if (timer) clearTimeout(timer);
    timer = null;
    seq++;
  };
  return {
    set(query: string) {
      stop();
      const q = query.trim();
      if (!q) {
        onState({ hits: null, pending: false });
        return;
      }
      onState({ hits: null, pending: true });
      const mine = seq;
      timer = setTimeout(() => {
        timer = null;
        search(q).then(
          (hits) => mine === seq && onState({ hits, pending: false }),
          () => mine === seq && onState({ hits: [], pending: false }),
        );
      }, delay);
    },
    dispose: stop,
  };
}
