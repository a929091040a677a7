// The template editor: a workspace template's fields and its body in the block editor.
import { useRef, useState } from "react";
import { Link, useParams } from "@tanstack/react-router";
import { MoreHorizontal } from "lucide-react";
import { BlockEditorView, type BlockEditorHandle } from "@/editor";
import {
  createPageFromTemplate,
  deleteTemplateAndBody,
  duplicatePageTemplate,
  updatePageTemplate,
  type TemplateFields,
} from "@/content/templates";
import { Button } from "@/app/kit/button";
import { DropdownMenu, DropdownMenuCheckboxItem, DropdownMenuContent, DropdownMenuItem, DropdownMenuTrigger } from "@/app/kit/dropdown-menu";
import { WorkspaceNotFound } from "@/app/not-found";
import { usePageDoc } from "@/app/page/page-body";
import { TopBar } from "@/app/shell/top-bar";
import { useWorkspace } from "@/app/workspace-provider";
import { DeleteTemplateDialog } from "./delete-template-dialog";
import { TemplateHeader } from "./template-header";
import { runTemplateAction, templateName, toast, useTemplateNavigation, useTemplates, useTemplateWorkspace } from "./template-workspace";

export function TemplateEditorScreen() {
  const { templateId } = useParams({ strict: false }) as { templateId: string };
  const template = useTemplates().find((t) => t.id === templateId);
  if (!template) return <WorkspaceNotFound />;
  return <TemplateEditor key={templateId} templateId={templateId} />;
}

function TemplateEditor({ templateId }: { templateId: string }) {
  const { workspaceId, indexDoc, access, userId } = useWorkspace();
  const ws = useTemplateWorkspace();
  const nav = useTemplateNavigation();
  const template = useTemplates().find((t) => t.id === templateId);
  const body = usePageDoc(templateId);
  const editor = useRef<BlockEditorHandle>(null);
  const [confirming, setConfirming] = useState(false);
  if (!template) return null;
  const editable = !access.readOnly;
  const name = templateName(template);

  const change = (fields: TemplateFields) => void runTemplateAction(access.readOnly, () => updatePageTemplate(indexDoc, templateId, fields));
  const use = async () => {
    const pageId = await runTemplateAction(access.readOnly, () => createPageFromTemplate(ws, templateId, { userId }));
    if (pageId) nav.openPage(pageId);
  };
  const duplicate = async () => {
    const id = await runTemplateAction(access.readOnly, () => duplicatePageTemplate(ws, templateId, userId));
    if (!id) return;
    toast.success("Template duplicated");
    nav.openTemplate(id);
  };
  const remove = async () => {
    const done = await runTemplateAction(access.readOnly, () => deleteTemplateAndBody(ws, templateId));
    if (done === undefined) return;
    nav.openList();
    toast.success("Template deleted");
  };

  return (
    <div className="flex h-full min-h-0 flex-col">
      <TopBar
        title={
          <span className="flex min-w-0 items-center gap-1.5 text-sm">
            <Link to="/w/$workspaceId/templates/" params={{ workspaceId }} className="text-muted-foreground hover:text-foreground">
              Templates
            </Link>
            <span className="text-muted-foreground">/</span>
            <span className="truncate">{name}</span>
          </span>
        }
        actions={
          <DropdownMenu>
            <DropdownMenuTrigger asChild>
              <Button size="icon" variant="ghost" aria-label="Template actions">
                <MoreHorizontal />
              </Button>
            </DropdownMenuTrigger>
            <DropdownMenuContent align="end">
              <DropdownMenuCheckboxItem
                checked={template.fullWidth === true}
                disabled={!editable}
                onCheckedChange={(on) => change({ fullWidth: on === true })}
              >
                Full width
              </DropdownMenuCheckboxItem>
              <DropdownMenuItem disabled={!editable} onSelect={() => void duplicate()}>
                Duplicate
              </DropdownMenuItem>
              <DropdownMenuItem disabled={!editable} onSelect={() => setConfirming(true)}>
                Delete
              </DropdownMenuItem>
            </DropdownMenuContent>
          </DropdownMenu>
        }
      />
      <div className="min-h-0 flex-1 overflow-y-auto">
        <div className="flex flex-wrap items-center gap-2 border-b border-border bg-muted/40 px-6 py-2 text-sm" role="note">
          <span className="min-w-0 flex-1">
            <span className="font-medium">Editing template</span>
            <span className="text-muted-foreground"> · Changes apply to future pages created from this template.</span>
          </span>
          <Button size="sm" onClick={() => void use()} disabled={!editable}>
            Use template
          </Button>
          <Button size="sm" variant="ghost" onClick={nav.openList}>
            Back to templates
          </Button>
        </div>
        <TemplateHeader
          template={template}
          editable={editable}
          onChange={change}
          onLeaveName={() => {
            const ed = editor.current?.editor;
            if (ed && !ed.isDestroyed) ed.commands.focus("start");
          }}
        />
        <div
          className="mx-auto w-full max-w-[720px] px-6 pb-32 data-[full=true]:max-w-none"
          data-full={template.fullWidth ? "true" : undefined}
        >
          {body ? <BlockEditorView ref={editor} doc={body} pageKey={templateId} editable={editable} /> : null}
        </div>
      </div>
      <DeleteTemplateDialog name={template.name} open={confirming} onOpenChange={setConfirming} onConfirm={remove} />
    </div>
  );
}
