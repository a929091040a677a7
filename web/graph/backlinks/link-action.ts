// The "Link" action on an unlinked mention: opens the source page's document,
// writes the page mention, and offers to undo it for a while.
import { toast } from "@/app/kit/toaster";
import type { DocHandle } from "@/sync/doc-manager";
import type { UnlinkedMention } from "@/store/link-index";
import { linkMentionInDoc } from "./link-mention";

export const LINKED_NOTICE_MS = 8000;
export const RELEASE_AFTER_MS = 8500;

export interface LinkActionInput {
  docs: { openPage(id: string): Promise<DocHandle> };
  hit: UnlinkedMention;
  targetId: string;
  targetTitle: string;
  /** The source page's title, when known. */
  sourceTitle: string | null;
  hide(hit: UnlinkedMention): void;
  show(hit: UnlinkedMention): void;
  reload(): void;
}

/** Links one hit; resolves true when the mention was written. */
export async function linkHit(input: LinkActionInput): Promise<boolean> {
  const { docs, hit, targetId, targetTitle } = input;
  let handle: DocHandle;
  try {
    handle = await docs.openPage(hit.sourceId);
  } catch {
    toast.error("Couldn't link: the page isn't available");
    input.reload();
    return false;
  }
  let linked;
  try {
    linked = linkMentionInDoc(handle.doc, hit.blockId, targetId, targetTitle);
  } catch {
    linked = null;
  }
  if (!linked) {
    handle.release();
    toast.error("Couldn't link: the text has changed");
    input.reload();
    return false;
  }
  input.hide(hit);
  let released = false;
  const release = () => {
    if (released) return;
    released = true;
    clearTimeout(timer);
    handle.release();
  };
  const timer = setTimeout(release, RELEASE_AFTER_MS);
  const done = linked;
  toast(`Linked in ${input.sourceTitle || "the page"}`, {
    duration: LINKED_NOTICE_MS,
    action: {
      label: "Undo",
      onClick: () => {
        let undone = false;
        try {
          undone = done.undo();
        } catch {
          undone = false;
        }
        release();
        if (undone) {
          toast("Link removed");
          input.show(hit);
        } else {
          toast.error("Can't undo: the page has changed");
        }
      },
    },
  });
  return true;
}
