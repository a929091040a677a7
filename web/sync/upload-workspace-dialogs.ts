// Which upload dialog is open: the one workspace it is for, or none.
import { createObservable } from "@/app/kit/observable";

export interface UploadTarget {
  id: string;
  name: string;
}

export type UploadDialogState = { kind: "upload" | "set-up"; workspace: UploadTarget } | null;

export const uploadDialog = createObservable<UploadDialogState>(null);

export function openUploadDialog(workspace: UploadTarget): void {
  uploadDialog.set({ kind: "upload", workspace });
}

export function openSetUpSyncDialog(workspace: UploadTarget): void {
  uploadDialog.set({ kind: "set-up", workspace });
}

export function closeUploadDialog(): void {
  uploadDialog.set(null);
}
