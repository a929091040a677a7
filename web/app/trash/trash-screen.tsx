// The Trash screen: what was trashed, to restore or delete for good.
import { useState } from "react";
import { Trash2 } from "lucide-react";
import { Button } from "@/app/kit/button";
import { cn } from "@/app/kit/cn";
import { ConfirmDialog } from "@/app/kit/confirm-dialog";
import { ScreenLayout } from "@/app/kit/screen-layout";
import { useWorkspace } from "@/app/workspace-provider";
import { disabledFor } from "@/app/workspace-access";
import { useIndexNodes } from "@/app/shell/use-index-view";
import { NodeIcon } from "@/app/sidebar/node-icon";
import { useSidebarActions } from "@/app/sidebar/use-sidebar-actions";
import { deleteForeverText, deleteForeverTitle, emptyTrashText, trashLines, type TrashLine } from "./trash-lines";

const locale = () => (typeof navigator !== "undefined" ? navigator.language : undefined);

export function TrashScreen() {
  const { indexDoc, access, info } = useWorkspace();
  const actions = useSidebarActions();
  useIndexNodes(indexDoc);
  const lines = trashLines(indexDoc, locale());
  const [deleting, setDeleting] = useState<TrashLine | null>(null);
  const [emptying, setEmptying] = useState(false);
  const onServer = info.server === true;
  const locked = disabledFor(access.readOnly ? access.reason : null);
  return (
    <ScreenLayout
      icon={<Trash2 className="size-7" />}
      title="Trash"
      description="Pages, database rows and folders you moved to the trash. Restore them or delete them for good."
      actions={
        <Button variant="destructive" disabled={lines.length === 0 || access.readOnly} title={locked.title} onClick={() => setEmptying(true)}>
          Empty trash
        </Button>
      }
    >
      {lines.length === 0 ? (
        <p className="py-16 text-center text-sm text-muted-foreground">The trash is empty.</p>
      ) : (
        <ul aria-label="Trashed items" className="divide-y divide-border rounded-xl border border-border">
          {lines.map((line) => (
            <li key={line.node.id} data-trash-id={line.node.id} className="flex items-center gap-3 px-4 py-3">
              <NodeIcon node={line.node} size={18} />
              <div className="min-w-0 flex-1">
                <div className={cn("truncate text-sm font-medium", line.untitled && "text-muted-foreground")}>{line.title}</div>
                <div className="truncate text-xs text-muted-foreground">{line.detail}</div>
              </div>
              <Button size="sm" variant="secondary" {...locked} onClick={() => actions.restore(line.node.id)}>
                Restore
              </Button>
              <Button size="sm" variant="ghost" className="text-destructive" {...locked} onClick={() => setDeleting(line)}>
                Delete forever
              </Button>
            </li>
          ))}
        </ul>
      )}
      <ConfirmDialog
        open={deleting !== null}
        onOpenChange={(open) => (open ? undefined : setDeleting(null))}
        title={deleting ? deleteForeverTitle(deleting.untitled ? "" : deleting.title) : ""}
        description={deleteForeverText(onServer)}
        confirmLabel="Delete forever"
        onConfirm={() => (deleting ? actions.deleteForever(deleting.node.id) : undefined)}
      />
      <ConfirmDialog
        open={emptying}
        onOpenChange={setEmptying}
        title="Empty the trash?"
        description={emptyTrashText(lines.length, onServer)}
        confirmLabel="Empty trash"
        onConfirm={() => actions.emptyTrash()}
      />
    </ScreenLayout>
  );
}
