// The host callbacks the page screen gives its editor. Features whose
// callbacks are absent are hidden by the editor.
import { useContext, useMemo } from "react";
import { useNavigate } from "@tanstack/react-router";
import type * as Y from "yjs";
import type { HostCallbacks } from "@/editor";
import { appendBlocks, type JsonNode } from "@/content/blocks";
import { getNode } from "@/content/index-doc";
import { journalId } from "@/content/ids";
import { recentIds } from "@/content/user-doc";
import { toast } from "@/app/kit/toaster";
import { useWorkspace } from "@/app/workspace-provider";
import { useOptionalShell } from "@/app/shell/shell-context";
import { useSidebarActions } from "@/app/sidebar/use-sidebar-actions";
import type { ImageViewerRequest } from "@/app/shell/image-viewer/viewer-state";
import { searchPages } from "@/app/page/page-search";
import { refetchImage, useStoreFiles, watchImageUrl } from "@/app/page/blob-image";
import { openFile, uploadFile, uploadImage, watchFileState } from "@/app/page/page-files";
import { useEditorAiHost } from "@/ai/editor-host";
import { pageCanvasFrames } from "@/app/page/canvas-frames-host";
import { WorkspaceFilesContext } from "@/app/page/file-source-context";
import { useServerInfo } from "@/app/server-info-query";
import { blobExistsOnServer, syncedFileLimit } from "@/store/blob-server";
import { BLOB_LIMIT_BYTES } from "@/store/store-api";
import { syncedFiles } from "@/sync/uploads/synced-files";
import { useLinkPreviewHost } from "@/accounts/workspace-admin/link-preview-host";
import { WorkspaceKeyRing } from "@/e2ee/key-ring";
import { sealedPageFiles } from "@/e2ee/sealed-page-files";

export interface PageRef {
  title: string;
  icon?: string;
  trashed: boolean;
  encrypted: boolean;
}

export interface PageCallbackInput {
  pageId: string;
  journalDate: string | null;
  readOnly: boolean;
  locale: string;
}

export interface PagesCallbacks {
  search(query: string): PageSearchItemOut[];
  resolvePage(id: string, listener: (page: PageRef | null) => void): () => void;
  createPage(options?: { title?: string; blocks?: JsonNode[] }): string | null;
}

type PageSearchItemOut = ReturnType<typeof searchPages>[number];

function watchPage(indexDoc: Y.Doc, id: string, listener: (page: PageRef | null) => void): () => void {
  const read = (): PageRef | null => {
    const node = getNode(indexDoc, id);
    if (!node || (node.kind !== "page" && node.kind !== "database")) return null;
    const ref: PageRef = { title: node.title, trashed: node.trashedAt !== undefined, encrypted: node.encrypted === true };
    if (node.icon) ref.icon = node.icon;
    return ref;
  };
  let last = JSON.stringify(read());
  listener(read());
  const onUpdate = () => {
    const next = read();
    const text = JSON.stringify(next);
    if (text === last) return;
    last = text;
    listener(next);
  };
  indexDoc.on("update", onUpdate);
  return () => indexDoc.off("update", onUpdate);
}

