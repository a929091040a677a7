// Settings → Storage: where notes are kept, how much room they take and the
// search index.
import { useState } from "react";
import { useQuery } from "@tanstack/react-query";
import { Loader2 } from "lucide-react";
import { Button } from "@/app/kit/button";
import { toast } from "@/app/kit/toaster";
import { pageLocale } from "@/app/format/locale";
import { createBlobGcDriver, type GcStore } from "@/store/blob-gc-driver";
import type { BlobStats } from "@/store/blob-gc";
import { deviceFilesText, freeNowText } from "@/settings/files-text";
import { Badge } from "@/app/kit/badge";
import { formatFileSize } from "@/app/format/file-size";
import { useStore } from "@/app/app-store";
import { useObservable } from "@/app/kit/observable";
import { getPlatform, isAppPlatform } from "@/platform/use-session";
import { SettingsRow, SettingsSection } from "@/settings/layout";
import { useShortcutDisplay } from "@/app/shortcuts";
import { ServerFilesPart } from "@/settings/server-files";

async function estimate(): Promise<string> {
  const e = await navigator.storage?.estimate?.();
  if (!e || typeof e.usage !== "number" || typeof e.quota !== "number") return "Unavailable";
  return `${formatFileSize(e.usage)} of ${formatFileSize(e.quota)}`;
}

/** Files on this device: their count and size, the unused ones, and "Free now". */
function DeviceFiles() {
  const { ctx, registry } = useStore();
  const [freeing, setFreeing] = useState(false);
  const stats = useQuery({
    queryKey: ["blob-stats"],
    enabled: ctx !== undefined,
    retry: false,
    queryFn: async () => (await ctx!.store.blobStats()) as BlobStats,
  });
  const freeNow = async () => {
    if (!ctx || freeing) return;
    setFreeing(true);
    try {
      const unusedBefore = stats.data?.unused ?? 0;
      const driver = createBlobGcDriver({ store: ctx.store as unknown as GcStore, registry });
      const { ok, text } = freeNowText(await driver.run(true).catch(() => undefined), unusedBefore);
      if (ok) toast.success(text);
      else toast.error(text);
    } finally {
      setFreeing(false);
      void stats.refetch();
    }
  };
  const data = stats.data;
  return (
    <SettingsSection title="Files">
      <SettingsRow
        label={data ? deviceFilesText(data, pageLocale()) : stats.isError ? "This device: unavailable" : "This device"}
        description="Files no page on this device uses are deleted 30 days later, or 7 days once the server has them. Checked once a day."
      >
        {data && data.count > 0 ? (
          <Button variant="secondary" disabled={freeing} onClick={() => void freeNow()}>
            {freeing ? (
              <>
                <Loader2 className="animate-spin" />
                Freeing…
              </>
            ) : (
              "Free now"
            )}
          </Button>
        ) : null}
      </SettingsRow>
      <ServerFilesPart />
    </SettingsSection>
  );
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
    <>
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
      {isAppPlatform() ? <DeviceFiles /> : null}
    </>
  );
}
