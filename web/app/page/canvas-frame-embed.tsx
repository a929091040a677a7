// Canvas frames shown in a page: the live frame of this page (with its peek), or a card for another page's frame.
import { lazy, Suspense, useEffect, useState } from "react";
import { useNavigate } from "@tanstack/react-router";
import type { HostCallbacks } from "@/editor";
import type { CanvasFrameBlockProps } from "@/editor/views/embedded";
import { getNode, isInTrash } from "@/content/index-doc";
import { Dialog, DialogContent, DialogDescription, DialogTitle } from "@/app/kit/dialog";
import { Button } from "@/app/kit/button";
import { DropdownMenu, DropdownMenuContent, DropdownMenuItem, DropdownMenuTrigger } from "@/app/kit/dropdown-menu";
import { toast } from "@/app/kit/toaster";
import { useWorkspace } from "@/app/workspace-provider";
import { usePageDoc } from "@/app/page/page-body";

// The canvas loads with the first frame a page shows, not with every page.
const CanvasFrameView = lazy(async () => ({ default: (await import("@/canvas/host/frame-block")).CanvasFrameView }));
const CanvasView = lazy(async () => ({ default: (await import("@/canvas/host/canvas-view")).CanvasView }));

/** The application's address of a canvas element of a page. */
export function canvasElementLink(workspaceId: string, pageId: string, elementId: string): string {
  const origin = typeof location !== "undefined" ? location.origin : "";
  return `${origin}/w/${workspaceId}/p/${pageId}?mode=canvas#canvas:${encodeURIComponent(elementId)}`;
}

/** Copies the link as plain text, and as HTML when there is a form for it. */
async function copyLink(text: string, html?: string) {
  try {
    if (html && typeof ClipboardItem !== "undefined") {
      await navigator.clipboard.write([
        new ClipboardItem({ "text/plain": new Blob([text], { type: "text/plain" }), "text/html": new Blob([html], { type: "text/html" }) }),
      ]);
    } else await navigator.clipboard.writeText(text);
    toast("Link copied");
  } catch {
    toast("Could not copy the link");
  }
}

/** The one-line caption under a frame: Enter keeps it (trimmed), Escape puts the old one back. */
function FrameCaption({ block, editing, onDone }: { block: CanvasFrameBlockProps; editing: boolean; onDone(): void }) {
  const [text, setText] = useState(block.caption);
  useEffect(() => setText(block.caption), [block.caption]);
  if (!block.editable || (!editing && !block.caption)) return block.caption ? <p className="mt-1 text-sm text-muted-foreground">{block.caption}</p> : null;
  const commit = () => {
    const next = text.trim();
    if (next !== block.caption) block.setCaption(next);
    onDone();
  };
  return (
    <input
      aria-label="Frame caption"
      placeholder="Add a caption"
      value={text}
      autoFocus={editing}
      className="mt-1 w-full bg-transparent text-sm text-muted-foreground outline-none placeholder:text-muted-foreground/60"
      onChange={(e) => setText(e.target.value)}
      onBlur={commit}
      onKeyDown={(e) => {
        e.stopPropagation();
        if (e.key === "Enter") {
          e.preventDefault();
          commit();
        } else if (e.key === "Escape") {
          e.preventDefault();
          setText(block.caption);
          onDone();
        }
      }}
    />
  );
}

function useOpenInCanvas() {
  const navigate = useNavigate();
  const { workspaceId } = useWorkspace();
  return (pageId: string, frameId: string) =>
    void navigate({ to: "/w/$workspaceId/p/$pageId", params: { workspaceId, pageId }, search: { mode: "canvas" } as never, hash: `canvas:${frameId}` });
}

const railButton = "justify-start";

function FramePeek({ pageId, frameId, title, readOnly, callbacks, close }: { pageId: string; frameId: string; title: string; readOnly: boolean; callbacks: HostCallbacks; close(): void }) {
  const doc = usePageDoc(pageId);
  const { workspaceId, userId, indexDoc } = useWorkspace();
  const openInCanvas = useOpenInCanvas();
  const pageTitle = getNode(indexDoc, pageId)?.title ?? "";
  return (
    <Dialog open onOpenChange={(open) => !open && close()}>
      <DialogContent className="flex h-[80vh] max-w-[90vw] gap-3 p-3 sm:max-w-[90vw]" showCloseButton={false}>
        <div className="flex min-w-0 flex-1 flex-col gap-2">
          <DialogTitle>{`Canvas frame: ${title || "Untitled"}`}</DialogTitle>
          <DialogDescription>A frame of this page, on the canvas.</DialogDescription>
          <div className="relative flex min-h-0 flex-1 flex-col overflow-hidden rounded-md border border-border">
            {doc ? (
              <Suspense fallback={null}>
                <CanvasView
                  doc={doc}
                  pageId={pageId}
                  pageTitle={pageTitle}
                  readOnly={readOnly}
                  userId={userId}
                  cameraKey={null}
                  editorProps={callbacks}
                  notify={(text) => toast(text)}
                  focusElementId={frameId}
                />
              </Suspense>
            ) : null}
          </div>
        </div>
        <div className="flex w-40 flex-col gap-1" role="group" aria-label="Frame peek">
          <Button variant="ghost" className={railButton} onClick={close}>
            Close
          </Button>
          <Button variant="ghost" className={railButton} onClick={() => (close(), openInCanvas(pageId, frameId))}>
            Open in canvas
          </Button>
          <Button variant="ghost" className={railButton} onClick={() => void copyLink(canvasElementLink(workspaceId, pageId, frameId))}>
            Copy link
          </Button>
        </div>
      </DialogContent>
    </Dialog>
  );
}