export function usePageCallbacks({ pageId, journalDate, readOnly, locale }: PageCallbackInput): HostCallbacks {
  const { workspaceId, indexDoc, userDoc, docs, access, userId, info, uploads } = useWorkspace();
  const source = useContext(WorkspaceFilesContext)?.source ?? null;
  const serverInfo = useServerInfo().data ?? null;
  const shell = useOptionalShell();
  const navigate = useNavigate();
  const files = useStoreFiles();
  const ai = useEditorAiHost(pageId, readOnly);
  const actions = useSidebarActions();
  const linkPreview = useLinkPreviewHost(pageId);
  const encrypted = getNode(indexDoc, pageId)?.encrypted === true;

  return useMemo<HostCallbacks>(() => {
    const openPage = (id: string) => void navigate({ to: "/w/$workspaceId/p/$pageId", params: { workspaceId, pageId: id } });
    const pages: PagesCallbacks = {
      search: (query) => searchPages(indexDoc, query, pageId, recentIds(userDoc)),
      resolvePage: (id, listener) => watchPage(indexDoc, id, listener),
      createPage: (options) => {
        // A page in the trash takes no sub-pages; a read-only workspace refuses with its notice.
        if (readOnly && !access.readOnly) return null;
        return actions.createSubPage(pageId, options?.title, options?.blocks, journalDate ?? undefined)?.id ?? null;
      },
    };
    const callbacks: HostCallbacks = {
      pages,
      ai,
      locale,
      onOpenPage: openPage,
      onOpenDate: (date: string) => openPage(journalId(date)),
      onNotice: (notice) => {
        const text = typeof notice === "string" ? notice : notice.message;
        const id = typeof notice === "string" ? undefined : notice.id;
        const kind = typeof notice === "string" ? "info" : (notice.kind ?? "info");
        const show = kind === "error" ? toast.error : kind === "success" ? toast.success : toast;
        show(text, id ? { id } : undefined);
      },
      onPasteProgress: (...args: unknown[]) => {
        const p = args[0] as { done: number; total: number; finished?: boolean } | undefined;
        if (!p) return;
        const n = (v: number) => v.toLocaleString(locale);
        if (p.finished || p.done >= p.total) toast.success(`Pasted ${n(p.total)} blocks`, { id: "large-paste", duration: 2500 });
        else toast.loading(`Pasting ${n(p.done)} of ${n(p.total)} blocks…`, { id: "large-paste" });
      },
      onCopyBlockLink: (blockId: string) => void actions.copyBlockLink(pageId, blockId),
      moveBlocksToPage: async (...args: unknown[]) => {
        const [blocks, target, options] = args as [JsonNode[], string, { confirm?: (message: string) => Promise<boolean> } | undefined];
        // Blocks of an encrypted page would sync unencrypted in a plain one: ask first; cancelling moves nothing.
        const from = getNode(indexDoc, pageId);
        const to = getNode(indexDoc, target);
        if (from?.encrypted === true && to?.encrypted !== true) {
          const title = to?.title || "Untitled";
          const ok = await (options?.confirm?.(`This page is end-to-end encrypted. The blocks will sync unencrypted in “${title}”.`) ?? Promise.resolve(false));
          if (!ok) return false;
        }
        const handle = await docs.openPage(target);
        try {
          appendBlocks(handle.doc, blocks, "editor-move-in");
        } finally {
          handle.release();
        }
      },
      resolveBlobUrl: (src, listener) => watchImageUrl(src, files, listener, source),
      refetchFile: (src) => refetchImage(src),
      openSyncSettings: () => void navigate({ to: "/w/$workspaceId/settings/$page", params: { workspaceId, page: "sync" } }),
    };
    // A workspace on a server takes that server's file limit.
    const limit = info.server ? syncedFileLimit(serverInfo) : BLOB_LIMIT_BYTES;
    if (files.putBlob) {
      callbacks.uploadImage = (file: File) => uploadImage(files, file, limit);
      // A server that states no limits takes only pictures: no attachments there.
      if (!info.server || serverInfo?.limits) callbacks.uploadFile = (file: File) => uploadFile(files, file, limit);
    }
    callbacks.canvasFrames = pageCanvasFrames(pageId, () => callbacks, readOnly, { workspaceId, indexDoc });
    if (files.getBlob) callbacks.openFile = (src: string, name: string, mode?: string) => openFile(files, src, name, mode, source);
    // An encrypted page's files are sealed with the workspace's keys.
    if (encrypted && files.putBlob) {
      const sealed = sealedPageFiles(files, source, new WorkspaceKeyRing(userId, workspaceId));
      callbacks.uploadImage = (file: File) => sealed.uploadImage(file, limit);
      if (callbacks.uploadFile) callbacks.uploadFile = (file: File) => sealed.uploadFile(file, limit);
      callbacks.openFile = sealed.openFile;
    }
    if (uploads) {
      const synced = syncedFiles({
        workspaceId,
        store: files as unknown as { hasBlob(hash: string): Promise<boolean>; deleteBlob(hash: string): Promise<void> },
        queue: uploads,
        exists: (hash) => blobExistsOnServer(workspaceId, hash),
        fileLimit: limit,
      });
      callbacks.fileState = synced.fileState;
      callbacks.retryUpload = synced.retryUpload;
      callbacks.removeLocalFile = synced.removeLocalFile;
    } else if (!info.server) callbacks.fileState = (src, listener) => watchFileState(files, src, listener);
    if (linkPreview) callbacks.linkPreview = linkPreview;
    if (shell) callbacks.openImageViewer = (...args: unknown[]) => shell.openImageViewer(args[0] as ImageViewerRequest);
    return callbacks;
  }, [access, actions, ai, docs, encrypted, files, indexDoc, info.server, journalDate, linkPreview, locale, navigate, pageId, readOnly, serverInfo, shell, source, uploads, userDoc, userId, workspaceId]);
}
