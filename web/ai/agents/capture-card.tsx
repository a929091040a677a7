// "Capture from iPhone": how to make a share-sheet shortcut that sends links
// and text into the Inbox with a capture token.
import { Button } from "@/app/kit/button";
import { SettingsRow, SettingsSection } from "@/settings/layout";
import { CopyBlock, TOKEN_PREFIX } from "./snippets";
import { usePublicServerUrl } from "./use-public-server";

const COPY_FAILED = "Could not copy. Select the text and copy it yourself.";

export const SHORTCUT_STEPS = [
  'Open Shortcuts on your iPhone and make a new shortcut. Turn on "Show in Share Sheet" and accept URLs and text.',
  'Add "Get Contents of URL" with the address below, Method POST, Request Body JSON.',
  'Add the header and the JSON fields (url and text, both from "Shortcut Input"). Paste your token after "Bearer ".',
  'Add "Show Notification" to say it was sent. Share a link from Safari and pick the shortcut.',
];

export const SHORTCUT_BODY = '{ "url": <Shortcut Input>, "text": <Shortcut Input> }';

export function CaptureCard({ onCreateToken }: { onCreateToken: () => void }) {
  const server = usePublicServerUrl();
  const fields: [label: string, value: string][] = [
    ["URL", `${server}/api/v1/capture`],
    ["Header name", "Authorization"],
    ["Header value", `Bearer ${TOKEN_PREFIX}…`],
    ["JSON body", SHORTCUT_BODY],
  ];
  return (
    <SettingsSection title="Capture from iPhone" id="capture-iphone">
      <SettingsRow label="Server" description="The address your shortcut sends to.">
        <code className="rounded bg-muted px-2 py-1 text-xs break-all">{server}</code>
      </SettingsRow>
      <SettingsRow label="API token" description="The shortcut signs in with a token that can only add to an Inbox.">
        <Button size="sm" variant="secondary" onClick={onCreateToken}>
          Create API token
        </Button>
      </SettingsRow>
      <div className="px-4 py-3">
        <ol className="list-decimal space-y-1 pl-5 text-[13px]">
          {SHORTCUT_STEPS.map((s) => (
            <li key={s}>{s}</li>
          ))}
        </ol>
      </div>
      {fields.map(([label, value]) => (
        <SettingsRow key={label} label={label} stacked>
          <div className="w-full">
            <CopyBlock text={value} failure={COPY_FAILED} label={`Copy ${label}`} inline />
          </div>
        </SettingsRow>
      ))}
    </SettingsSection>
  );
}
