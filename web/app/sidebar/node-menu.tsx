// The node menu as a dropdown or a context menu, and what it needs from the
// open workspace: the move dialog, templates and the custom colour dialog.
import { useState, type ComponentType, type ReactElement, type ReactNode } from "react";
import type * as Y from "yjs";
import { Check } from "lucide-react";
import { useLocation, useNavigate } from "@tanstack/react-router";
import { savePageAsTemplate } from "@/content/templates";
import { getNode, type IndexNode } from "@/content/index-doc";
import { createObservable, useObservable } from "@/app/kit/observable";
import { Button } from "@/app/kit/button";
import { Input } from "@/app/kit/input";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/app/kit/dialog";
import {
  ContextMenu,
  ContextMenuCheckboxItem,
  ContextMenuContent,
  ContextMenuItem,
  ContextMenuSeparator,
  ContextMenuSub,
  ContextMenuSubContent,
  ContextMenuSubTrigger,
  ContextMenuTrigger,
} from "@/app/kit/context-menu";
import {
  DropdownMenuCheckboxItem,
  DropdownMenuItem,
  DropdownMenuSeparator,
  DropdownMenuSub,
  DropdownMenuSubContent,
  DropdownMenuSubTrigger,
} from "@/app/kit/dropdown-menu";
import { isHexColor, lucideIconValue, parseIconValue } from "@/app/kit/icon-value";
import { useWorkspace } from "@/app/workspace-provider";
import { useOptionalShell } from "@/app/shell/shell-context";
import { useIndexNode } from "@/app/shell/use-index-view";
import { showTreeNotice } from "@/app/tree/notify";
import { readOnlyNotice } from "@/app/tree/read-only-actions";
import type { TreeActions } from "@/app/tree/types";
import { runTemplateAction, useTemplateWorkspace } from "@/app/templates/template-workspace";
import { nodeMenuEntries, type MenuEntry, type MenuSurface } from "./node-menu-entries";
import { useQuickExport } from "@/app/transfer/use-quick-export";
import { useSaveRowAsTemplate } from "@/app/database-row-template";
import { useEncryptMenuEntries } from "@/e2ee/use-encrypt-menu";
import { useLongPressMenu } from "@/app/kit/long-press";

export type { MenuEntry } from "./node-menu-entries";

const BLOCK_SWATCH = (c: string) => (c.startsWith("#") ? c : c === "default" ? "currentColor" : `var(--block-${c}-text, ${c})`);

function Swatch({ color }: { color?: string }) {
  if (!color) return null;
  return <span aria-hidden className="size-3 shrink-0 rounded-full border border-border" style={{ background: BLOCK_SWATCH(color) }} />;
}

/** The folder the "Custom color" dialog is open for. */
const customColorFor = createObservable<string | null>(null);

/** The notice after saving a template, with its "Edit" button. */
export function savedTemplateNotice(dropped: number, edit: () => void) {
  const omitted = dropped > 0 ? ` (${dropped} inline ${dropped === 1 ? "database" : "databases"} omitted)` : "";
  showTreeNotice({ message: `Saved as template${omitted}`, tone: "success", buttons: [{ label: "Edit", run: edit }] });
}

/** The menu entries for one node on a surface, from the open workspace. */
export function useNodeMenu(actions: TreeActions, surface: MenuSurface, onRename?: () => void) {
  const { indexDoc, userDoc, access, userId, workspaceId } = useWorkspace();
  const shell = useOptionalShell();
  const navigate = useNavigate();
  const { search } = useLocation();
  const templates = useTemplateWorkspace();
  const exportNode = useQuickExport();
  const saveRowAsTemplate = useSaveRowAsTemplate();
  const encryption = useEncryptMenuEntries();
  const shown = (search as { mode?: unknown }).mode;
  return (node: IndexNode): MenuEntry[][] =>
    nodeMenuEntries({
      node,
      surface,
      actions,
      indexDoc,
      userDoc,
      narrow: shell?.isMobile ?? false,
      access,
      readOnlyText: access.readOnly ? readOnlyNotice(access.reason) : null,
      onRename,
      moveTo: (id) => shell?.moving.set(id),
      customColor: (id) => customColorFor.set(id),
      exportNode,
      encryption,
      saveRowAsTemplate,
      saveAsTemplate: (id) =>
        void runTemplateAction(access.readOnly, () => savePageAsTemplate(templates, id, userId)).then((saved) => {
          if (saved)
            savedTemplateNotice(saved.droppedDatabases, () =>
              void navigate({ to: "/w/$workspaceId/templates/$templateId", params: { workspaceId, templateId: saved.templateId } }),
            );
        }),
      ...(surface === "page"
        ? {
            shownMode: shown === "canvas" || shown === "page" ? shown : undefined,
            showMode: (mode: "page" | "canvas") =>
              void navigate({ to: ".", search: (s: Record<string, unknown>) => ({ ...s, mode }), replace: true } as never),
          }
        : {}),
    });
}

