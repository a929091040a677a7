// The dialog that encrypts or decrypts one page or database (and, when asked,
// everything below it), with its progress and its retry after a failure.
import { useContext, useMemo, useState } from "react";
import type * as Y from "yjs";
import { encryptDialogFor } from "@/e2ee/encrypt-dialog-request";
import { Button } from "@/app/kit/button";
import { Checkbox } from "@/app/kit/checkbox";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/app/kit/dialog";
import { toast } from "@/app/kit/toaster";
import { useStore } from "@/app/app-store";
import { useWorkspace } from "@/app/workspace-provider";
import { WorkspaceFilesContext } from "@/app/page/file-source-context";
import { getNode } from "@/content/index-doc";
import { jsonBody, serverFetch } from "@/accounts/server";
import { databasePath, numberingConfig, applyNumbers } from "@/databases";
import { WorkspaceKeyRing } from "@/e2ee/key-ring";
import { decryptTargets, encryptTargets, type RunDeps, type RunResult } from "@/e2ee/encrypt-pages";
import { selectTargets, targetCounts, type Direction } from "@/e2ee/encrypt-pages-targets";
import { useWorkspaceKeys } from "@/e2ee/use-workspace-keys";

const openFor = encryptDialogFor;

const plural = (n: number, one: string, many = `${one}s`) => `${n} ${n === 1 ? one : many}`;

/** The dialog's texts for a node, by kind and direction. */
export function dialogTexts(args: { title: string; database: boolean; direction: Direction; rows: number; subPages: number; selfInTarget: boolean }) {
  const { title, database, direction, rows, subPages, selfInTarget } = args;
  const what = database ? "database" : "page";
  const name = title || "Untitled";
  const encrypt = direction === "encrypt";
  const body = encrypt
    ? `The ${what}'s content and files will be encrypted on your devices, and Norvane's servers won't be able to read them. ` +
      (database ? "Its title, icon and row titles stay readable." : "Its title and icon stay readable.") +
      " AI, agents and server search can't see the content. Copies in Norvane's backups are deleted within 30 days."
    : `Norvane's servers will be able to read the ${what}'s content again, and AI, agents and server search can see it. ` +
      (database ? "Its title, icon and row titles were never encrypted." : "Its title and icon were never encrypted.");
  const rowsBox =
    database && rows > 0 ? (encrypt ? `Also encrypt its ${plural(rows, "row")}` : `Also decrypt its ${rows} encrypted ${rows === 1 ? "row" : "rows"}`) : null;
  const subBox =
    !database && subPages > 0 && !selfInTarget
      ? encrypt
        ? `Also encrypt its ${plural(subPages, "sub-page")}`
        : `Also decrypt its ${subPages} encrypted ${subPages === 1 ? "sub-page" : "sub-pages"}`
      : null;
  return { title: `${encrypt ? "Encrypt" : "Decrypt"} "${name}"?`, body, rowsBox, subBox };
}

/** "<done> of <total> page(s) encrypted." followed by the error. */
export function failureText(result: RunResult, direction: Direction): string {
  const verb = direction === "encrypt" ? "encrypted" : "decrypted";
  return `${result.done} of ${result.total} ${result.total === 1 ? "page" : "pages"} ${verb}. ${result.error ?? ""}`.trim();
}

/** Placed once in the shell. */

