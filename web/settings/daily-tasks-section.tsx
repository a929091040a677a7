// Settings → General → Daily tasks: the user's default sources, which a Daily
// tasks block lists when it has none of its own.
import { useWorkspace } from "@/app/workspace-provider";
import { useDocVersion } from "@/app/use-doc-version";
import { readOnlyText } from "@/app/workspace-access";
import { dailyTaskSources, setDailyTaskSources } from "@/content/user-doc";
import { SourceLoader, SourcesEditor, useReadySources } from "@/app/page/daily-tasks-sources";
import { SettingsSection } from "@/settings/layout";
import { getNode, isInTrash } from "@/content/index-doc";

export const DAILY_TASKS_TEXT = "The databases a Daily tasks block lists when it has no sources of its own. Saved for you in this workspace only.";

export function DailyTasksSection() {
  const { userDoc, indexDoc, access } = useWorkspace();
  useDocVersion(userDoc);
  useDocVersion(indexDoc);
  const [ready, onReady] = useReadySources();
  const chosen = dailyTaskSources(userDoc);
  const editable = !access.readOnly;
  const reason = access.readOnly && access.reason ? readOnlyText(access.reason) : null;
  const live = chosen.filter((s) => getNode(indexDoc, s.databaseId)?.kind === "database" && !isInTrash(indexDoc, s.databaseId));
  return (
    <SettingsSection title="Daily tasks">
      <div className="flex flex-col gap-2 px-4 py-3" data-testid="daily-tasks-sources">
        <p className="text-[13px] text-muted-foreground">{reason ? `${DAILY_TASKS_TEXT} ${reason}.` : DAILY_TASKS_TEXT}</p>
        {live.map((s) => (
          <SourceLoader key={s.databaseId} dbId={s.databaseId} editable={editable} onReady={onReady} />
        ))}
        <SourcesEditor chosen={chosen} editable={editable} contexts={(id) => ready[id]?.ctx} onChange={(list) => userDoc.transact(() => setDailyTaskSources(userDoc, list), "local")} />
      </div>
    </SettingsSection>
  );
}