// The dropdown and the context menu draw the same entries from their own parts.
type Part = ComponentType<any>;
interface MenuParts {
  Sub: Part;
  SubTrigger: Part;
  SubContent: Part;
  CheckboxItem: Part;
  Item: Part;
  Separator: Part;
}

const DROPDOWN_PARTS: MenuParts = {
  Sub: DropdownMenuSub,
  SubTrigger: DropdownMenuSubTrigger,
  SubContent: DropdownMenuSubContent,
  CheckboxItem: DropdownMenuCheckboxItem,
  Item: DropdownMenuItem,
  Separator: DropdownMenuSeparator,
};

const CONTEXT_PARTS: MenuParts = {
  Sub: ContextMenuSub,
  SubTrigger: ContextMenuSubTrigger,
  SubContent: ContextMenuSubContent,
  CheckboxItem: ContextMenuCheckboxItem,
  Item: ContextMenuItem,
  Separator: ContextMenuSeparator,
};

function MenuEntries({ groups, parts }: { groups: MenuEntry[][]; parts: MenuParts }) {
  const { Sub, SubTrigger, SubContent, CheckboxItem, Item, Separator } = parts;
  const item = (e: MenuEntry): ReactNode => {
    if (e.submenu) {
      return (
        <Sub key={e.label}>
          <SubTrigger disabled={!!e.disabled} title={e.disabled}>
            {e.label}
          </SubTrigger>
          <SubContent>{e.submenu.map(item)}</SubContent>
        </Sub>
      );
    }
    if (e.checked !== undefined && !e.swatch) {
      return (
        <CheckboxItem key={e.label} checked={e.checked} disabled={!!e.disabled} title={e.disabled} onSelect={() => e.run()}>
          {e.label}
        </CheckboxItem>
      );
    }
    return (
      <Item
        key={e.label}
        variant={e.destructive ? "destructive" : "default"}
        disabled={!!e.disabled}
        title={e.disabled}
        onSelect={() => e.run()}
      >
        <Swatch color={e.swatch} />
        <span className="flex-1">{e.label}</span>
        {e.swatch && e.checked ? <Check className="size-3.5" aria-label="Current" /> : null}
      </Item>
    );
  };
  return (
    <>
      {groups.map((group, g) => (
        <div key={g} role="group">
          {g > 0 ? <Separator /> : null}
          {group.map(item)}
        </div>
      ))}
    </>
  );
}

export function DropdownEntries({ groups }: { groups: MenuEntry[][] }) {
  return <MenuEntries groups={groups} parts={DROPDOWN_PARTS} />;
}

function ContextEntries({ groups }: { groups: MenuEntry[][] }) {
  return <MenuEntries groups={groups} parts={CONTEXT_PARTS} />;
}

export interface NodeMenuProps {
  node: IndexNode;
  actions: TreeActions;
  surface: MenuSurface;
  onRename?: () => void;
}

/** The node menu's entries in a dropdown; mounted only while the menu is open. */
export function NodeDropdownEntries({ node, actions, surface, onRename }: NodeMenuProps) {
  const menu = useNodeMenu(actions, surface, onRename);
  return <DropdownEntries groups={menu(node)} />;
}

