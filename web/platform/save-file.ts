// Where every file the application exports or saves goes: the platform's
// save dialog, or a download when the page runs without a platform.
import { getPlatform } from "@/platform/use-session";

/** Saves `blob` under the suggested `name`; answers false when the save dialog was cancelled. */
export async function saveFile(name: string, blob: Blob): Promise<boolean> {
  const platform = getPlatform();
  if (platform?.saveFile) return (await platform.saveFile(name, blob)) !== false;
  const url = URL.createObjectURL(blob);
  try {
    const link = document.createElement("a");
    link.href = url;
    link.download = name;
    link.rel = "noopener";
    document.body.appendChild(link);
    link.click();
    link.remove();
  } finally {
    setTimeout(() => URL.revokeObjectURL(url), 0);
  }
  return true;
}
