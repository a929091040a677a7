// Draws an answer's Markdown as elements (never as HTML), with citation chips
// for the pages it cites.
import { Fragment, memo, useMemo, type ReactNode } from "react";
import { useNavigate } from "@tanstack/react-router";
import { Database, FileText } from "lucide-react";
import { useIndexNode } from "@/app/shell/use-index-view";
import { useWorkspace } from "@/app/workspace-provider";
import { isInTrash } from "@/content/index-doc";
import { getPlatform } from "@/platform/use-session";
import { parseBlocks, parseInline, type AnswerBlock, type Inline } from "@/ai/chat/markdown-blocks";

function CitationChip({ id, title }: { id: string; title: string }) {
  const { indexDoc, workspaceId } = useWorkspace();
  const node = useIndexNode(indexDoc, id);
  const navigate = useNavigate();
  const usable = node && (node.kind === "page" || node.kind === "database") && !isInTrash(indexDoc, id);
  if (!usable) return <span data-testid="citation-missing">{title || id}</span>;
  const Icon = node.kind === "database" ? Database : FileText;
  const open = () =>
    node.kind === "database"
      ? void navigate({ to: "/w/$workspaceId/d/$dbId", params: { workspaceId, dbId: id } })
      : void navigate({ to: "/w/$workspaceId/p/$pageId", params: { workspaceId, pageId: id } });
  return (
    <button
      type="button"
      data-testid="citation"
      onClick={open}
      className="mx-0.5 inline-flex max-w-60 items-center gap-1 rounded-md bg-muted px-1.5 align-baseline text-[13px] hover:bg-hover"
    >
      <Icon className="size-3.5 shrink-0 text-muted-foreground" />
      <span className="truncate">{node.title || "Untitled"}</span>
    </button>
  );
}

function InlineView({ nodes }: { nodes: Inline[] }) {
  return (
    <>
      {nodes.map((n, i) => {
        switch (n.kind) {
          case "text":
            return <Fragment key={i}>{n.text}</Fragment>;
          case "code":
            return (
              <code key={i} className="rounded bg-muted px-1 font-mono text-[0.9em]">
                {n.text}
              </code>
            );
          case "bold":
            return (
              <strong key={i}>
                <InlineView nodes={n.children} />
              </strong>
            );
          case "italic":
            return (
              <em key={i}>
                <InlineView nodes={n.children} />
              </em>
            );
          case "strike":
            return (
              <s key={i}>
                <InlineView nodes={n.children} />
              </s>
            );
          case "link":
            return (
              <a
                key={i}
                href={n.href}
                className="text-primary-text underline underline-offset-2"
                onClick={(e) => {
                  e.preventDefault();
                  void getPlatform()?.openExternal?.(n.href).catch(() => {});
                }}
              >
                <InlineView nodes={n.children} />
              </a>
            );
          case "citation":
            return <CitationChip key={i} id={n.id} title={n.title} />;
        }
      })}
    </>
  );
}

const text = (s: string): ReactNode => <InlineView nodes={parseInline(s)} />;

/** One block; while an answer streams only its last block changes, so the others are not drawn again. */
const BlockView = memo(
  function BlockView({ block: b }: { block: AnswerBlock; sig: string }) {
    switch (b.kind) {
          case "code":
            return (
              <div className="overflow-hidden rounded-md border border-border">
                {b.lang ? <div className="border-b border-border bg-muted px-2 py-0.5 text-xs text-muted-foreground">{b.lang}</div> : null}
                <pre className="overflow-x-auto p-2 font-mono text-[12.5px]">
                  <code>{b.text}</code>
                </pre>
              </div>
            );
          case "table":
            return (
              <div className="overflow-x-auto">
                <table className="w-full border-collapse text-[13px]">
                  <thead>
                    <tr>
                      {b.header.map((h, k) => (
                        <th key={k} className="border border-border px-2 py-1 font-medium" style={{ textAlign: b.align[k] ?? undefined }}>
                          {text(h)}
                        </th>
                      ))}
                    </tr>
                  </thead>
                  <tbody>
                    {b.rows.map((r, k) => (
                      <tr key={k}>
                        {r.map((c, j) => (
                          <td key={j} className="border border-border px-2 py-1" style={{ textAlign: b.align[j] ?? undefined }}>
                            {text(c)}
                          </td>
                        ))}
                      </tr>
                    ))}
                  </tbody>
                </table>
              </div>
            );
          case "heading": {
            const size = ["text-lg", "text-base", "text-[15px]", "text-sm"][b.level - 1];
            return (
              <div role="heading" aria-level={b.level} className={`${size} font-semibold`}>
                {text(b.text)}
              </div>
            );
          }
          case "rule":
            return <hr className="border-border" />;
          case "quote":
            return (
              <blockquote className="border-l-2 border-border pl-3 whitespace-pre-wrap text-muted-foreground">
                {text(b.text)}
              </blockquote>
            );
          case "list": {
            const List = b.ordered ? "ol" : "ul";
            return (
              <List className={b.ordered ? "list-decimal pl-5" : "list-disc pl-5"}>
                {b.items.map((item, k) => (
                  <li key={k} className={item.task ? "list-none -ml-5 flex items-start gap-1.5" : undefined}>
                    {item.task ? <input type="checkbox" checked={item.checked} readOnly className="mt-1" aria-label={item.text} /> : null}
                    <span>{text(item.text)}</span>
                  </li>
                ))}
              </List>
            );
          }
          case "paragraph":
            return (
              <p className="whitespace-pre-wrap">
                {text(b.text)}
              </p>
            );
    }
  },
  (a, b) => a.sig === b.sig,
);

export function AnswerView({ markdown }: { markdown: string }) {
  const blocks = useMemo(() => parseBlocks(markdown), [markdown]);
  return (
    <div className="space-y-2 text-sm leading-relaxed break-words" data-testid="answer">
      {blocks.map((b, i) => (
        <BlockView key={i} block={b} sig={JSON.stringify(b)} />
      ))}
    </div>
  );
}