function NodeContextEntries({ node, actions, surface, onRename }: NodeMenuProps) {
  const menu = useNodeMenu(actions, surface, onRename);
  return <ContextEntries groups={menu(node)} />;
}

/** The node menu as the context menu of its children (right click, long press). */
export function NodeContextMenu({ children, ...props }: NodeMenuProps & { children: ReactNode }) {
  const longPress = useLongPressMenu();
  return (
    <ContextMenu>
      <ContextMenuTrigger asChild {...longPress}>
        {children}
      </ContextMenuTrigger>
      <ContextMenuContent>
        <NodeContextEntries {...props} />
      </ContextMenuContent>
    </ContextMenu>
  );
}

function AreaEntries({ id, indexDoc, ...props }: Omit<NodeMenuProps, "node"> & { id: string; indexDoc: Y.Doc }) {
  const node = useIndexNode(indexDoc, id);
  return node ? <NodeContextEntries node={node} {...props} /> : null;
}

/**
 * One context menu for a list of rows (right click, long press): the menu is
 * for the row pressed, the element inside with a `data-row-id`. Presses
 * outside any row open nothing. A long list builds one menu, not one per row.
 */
export function NodeContextMenuArea(props: {
  children: ReactElement;
  indexDoc: Y.Doc;
  actions: TreeActions;
  surface: MenuSurface;
  onRename?: (id: string) => void;
}) {
  const { children, onRename, ...rest } = props;
  const longPress = useLongPressMenu();
  const [id, setId] = useState<string | null>(null);
  return (
    <ContextMenu>
      <ContextMenuTrigger
        asChild
        {...longPress}
        onContextMenu={(e) => {
          const row = e.target instanceof Element ? e.target.closest("[data-row-id]") : null;
          const rowId = row && e.currentTarget.contains(row) ? row.getAttribute("data-row-id") : null;
          if (rowId === null) e.preventDefault();
          else setId(rowId);
        }}
      >
        {children}
      </ContextMenuTrigger>
      <ContextMenuContent>{id === null ? null : <AreaEntries id={id} {...rest} onRename={onRename ? () => onRename(id) : undefined} />}</ContextMenuContent>
    </ContextMenu>
  );
}

const DEFAULT_CUSTOM = "#2f80ed";

/** The "Custom color" dialog of the folder color submenu; the shell places it once. */
export function CustomColorHost({ actions }: { actions: TreeActions }) {
  const { indexDoc } = useWorkspace();
  const id = useObservable(customColorFor);
  return id ? <CustomColorDialog key={id} id={id} actions={actions} indexDoc={indexDoc} /> : null;
}

function CustomColorDialog({ id, actions, indexDoc }: { id: string; actions: TreeActions; indexDoc: Y.Doc }) {
  const node = getNode(indexDoc, id);
  const icon = parseIconValue(node?.icon);
  const start = icon.kind === "lucide" && isHexColor(icon.color) ? icon.color : DEFAULT_CUSTOM;
  const [value, setValue] = useState<string>(start);
  const valid = isHexColor(value);
  const close = () => customColorFor.set(null);
  const apply = () => {
    if (!valid || !node) return;
    actions.setIcon(id, lucideIconValue(icon.kind === "lucide" ? icon.name : "folder", value));
    close();
  };
  return (
    <Dialog open onOpenChange={(open) => (open ? undefined : close())}>
      <DialogContent className="max-w-sm">
        <DialogHeader>
          <DialogTitle>Custom color</DialogTitle>
          <DialogDescription>Pick a color or type a hex value.</DialogDescription>
        </DialogHeader>
        <div className="flex items-center gap-3">
          <input
            type="color"
            aria-label="Color"
            value={valid ? value : start}
            onChange={(e) => setValue(e.target.value)}
            className="h-9 w-12 cursor-pointer rounded border border-border bg-transparent"
          />
          <Input aria-label="Hex value" value={value} onChange={(e) => setValue(e.target.value.trim())} aria-invalid={!valid} />
        </div>
        <DialogFooter>
          <Button variant="secondary" onClick={close}>
            Cancel
          </Button>
          <Button disabled={!valid} onClick={apply}>
            Apply
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
