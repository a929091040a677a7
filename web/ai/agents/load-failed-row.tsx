// The row a settings list shows when it could not be loaded.
import { Button } from "@/app/kit/button";
import { SettingsRow } from "@/settings/layout";

export function LoadFailedRow({ label, onRetry }: { label: string; onRetry: () => void }) {
  return (
    <SettingsRow label={label} description="Check your connection and try again.">
      <Button size="sm" variant="secondary" onClick={onRetry}>
        Retry
      </Button>
    </SettingsRow>
  );
}
