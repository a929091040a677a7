// Tree notices as short messages at the bottom of the window.
import { toast } from "@/app/kit/toaster";
import type { TreeNotice } from "./types";

export function showTreeNotice(notice: TreeNotice): void {
  const [first, second] = notice.buttons ?? [];
  const options = {
    ...(first ? { action: { label: first.label, onClick: () => first.run() } } : {}),
    ...(second ? { cancel: { label: second.label, onClick: () => second.run() } } : {}),
  };
  if (notice.tone === "error") toast.error(notice.message, options);
  else if (notice.tone === "success") toast.success(notice.message, options);
  else toast(notice.message, options);
}
