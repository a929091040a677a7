// Settings → About: version, license, third-party notices, updates and server health.
import { useState } from "react";
import { Button } from "@/app/kit/button";
import { Logo } from "@/app/kit/logo";
import { APP_VERSION } from "@/app/version";
import { SettingsRow, SettingsSection } from "@/settings/layout";
import { ServerHealth } from "@/settings/server-health";
import { TextDialog } from "@/settings/text-dialog";
import { Checkbox } from "@/app/kit/checkbox";
import { getPlatform } from "@/platform/use-session";
import { undismissUpdate, useUpdateCheck } from "@/app/updates/use-update-check";
import { WhatsNewButton } from "@/app/updates/whats-new-dialog";
import { Loader2 } from "lucide-react";

function UpdateRows() {
  const u = useUpdateCheck();
  const description = u.checking
    ? "Checking..."
    : u.lastError
      ? `Couldn't check for updates: ${u.lastError}`
      : u.lastChecked !== null && !u.available
        ? "You're up to date"
        : undefined;
  return (
    <>
      <SettingsRow label="Check for updates" description={description}>
        {u.available ? (
          <Button variant="secondary" onClick={undismissUpdate}>{`Norvane ${u.available.version} is available`}</Button>
        ) : (
          <Button variant="secondary" disabled={u.checking} onClick={() => void u.checkNow()}>
            {u.checking ? <Loader2 className="animate-spin" /> : null}
            Check for updates
          </Button>
        )}
      </SettingsRow>
      <SettingsRow label="Automatically check for updates" description="Checks once a day and asks before installing anything. Saved on this device.">
        <Checkbox aria-label="Automatically check for updates" checked={u.autoCheck} onCheckedChange={(v) => u.setAutoCheck(v === true)} />
      </SettingsRow>
    </>
  );
}

export function AboutPage() {
  const [notices, setNotices] = useState(false);
  const [license, setLicense] = useState(false);
  return (
    <>
      <SettingsSection title="About">
        <div className="px-4 py-4">
          <Logo full size={28} />
        </div>
        <SettingsRow label="Version">
          <span className="text-sm text-muted-foreground" data-testid="app-version">
            {APP_VERSION}
          </span>
        </SettingsRow>
        <SettingsRow label="What's new">
          <WhatsNewButton />
        </SettingsRow>
        <SettingsRow label="License">
          <Button variant="link" aria-label="View license" onClick={() => setLicense(true)}>
            View
          </Button>
        </SettingsRow>
        <SettingsRow label="Third-party notices">
          <Button variant="link" aria-label="View third-party notices" onClick={() => setNotices(true)}>
            View
          </Button>
        </SettingsRow>
        {getPlatform()?.updates ? <UpdateRows /> : null}
      </SettingsSection>
      <ServerHealth />
      <TextDialog
        open={notices}
        onOpenChange={setNotices}
        title="Third-party notices"
        description="The packages Norvane includes, with their licenses."
        url="/third-party-notices.txt"
        failure="Couldn't load the third-party notices."
      />
      <TextDialog open={license} onOpenChange={setLicense} title="License" description="The license Norvane is offered under." url="/license.txt" failure="Couldn't load the license." />
    </>
  );
}