function ThisPageFrame({ block, callbacks, readOnly }: { block: CanvasFrameBlockProps; callbacks: HostCallbacks; readOnly: boolean }) {
  const doc = usePageDoc(block.pageId);
  const { workspaceId, indexDoc } = useWorkspace();
  const [peek, setPeek] = useState(false);
  const [captioning, setCaptioning] = useState(false);
  const openInCanvas = useOpenInCanvas();
  const pageTitle = getNode(indexDoc, block.pageId)?.title ?? "";
  const placeholder = <div style={{ height: 360 }} className="rounded-md bg-muted" />;
  if (!doc) return placeholder;
  const tool = "h-7 rounded bg-background/90 px-2 text-xs shadow-sm hover:bg-accent";
  return (
    <>
      <Suspense fallback={placeholder}>
        <CanvasFrameView
          doc={doc}
          pageId={block.pageId}
          pageTitle={pageTitle}
          frameId={block.frameId}
          editorProps={callbacks}
          onOpen={() => setPeek(true)}
          toolbar={
            <>
              <button type="button" className={tool} onClick={() => openInCanvas(block.pageId, block.frameId)}>
                Open in canvas
              </button>
              <button type="button" className={tool} onClick={() => setPeek(true)}>
                Open in center peek
              </button>
              <button type="button" className={tool} onClick={() => void copyLink(canvasElementLink(workspaceId, block.pageId, block.frameId), block.clipboardHtml())}>
                Copy link
              </button>
              {block.editable ? (
                <button type="button" className={tool} onClick={() => setCaptioning(true)}>
                  Caption
                </button>
              ) : null}
              <DropdownMenu>
                <DropdownMenuTrigger asChild>
                  <button type="button" className={tool}>
                    More
                  </button>
                </DropdownMenuTrigger>
                <DropdownMenuContent align="end">
                  {callbacks.onCopyBlockLink && block.blockId ? (
                    <DropdownMenuItem onSelect={() => callbacks.onCopyBlockLink!(block.blockId!)}>Copy link to block</DropdownMenuItem>
                  ) : null}
                  {block.editable ? <DropdownMenuItem onSelect={block.remove}>Delete</DropdownMenuItem> : null}
                </DropdownMenuContent>
              </DropdownMenu>
            </>
          }
        />
      </Suspense>
      <FrameCaption block={block} editing={captioning} onDone={() => setCaptioning(false)} />
      {peek ? <FramePeek pageId={block.pageId} frameId={block.frameId} title={block.title} readOnly={readOnly} callbacks={callbacks} close={() => setPeek(false)} /> : null}
    </>
  );
}

function OtherPageFrame({ block }: { block: CanvasFrameBlockProps }) {
  const { indexDoc } = useWorkspace();
  const openInCanvas = useOpenInCanvas();
  const node = getNode(indexDoc, block.pageId);
  const missing = !node || isInTrash(indexDoc, block.pageId);
  return (
    <button
      type="button"
      disabled={missing}
      className="flex w-full flex-col items-start rounded-md border border-border p-3 text-left hover:bg-accent disabled:opacity-60"
      onClick={() => openInCanvas(block.pageId, block.frameId)}
    >
      <span className="font-medium">{missing || !node ? "Page not found" : node.title || "Untitled"}</span>
      <span className="text-sm text-muted-foreground">{`Frame: ${block.title || "Untitled"}`}</span>
    </button>
  );
}

/** One frame block of a page's editor. */
export default function CanvasFrameEmbed({ block, hostPageId, callbacks, readOnly }: { block: CanvasFrameBlockProps; hostPageId: string; callbacks: HostCallbacks; readOnly: boolean }) {
  return block.pageId === hostPageId ? <ThisPageFrame block={block} callbacks={callbacks} readOnly={readOnly} /> : <OtherPageFrame block={block} />;
}
