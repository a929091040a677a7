// The hint on an encrypted page whose sub-pages are not all encrypted.
import { useState } from "react";
import { Button } from "@/app/kit/button";
import { useWorkspace } from "@/app/workspace-provider";
import { useDocVersion } from "@/app/use-doc-version";
import { readLocal, writeLocal } from "@/accounts/server";
import { openEncryptDialog } from "@/e2ee/encrypt-dialog-request";
import { targetCounts } from "@/e2ee/encrypt-pages-targets";

export const PLAIN_INSIDE_TEXT = "Some pages inside aren't encrypted.";
const hintKey = (pageId: string) => `norvane.e2ee.plain-inside-hint.${pageId}`;

export function PlainInsideHint({ pageId }: { pageId: string }) {
  const { indexDoc, access } = useWorkspace();
  useDocVersion(indexDoc);
  const [dismissed, setDismissed] = useState(() => readLocal(hintKey(pageId)) === "1");
  const counts = targetCounts(indexDoc, pageId, "encrypt");
  if (dismissed || access.readOnly || counts.rows + counts.subPages === 0) return null;
  const done = () => {
    writeLocal(hintKey(pageId), "1");
    setDismissed(true);
  };
  return (
    <div className="flex items-center gap-3 border-b border-border bg-muted/40 px-4 py-2 text-sm" data-testid="plain-inside-hint">
      <span className="flex-1">{PLAIN_INSIDE_TEXT}</span>
      <Button
        size="sm"
        onClick={() => {
          done();
          openEncryptDialog(pageId, "encrypt");
        }}
      >
        Encrypt
      </Button>
      <Button size="sm" variant="ghost" onClick={done}>
        Dismiss
      </Button>
    </div>
  );
}
