// The Templates screen: the workspace's templates and the built-in starters.
import { useState } from "react";
import { format } from "date-fns";
import { MoreHorizontal, Plus } from "lucide-react";
import { createPageFromStarter, createPageFromTemplate, addStarterToWorkspace, createPageTemplate, deleteTemplateAndBody, duplicatePageTemplate, STARTER_TEMPLATES, type PageTemplate } from "@/content/templates";
import { Button } from "@/app/kit/button";
import { DropdownMenu, DropdownMenuContent, DropdownMenuItem, DropdownMenuTrigger } from "@/app/kit/dropdown-menu";
import { IconGlyph } from "@/app/kit/icon-glyph";
import { ScreenLayout, SectionCard } from "@/app/kit/screen-layout";
import { disabledFor } from "@/app/workspace-access";
import { useWorkspace } from "@/app/workspace-provider";
import { TopBar } from "@/app/shell/top-bar";
import { DeleteTemplateDialog } from "./delete-template-dialog";
import { runTemplateAction, templateName, toast, useTemplateNavigation, useTemplates, useTemplateWorkspace } from "./template-workspace";

function TemplateRow({ template, readOnlyProps }: { template: PageTemplate; readOnlyProps: ReturnType<typeof disabledFor> }) {
  const { access, userId } = useWorkspace();
  const ws = useTemplateWorkspace();
  const nav = useTemplateNavigation();
  const [confirming, setConfirming] = useState(false);
  const name = templateName(template);
  const updated = template.updatedAt > 0 ? format(new Date(template.updatedAt), "d MMM yyyy") : "";
  const use = async () => {
    const pageId = await runTemplateAction(access.readOnly, () => createPageFromTemplate(ws, template.id, { userId }));
    if (pageId) nav.openPage(pageId);
  };
  const duplicate = async () => {
    const id = await runTemplateAction(access.readOnly, () => duplicatePageTemplate(ws, template.id, userId));
    if (id) toast.success("Template duplicated");
  };
  const remove = async () => {
    const done = await runTemplateAction(access.readOnly, () => deleteTemplateAndBody(ws, template.id));
    if (done !== undefined) toast.success("Template deleted");
  };
  return (
    <li className="flex items-center gap-3 px-4 py-3" data-template-id={template.id}>
      <div className="w-6 shrink-0 text-center text-lg">
        <IconGlyph value={template.icon ?? "lucide:file-text"} size={20} />
      </div>
      <button type="button" className="min-w-0 flex-1 text-left" onClick={() => nav.openTemplate(template.id)}>
        <div className="truncate font-medium">{name}</div>
        <div className="truncate text-xs text-muted-foreground">
          {template.description ? `${template.description} · ` : ""}
          {updated ? `Updated ${updated}` : "Updated"}
        </div>
      </button>
      <Button size="sm" variant="secondary" onClick={() => void use()} {...readOnlyProps}>
        Use
      </Button>
      <DropdownMenu>
        <DropdownMenuTrigger asChild>
          <Button size="icon" variant="ghost" aria-label={`More actions for ${name}`}>
            <MoreHorizontal />
          </Button>
        </DropdownMenuTrigger>
        <DropdownMenuContent align="end">
          <DropdownMenuItem onSelect={() => nav.openTemplate(template.id)}>Edit</DropdownMenuItem>
          <DropdownMenuItem disabled={access.readOnly} onSelect={() => void duplicate()}>
            Duplicate
          </DropdownMenuItem>
          <DropdownMenuItem disabled={access.readOnly} onSelect={() => setConfirming(true)}>
            Delete
          </DropdownMenuItem>
        </DropdownMenuContent>
      </DropdownMenu>
      <DeleteTemplateDialog name={template.name} open={confirming} onOpenChange={setConfirming} onConfirm={remove} />
    </li>
  );
}

export function TemplateListScreen() {
  const { access, userId } = useWorkspace();
  const ws = useTemplateWorkspace();
  const nav = useTemplateNavigation();
  const templates = useTemplates();
  const readOnlyProps = disabledFor(access.readOnly ? access.reason ?? "viewer" : null);

  const create = async () => {
    const t = await runTemplateAction(access.readOnly, () => createPageTemplate(ws.indexDoc, { name: "", userId }));
    if (t) nav.openTemplate(t.id);
  };
  const useStarter = async (id: string) => {
    const pageId = await runTemplateAction(access.readOnly, () => createPageFromStarter(ws, id, { userId }));
    if (pageId) nav.openPage(pageId);
  };
  const addStarter = async (id: string) => {
    const templateId = await runTemplateAction(access.readOnly, () => addStarterToWorkspace(ws, id, userId));
    if (templateId) toast.success("Added to workspace templates", { action: { label: "Edit", onClick: () => nav.openTemplate(templateId) } });
  };

  return (
    <ScreenLayout
      topBar={<TopBar title="Templates" />}
      title="Templates"
      description="Reusable starting points for new pages in this workspace."
      actions={
        <Button onClick={() => void create()} {...readOnlyProps}>
          <Plus /> New template
        </Button>
      }
    >
      {templates.length === 0 ? (
        <p className="rounded-xl border border-dashed border-border px-4 py-6 text-center text-sm text-muted-foreground">
          No templates yet. Create one or add a starter template below.
        </p>
      ) : (
        <SectionCard>
          <ul className="divide-y divide-border" aria-label="Workspace templates">
            {templates.map((t) => (
              <TemplateRow key={t.id} template={t} readOnlyProps={readOnlyProps} />
            ))}
          </ul>
        </SectionCard>
      )}
      <section className="mt-10">
        <h2 className="text-lg font-semibold">Starter templates</h2>
        <p className="mt-1 mb-4 text-sm text-muted-foreground">Built-in starting points. Use directly or add to your workspace to customize.</p>
        <SectionCard>
          <ul className="divide-y divide-border" aria-label="Starter templates">
            {STARTER_TEMPLATES.map((s) => (
              <li key={s.id} className="flex items-center gap-3 px-4 py-3">
                <div className="w-6 shrink-0 text-center text-lg">{s.icon}</div>
                <div className="min-w-0 flex-1">
                  <div className="truncate font-medium">{s.name}</div>
                  <div className="truncate text-xs text-muted-foreground">{s.description}</div>
                </div>
                <Button size="sm" variant="secondary" onClick={() => void useStarter(s.id)} {...readOnlyProps}>
                  Use
                </Button>
                <Button size="sm" variant="ghost" onClick={() => void addStarter(s.id)} {...readOnlyProps}>
                  Add to workspace
                </Button>
              </li>
            ))}
          </ul>
        </SectionCard>
      </section>
    </ScreenLayout>
  );
}
