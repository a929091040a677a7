// Settings → Storage: where notes are kept, how much room they take and the
// search index.
import { useQuery } from "@tanstack/react-query";
import { Badge } from "@/app/kit/badge";
import { formatFileSize } from "@/app/format/file-size";
import { useStore } from "@/app/app-store";
import { useObservable } from "@/app/kit/observable";
import { getPlatform, isAppPlatform } from "@/platform/use-session";
import { SettingsRow, SettingsSection } from "@/settings/layout";
import { useShortcutDisplay } from "@/app/shortcuts";

async function estimate(): Promise<string> {
  const e = await navigator.storage?.estimate?.();
  if (!e || typeof e.usage !== "number" || typeof e.quota !== "number") return "Unavailable";
  return `${formatFileSize(e.usage)} of ${formatFileSize(e.quota)}`;
}

export function StoragePage() {
  const { ctx, phaseError } = useStore();
  const storageError = useObservable(phaseError);
  const connection = useQuery({
    queryKey: ["storage-connection"],
    enabled: isAppPlatform(),
    retry: false,
    staleTime: Infinity,
    queryFn: async () => (await getPlatform()?.storage?.())?.mode ?? null,
  }).data;
  const usage = useQuery({ queryKey: ["storage-estimate"], queryFn: () => estimate().catch(() => "Unavailable"), retry: false });
  const index = useQuery({
    queryKey: ["search-stats"],
    enabled: ctx !== undefined,
    queryFn: () => ctx!.store.searchStats(),
    retry: false,
    refetchInterval: (q) => (q.state.data?.pending ? 1000 : false),
  });
  const keys = useShortcutDisplay("palette");
  const pages = index.data?.pages;
  return (
    <SettingsSection title="Storage">
      <SettingsRow label="Saved on this device" description="Your notes are stored in the app, on this computer.">
        <Badge variant="success">On</Badge>
      </SettingsRow>
      {isAppPlatform() && connection === "direct" ? (
        <SettingsRow label="Stored in the app" description="Notes are stored directly in the app's database file on your computer.">
          <Badge variant="success">On</Badge>
        </SettingsRow>
      ) : null}
      {storageError ? <SettingsRow label="Storage problem" description={storageError} /> : null}
      <SettingsRow label="Usage">
        <span className="text-sm text-muted-foreground">{usage.data ?? ""}</span>
      </SettingsRow>
      <SettingsRow label="Search index" description={`Page titles and text, searchable offline ${keys ? `with ${keys}` : "from Search"}.`}>
        <span className="text-sm text-muted-foreground" data-testid="search-index-count">
          {index.isError ? "Unavailable" : pages === undefined ? "" : `${pages} ${pages === 1 ? "page" : "pages"}`}
        </span>
      </SettingsRow>
    </SettingsSection>
  );
}