function useRunDeps(onProgress: (done: number, total: number) => void): RunDeps | null {
  const { workspaceId, indexDoc, docs, sync, userId } = useWorkspace();
  const { store } = useStore();
  const files = useContext(WorkspaceFilesContext);
  const keys = useWorkspaceKeys();
  return useMemo(() => {
    if (!sync) return null;
    const blobStore = store as unknown as { putBlob(file: Blob): Promise<{ hash: string }>; getBlob(hash: string): Promise<Blob | null> };
    return {
      workspaceId,
      indexDoc,
      docs,
      store: {
        getMeta: (k) => store.getMeta(k),
        setMeta: (k, v) => store.setMeta(k, v),
        deleteDoc: (name) => (store as { deleteDoc?: (n: string) => Promise<unknown> }).deleteDoc?.(name) ?? Promise.resolve(),
        putBlob: (file) => blobStore.putBlob(file),
      },
      engine: sync,
      keys: new WorkspaceKeyRing(userId, workspaceId),
      ensureEpoch: () => keys.ensureEpoch(),
      loadBlob: (hash) => (files ? files.source.load(hash) : blobStore.getBlob(hash)),
      uploadBlob: (hash) => void files?.enqueue(hash).catch(() => {}),
      async request(path, body, method = "POST") {
        return (await serverFetch(path, { method, ...jsonBody(body) })).json();
      },
      async handOverNumbering(dbId: string, db: Y.Doc) {
        const res = await serverFetch(databasePath(workspaceId, dbId, "numbering"), { method: "PUT", ...jsonBody(numberingConfig(db)) });
        const reply = (await res.json().catch(() => ({}))) as { numbers?: Record<string, unknown> };
        applyNumbers(db, reply.numbers ?? {});
      },
      onProgress,
    };
    // The progress callback is stable for the dialog's life.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [docs, files, indexDoc, keys.ensureEpoch, store, sync, userId, workspaceId]);
}

export function EncryptPagesDialog({ id, direction }: { id: string; direction: Direction }) {
  const { indexDoc } = useWorkspace();
  const node = getNode(indexDoc, id);
  const counts = useMemo(() => targetCounts(indexDoc, id, direction), [indexDoc, id, direction]);
  const database = node?.kind === "database";
  const selfInTarget = direction === "encrypt" ? node?.encrypted === true : node?.encrypted !== true;
  const texts = dialogTexts({ title: node?.title ?? "", database, direction, rows: counts.rows, subPages: counts.subPages, selfInTarget });
  const [withSubPages, setWithSubPages] = useState(direction === "encrypt");
  const [running, setRunning] = useState(false);
  const [progress, setProgress] = useState<{ done: number; total: number } | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const deps = useRunDeps((done, total) => setProgress({ done, total }));
  const close = () => openFor.set(null);

  const run = async () => {
    if (!deps || running) return;
    setRunning(true);
    setFailure(null);
    setProgress(null);
    // Retry selects again: what was converted no longer matches.
    // A node already in the target state converts what is below it.
    const targets = selectTargets(indexDoc, id, direction, texts.subBox ? withSubPages : selfInTarget);
    try {
      const result = await (direction === "encrypt" ? encryptTargets(deps, targets) : decryptTargets(deps, targets));
      if (result.error) setFailure(failureText(result, direction));
      else {
        toast.success(direction === "encrypt" ? "Encrypted" : "Decrypted");
        close();
      }
    } finally {
      setRunning(false);
    }
  };

  const label = direction === "encrypt" ? "Encrypt" : "Decrypt";
  return (
    <Dialog open onOpenChange={(o) => (!o && !running ? close() : undefined)}>
      <DialogContent
        className="max-w-md"
        data-testid="encrypt-dialog"
        onEscapeKeyDown={(e) => running && e.preventDefault()}
        onPointerDownOutside={(e) => running && e.preventDefault()}
      >
        <DialogHeader>
          <DialogTitle>{texts.title}</DialogTitle>
          <DialogDescription>{texts.body}</DialogDescription>
        </DialogHeader>
        {texts.rowsBox ? (
          <label className="flex items-center gap-2 text-sm">
            <Checkbox checked disabled aria-label={texts.rowsBox} />
            {texts.rowsBox}
          </label>
        ) : null}
        {texts.subBox ? (
          <label className="flex items-center gap-2 text-sm">
            <Checkbox checked={withSubPages} disabled={running} onCheckedChange={(v) => setWithSubPages(v === true)} aria-label={texts.subBox} />
            {texts.subBox}
          </label>
        ) : null}
        {running && progress && progress.total > 40 ? (
          <div role="progressbar" aria-valuemin={0} aria-valuemax={progress.total} aria-valuenow={progress.done} className="h-1.5 w-full overflow-hidden rounded bg-muted">
            <div className="h-full bg-primary transition-[width]" style={{ width: `${(100 * progress.done) / progress.total}%` }} />
          </div>
        ) : null}
        {failure ? (
          <p role="alert" className="text-sm text-destructive">
            {failure}
          </p>
        ) : null}
        <DialogFooter>
          <Button variant="secondary" disabled={running} onClick={close}>
            {failure ? "Close" : "Cancel"}
          </Button>
          <Button variant={direction === "decrypt" ? "destructive" : "primary"} disabled={running || !deps} onClick={() => void run()}>
            {failure ? "Retry" : label}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
