// Settings → About: version, third-party notices, updates and server health.
import { useState } from "react";
import { Button } from "@/app/kit/button";
import { Logo } from "@/app/kit/logo";
import { APP_VERSION } from "@/app/version";
import { SettingsRow, SettingsSection } from "@/settings/layout";
import { ServerHealth } from "@/settings/server-health";
import { TextDialog } from "@/settings/text-dialog";

export function AboutPage() {
  const [notices, setNotices] = useState(false);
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
        <SettingsRow label="Third-party notices">
          <Button variant="link" aria-label="View third-party notices" onClick={() => setNotices(true)}>
            View
          </Button>
        </SettingsRow>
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
    </>
  );
}
