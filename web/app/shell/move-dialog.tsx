// The dialog that moves a node under another one, or to the root.
import { useMemo, useState } from "react";
import { ChevronDown, ChevronRight } from "lucide-react";
import { cn } from "@/app/kit/cn";
import { Dialog, DialogContent, DialogDescription, DialogHeader, DialogTitle } from "@/app/kit/dialog";
import { IconGlyph } from "@/app/kit/icon-glyph";
import { Input } from "@/app/kit/input";
import { useObservable } from "@/app/kit/observable";
import { useWorkspace } from "@/app/workspace-provider";
import { useShell } from "@/app/shell/shell-context";
import { useSidebarActions } from "@/app/sidebar/use-sidebar-actions";
import { filterDestinations, moveDestinations, visibleDestinations, type MoveDestination } from "@/app/shell/move-destinations";
import { useIndexNode, useStructureVersion } from "@/app/shell/use-index-view";

export function MoveDialog() {
  const { moving } = useShell();
  const id = useObservable(moving);
  return (
    <Dialog open={id !== null} onOpenChange={(open) => (open ? undefined : moving.set(null))}>
      {id !== null ? <MoveDialogBody key={id} nodeId={id} onDone={() => moving.set(null)} /> : null}
    </Dialog>
  );
}

function MoveDialogBody({ nodeId, onDone }: { nodeId: string; onDone: () => void }) {
  const { indexDoc } = useWorkspace();
  const actions = useSidebarActions();
  const node = useIndexNode(indexDoc, nodeId);
  const version = useStructureVersion(indexDoc);
  const [filter, setFilter] = useState("");
  const [expanded, setExpanded] = useState<ReadonlySet<string>>(new Set());
  // eslint-disable-next-line react-hooks/exhaustive-deps
  const all = useMemo(() => moveDestinations(indexDoc, nodeId), [indexDoc, nodeId, version]);
  const filtering = filter.trim() !== "";
  const list = filtering ? filterDestinations(all, filter) : visibleDestinations(all, expanded);
  const currentParent = node?.parentId ?? null;

  const choose = (parentId: string | null) => {
    onDone();
    actions.moveTo(nodeId, parentId);
  };
  const toggle = (id: string) =>
    setExpanded((prev) => {
      const next = new Set(prev);
      if (next.has(id)) next.delete(id);
      else next.add(id);
      return next;
    });

  return (
    <DialogContent className="max-w-md">
      <DialogHeader>
        <DialogTitle>{`Move “${node?.title || "Untitled"}” to…`}</DialogTitle>
        <DialogDescription>Pick a folder, a page or a database to move it into.</DialogDescription>
      </DialogHeader>
      <Input autoFocus placeholder="Filter by title" value={filter} onChange={(e) => setFilter(e.target.value)} aria-label="Filter by title" />
      <ul className="max-h-80 overflow-y-auto" role="list" data-testid="move-destinations">
        {filtering ? null : (
          <DestinationRow label="Workspace root" depth={0} current={currentParent === null} onChoose={() => choose(null)} />
        )}
        {list.map((d) => (
          <DestinationRow
            key={d.id}
            label={filtering ? d.path : d.title}
            destination={d}
            depth={filtering ? 0 : d.depth}
            current={currentParent === d.id}
            expanded={expanded.has(d.id)}
            onToggle={!filtering && d.hasChildren ? () => toggle(d.id) : undefined}
            onChoose={() => choose(d.id)}
          />
        ))}
        {filtering && list.length === 0 ? <li className="px-2 py-3 text-sm text-muted-foreground">Nothing matches.</li> : null}
      </ul>
    </DialogContent>
  );
}

interface RowProps {
  label: string;
  destination?: MoveDestination;
  depth: number;
  current: boolean;
  expanded?: boolean;
  onToggle?: () => void;
  onChoose: () => void;
}

function DestinationRow({ label, destination, depth, current, expanded, onToggle, onChoose }: RowProps) {
  return (
    <li className="flex items-center gap-1" style={{ paddingLeft: depth * 16 }}>
      {onToggle ? (
        <button
          type="button"
          aria-label={`${expanded ? "Collapse" : "Expand"} ${destination?.title ?? label}`}
          onClick={onToggle}
          className="flex size-6 shrink-0 items-center justify-center rounded hover:bg-hover"
        >
          {expanded ? <ChevronDown className="size-4" /> : <ChevronRight className="size-4" />}
        </button>
      ) : (
        <span className="size-6 shrink-0" />
      )}
      <button
        type="button"
        disabled={current}
        onClick={onChoose}
        className={cn("flex h-8 min-w-0 flex-1 items-center gap-2 rounded-md px-2 text-left text-sm hover:bg-hover disabled:opacity-60")}
      >
        {destination ? <IconGlyph value={destination.icon} size={16} /> : null}
        <span className="truncate">{label}</span>
        {current ? <span className="ml-auto shrink-0 text-xs text-muted-foreground">Current</span> : null}
      </button>
    </li>
  );
}
