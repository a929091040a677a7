// Settings → General: the workspace's name, its Inbox and Archive folders,
// the default Daily tasks sources and the danger zone.
import { useEffect, useMemo, useState } from "react";
import { Input } from "@/app/kit/input";
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from "@/app/kit/select";
import { useStore } from "@/app/app-store";
import { useDocVersion } from "@/app/use-doc-version";
import { readOnlyText } from "@/app/workspace-access";
import { useWorkspace } from "@/app/workspace-provider";
import { isInTrash, listNodes, nodeTextPath, readSettings, setSpecialFolder, setWorkspaceSettings } from "@/content/index-doc";
import { SettingsRow, SettingsSection } from "@/settings/layout";
import { DangerZone } from "@/settings/delete-workspace";
import { DailyTasksSection } from "@/settings/daily-tasks-section";
import { LinkPreviewsRow, renameOnServer, ServerDangerZone } from "@/accounts/workspace-admin/general-server";
import type * as Y from "yjs";

const NONE = "none";

/** Every folder outside the trash, labelled with its path and title, sorted by that label. */
export function folderChoices(doc: Y.Doc): { id: string; label: string }[] {
  return listNodes(doc)
    .filter((n) => n.kind === "folder" && !isInTrash(doc, n.id))
    .map((n) => {
      const path = nodeTextPath(doc, n.id);
      const title = n.title || "Untitled";
      return { id: n.id, label: path ? `${path} / ${title}` : title };
    })
    .sort((a, b) => a.label.localeCompare(b.label));
}

function WorkspaceName() {
  const { indexDoc, info, access, workspaceId } = useWorkspace();
  const { registry } = useStore();
  useDocVersion(indexDoc);
  const stored = readSettings(indexDoc).name || info.name;
  const [value, setValue] = useState(stored);
  useEffect(() => setValue(stored), [stored]);
  const mayNotManage = info.server === true && info.role !== undefined && !access.canManage;
  const disabledReason = access.readOnly && access.reason ? readOnlyText(access.reason) : mayNotManage ? "Only owners and admins can rename this workspace" : undefined;

  const commit = () => {
    const name = value.trim();
    if (!name || disabledReason) {
      setValue(stored);
      return;
    }
    setValue(name);
    if (name === readSettings(indexDoc).name) return;
    setWorkspaceSettings(indexDoc, { name });
    void registry.renameWorkspace(workspaceId, name).catch(() => {});
    if (info.server) renameOnServer(workspaceId, name);
  };

  return (
    <SettingsRow label="Name">
      <Input
        aria-label="Workspace name"
        className="w-64 max-md:w-full"
        value={value}
        disabled={disabledReason !== undefined}
        title={disabledReason}
        onChange={(e) => setValue(e.target.value)}
        onBlur={commit}
        onKeyDown={(e) => {
          if (e.key === "Enter") {
            e.preventDefault();
            commit();
          }
        }}
      />
    </SettingsRow>
  );
}

function FolderRow({ role, label, description, noneLabel }: { role: "inbox" | "archive"; label: string; description: string; noneLabel: string }) {
  const { indexDoc, access } = useWorkspace();
  const version = useDocVersion(indexDoc);
  const choices = useMemo(() => folderChoices(indexDoc), [indexDoc, version]);
  const settings = readSettings(indexDoc);
  const current = role === "inbox" ? settings.inboxFolderId : settings.archiveFolderId;
  const value = current && choices.some((c) => c.id === current) ? current : NONE;
  const reason = access.readOnly && access.reason ? readOnlyText(access.reason) : undefined;
  return (
    <SettingsRow label={label} description={reason ? `${description} ${reason}.` : description}>
      <Select value={value} disabled={reason !== undefined} onValueChange={(v) => setSpecialFolder(indexDoc, role, v === NONE ? null : v)}>
        <SelectTrigger aria-label={label} className="w-64 max-md:w-full">
          <SelectValue />
        </SelectTrigger>
        <SelectContent>
          <SelectItem value={NONE}>{noneLabel}</SelectItem>
          {choices.map((c) => (
            <SelectItem key={c.id} value={c.id}>
              {c.label}
            </SelectItem>
          ))}
        </SelectContent>
      </Select>
    </SettingsRow>
  );
}

export function GeneralPage() {
  return (
    <>
      <SettingsSection title="Workspace">
        <WorkspaceName />
        <LinkPreviewsRow />
        <FolderRow role="inbox" label="Inbox folder" description="New pages are created here. Without one they go to the root." noneLabel="No Inbox folder" />
        <FolderRow role="archive" label="Archive folder" description="Archive in a page's menu moves it here." noneLabel="No Archive folder" />
      </SettingsSection>
      <DailyTasksSection />
      <DangerZone />
      <ServerDangerZone />
    </>
  );
}
