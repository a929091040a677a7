// Where every file the application exports or saves goes: the platform's
// save dialog, or a download when the page runs without a platform.
import { getPlatform } from "@/platform/use-session";

/** Saves `blob` under the suggested `name`; resolves whether saved or cancelled. */
export async function saveFile(name: string, blob: Blob): Promise<void> {
  const platform = getPlatform();
  if (platform?.saveFile) return platform.saveFile(name, blob);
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
}
