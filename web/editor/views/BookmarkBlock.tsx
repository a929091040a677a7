// The bookmark block: a link with its preview card.
import { useState } from "react";
import { ExternalLink, Globe, Link2, Loader2, RefreshCw } from "lucide-react";
import { Button } from "@/app/kit/button";
import { useObservable } from "@/app/kit/observable";
import type { BlockViewProps } from "./blockView";
import { fetchLinkPreview, pendingPreviews } from "./linkPreview";
import { useStoredImage } from "./useStoredImage";
import { BlockError } from "./panels";
import { INVALID_ADDRESS, displayHost, normalizeWebAddress } from "./webAddress";

function StoredPicture({ src, api, className }: { src: string; api: BlockViewProps["api"]; className: string }) {
  const shown = useStoredImage(src, api.runtime.callbacks);
  const [failed, setFailed] = useState(false);
  if (shown.status !== "ready" || failed) return null;
  return <img className={className} src={shown.url} alt="" draggable={false} onError={() => setFailed(true)} />;
}

function EmptyBookmark({ api }: Pick<BlockViewProps, "api">) {
  const [value, setValue] = useState("");
  const [error, setError] = useState<string | null>(null);
  const submit = () => {
    const url = normalizeWebAddress(value);
    if (!url) return setError(INVALID_ADDRESS);
    api.view.setAttrs({ url, title: null, description: null, image: null, favicon: null }, { ownStep: true });
    fetchLinkPreview(api.runtime, api.view.editorView, api.view.blockId(), url);
  };
  return (
    <div className="qv-block-panel" data-qv-control="">
      <div className="qv-block-panel-actions">
        <Link2 className="size-4 shrink-0 text-muted-foreground" />
        <input
          className="qv-block-input"
          placeholder="Paste a link to bookmark…"
          aria-label="Bookmark link"
          aria-invalid={error ? true : undefined}
          value={value}
          onChange={(e) => setValue(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === "Enter") {
              e.preventDefault();
              submit();
            }
          }}
        />
        <Button size="sm" onClick={submit}>
          Bookmark
        </Button>
      </div>
      <BlockError message={error} />
    </div>
  );
}

export function BookmarkBlock({ attrs, api }: BlockViewProps) {
  const editable = useObservable(api.runtime.editable);
  const pending = useObservable(pendingPreviews(api.runtime), (set) => {
    const id = api.view.blockId();
    return id !== null && set.has(id);
  });
  const url = String(attrs.url ?? "");
  if (!url) return editable ? <EmptyBookmark api={api} /> : <div className="qv-block-panel is-muted">No link</div>;
  const valid = normalizeWebAddress(url) !== null;
  const host = displayHost(url);
  const title = typeof attrs.title === "string" && attrs.title ? attrs.title : null;
  const description = typeof attrs.description === "string" && attrs.description ? attrs.description : null;
  const favicon = typeof attrs.favicon === "string" ? attrs.favicon : "";
  const image = typeof attrs.image === "string" ? attrs.image : "";
  const canRefresh = editable && !!api.runtime.callbacks().linkPreview;
  return (
    <div className={valid ? "qv-bookmark-card" : "qv-bookmark-card is-invalid"}>
      <div className="qv-bookmark-text">
        <div className="qv-bookmark-title">
          {favicon ? <StoredPicture src={favicon} api={api} className="qv-bookmark-favicon" /> : <Globe className="size-4 text-muted-foreground" />}
          {title ?? (pending ? <span className="qv-skeleton is-title" /> : host)}
        </div>
        {description ? <div className="qv-bookmark-desc">{description}</div> : pending ? <span className="qv-skeleton is-line" /> : null}
        <div className="qv-bookmark-host" data-qv-control="">
          {valid ? (
            <a href={url} target="_blank" rel="noopener noreferrer" title={url}>
              {host} <ExternalLink className="inline size-3" />
            </a>
          ) : (
            <span title={url}>{host}</span>
          )}
          {pending ? (
            <span className="qv-bookmark-loading" role="status">
              <Loader2 className="size-3 animate-spin" aria-hidden />
              <span className="sr-only">Loading preview…</span>
            </span>
          ) : null}
          {canRefresh && !pending ? (
            <button
              type="button"
              className="qv-bookmark-refresh"
              aria-label="Refresh preview"
              title="Refresh preview"
              onClick={() => fetchLinkPreview(api.runtime, api.view.editorView, api.view.blockId(), url)}
            >
              <RefreshCw className="size-3" />
            </button>
          ) : null}
        </div>
      </div>
      {image ? <StoredPicture src={image} api={api} className="qv-bookmark-image" /> : null}
    </div>
  );
}
