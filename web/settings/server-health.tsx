// Settings → About → "Server health": the connected server's health report,
// asked every 5 seconds. Without a connected server nothing is asked: the
// app's own origin would only answer with the index page.
import { useQuery } from "@tanstack/react-query";
import { Badge } from "@/app/kit/badge";
import { useServerInfo } from "@/app/server-info-query";
import { serverLabel, serverOrigin } from "@/accounts/server";
import { SettingsRow, SettingsSection } from "@/settings/layout";

export interface HealthReport {
  status: string;
  version?: string;
  runtime?: string;
  database?: string;
  pgvector?: string;
  queue?: string;
}

const text = (v: unknown): string | undefined => (typeof v === "string" ? v : typeof v === "number" || typeof v === "boolean" ? String(v) : undefined);

/** Reads a health reply: 200 and 503 carry a report, any other status is a failure. */
export async function readHealth(res: Response): Promise<HealthReport> {
  if (res.status !== 200 && res.status !== 503) throw new Error(`Status ${res.status}`);
  const raw = (await res.json()) as Record<string, unknown>;
  if (!raw || typeof raw !== "object") throw new Error("Not a health report");
  return {
    status: text(raw.status) ?? "unknown",
    version: text(raw.version),
    runtime: text(raw.runtime),
    database: text(raw.database),
    pgvector: text(raw.pgvector),
    queue: text(raw.queue),
  };
}

const ROWS: { key: keyof HealthReport; label: string }[] = [
  { key: "version", label: "Version" },
  { key: "runtime", label: "Runtime" },
  { key: "database", label: "Database" },
  { key: "pgvector", label: "pgvector" },
  { key: "queue", label: "Queue" },
];

export function ServerHealth() {
  const origin = serverOrigin();
  const info = useServerInfo().data ?? null;
  const health = useQuery({
    queryKey: ["server-health", origin],
    enabled: origin !== "",
    retry: false,
    refetchInterval: 5000,
    queryFn: async ({ signal }) => readHealth(await fetch(`${origin}/api/health`, { signal, headers: { accept: "application/json" } })),
  });
  const failed = origin === "" || health.isError;
  const report = failed ? undefined : health.data;
  const badge = failed ? (
    <Badge variant="danger">Server not running</Badge>
  ) : !report ? (
    <Badge>Checking</Badge>
  ) : report.status === "ok" ? (
    <Badge variant="success">Ok</Badge>
  ) : (
    <Badge variant="warning">Degraded</Badge>
  );
  return (
    <SettingsSection title="Server health" action={<span data-testid="server-health-badge">{badge}</span>}>
      {report ? (
        <>
          {info ? <SettingsRow label="Type">{serverLabel(info)}</SettingsRow> : null}
          {ROWS.map(({ key, label }) =>
            report[key] !== undefined ? (
              <SettingsRow key={key} label={label}>
                <span className="text-sm text-muted-foreground">{report[key]}</span>
              </SettingsRow>
            ) : null,
          )}
        </>
      ) : (
        <p className="px-4 py-3 text-[13px] text-muted-foreground">
          {failed ? "Server not running. Norvane works without it for now; sync arrives in a later step." : "Waiting for the server."}
        </p>
      )}
    </SettingsSection>
  );
}
