// Under WebDriver only: the sealing functions, for the whole-program
// benchmark that times them beside the engine's own AES-GCM.
import { sealEntry } from "@/e2ee/entry";
import { generateWorkspaceKey } from "@/e2ee/keys";
import { sealFileRecord } from "@/e2ee/sealed-file";

export function exposeSealingToAutomation(): void {
  const scope = globalThis as { navigator?: { webdriver?: boolean }; __norvaneTest?: Record<string, unknown> };
  if (!scope.navigator?.webdriver) return;
  scope.__norvaneTest = { ...scope.__norvaneTest, sealing: { sealEntry, sealFileRecord, generateWorkspaceKey } };
}
