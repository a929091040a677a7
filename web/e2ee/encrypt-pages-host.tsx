// The shell's host of the encrypt dialog: the dialog (with the encryption
// runs and the database numbering it needs) loads when it first opens.
import { lazy, Suspense } from "react";
import { useObservable } from "@/app/kit/observable";
import { encryptDialogFor } from "@/e2ee/encrypt-dialog-request";

const EncryptPagesDialog = lazy(() => import("@/e2ee/encrypt-pages-dialog").then((m) => ({ default: m.EncryptPagesDialog })));

export function EncryptPagesHost() {
  const open = useObservable(encryptDialogFor);
  return open ? (
    <Suspense fallback={null}>
      <EncryptPagesDialog key={`${open.id}:${open.direction}`} id={open.id} direction={open.direction} />
    </Suspense>
  ) : null;
}
