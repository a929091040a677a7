// The invite dialog: addresses and a role in, one link (or error) per address out.
import { useState } from "react";
import { Check, Copy } from "lucide-react";
import { Button } from "@/app/kit/button";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/app/kit/dialog";
import { Input } from "@/app/kit/input";
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from "@/app/kit/select";
import { toast } from "@/app/kit/toaster";
import { useServerInfo } from "@/app/server-info-query";
import { useWorkspace } from "@/app/workspace-provider";
import { sendInvites, type InviteResult, type InviteRole } from "@/accounts/workspace-admin/requests";
import { useRefreshLists } from "@/accounts/workspace-admin/queries";
import { inviteResultError, memberErrorText, OFFERED_ROLES, parseInviteEmails, ROLE_DESCRIPTIONS, ROLE_LABELS } from "@/accounts/workspace-admin/texts";

/** A link shown in full with a copy button. */
export function CopyLink({ link }: { link: string }) {
  const [copied, setCopied] = useState(false);
  return (
    <div className="flex items-center gap-2">
      <Input readOnly value={link} aria-label="Invite link" data-testid="invite-link" className="font-mono text-xs" onFocus={(e) => e.currentTarget.select()} />
      <Button
        variant="secondary"
        size="icon"
        aria-label="Copy link"
        onClick={() =>
          void navigator.clipboard?.writeText(link).then(
            () => setCopied(true),
            () => toast.error("Couldn't copy the link"),
          )
        }
      >
        {copied ? <Check /> : <Copy />}
      </Button>
    </div>
  );
}

function Results({ results }: { results: InviteResult[] }) {
  const made = results.filter((r) => "link" in r);
  return (
    <div className="grid gap-3" data-testid="invite-results">
      <p className="text-sm text-muted-foreground">
        {made.length
          ? "You won't see them again. Each link only works for the address it was made for, for 7 days."
          : "Nothing was created for these addresses."}
      </p>
      {results.map((r) => (
        <div key={r.email} className="grid gap-1" data-testid="invite-result" data-email={r.email}>
          <div className="flex items-center justify-between gap-2 text-sm">
            <span className="min-w-0 font-medium break-all">{r.email}</span>
            {"link" in r ? <span className="text-xs text-muted-foreground">{r.emailed ? "Emailed" : "Link only"}</span> : null}
          </div>
          {"link" in r ? <CopyLink link={r.link} /> : <p className="text-[13px] text-destructive">{inviteResultError(r.error.code)}</p>}
        </div>
      ))}
    </div>
  );
}

export function InviteDialog({ open, onOpenChange, workspaceName }: { open: boolean; onOpenChange(open: boolean): void; workspaceName: string }) {
  const { workspaceId } = useWorkspace();
  const info = useServerInfo();
  const refresh = useRefreshLists(workspaceId);
  const mails = info.data?.email === true;
  const [text, setText] = useState("");
  const [role, setRole] = useState<InviteRole>("member");
  const [problem, setProblem] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [results, setResults] = useState<InviteResult[] | null>(null);

  const submit = async () => {
    const parsed = parseInviteEmails(text);
    if ("error" in parsed) {
      setProblem(parsed.error);
      return;
    }
    setProblem(null);
    setBusy(true);
    try {
      setResults(await sendInvites(workspaceId, parsed.emails, role));
      await refresh.invites();
    } catch (err) {
      setProblem(memberErrorText(err));
    } finally {
      setBusy(false);
    }
  };

  const anyMade = results?.some((r) => "link" in r) ?? false;
  return (
    <Dialog open={open} onOpenChange={(o) => !busy && onOpenChange(o)}>
      <DialogContent className="max-w-lg" data-testid="invite-dialog">
        <DialogHeader>
          <DialogTitle>{results ? (anyMade ? "Copy these links now" : "No invites were created") : `Invite people to ${workspaceName}`}</DialogTitle>
          {results ? null : (
            <DialogDescription>
              {mails
                ? "Each person gets an email with a link. You also get the links to copy."
                : "This server does not send email. You get a link for each person to send them yourself."}
            </DialogDescription>
          )}
        </DialogHeader>
        {results ? (
          <Results results={results} />
        ) : (
          <form
            className="grid gap-4"
            onSubmit={(e) => {
              e.preventDefault();
              void submit();
            }}
          >
            <label className="grid gap-1.5 text-sm">
              Email addresses
              <textarea
                name="emails"
                value={text}
                disabled={busy}
                aria-invalid={problem !== null}
                onChange={(e) => setText(e.target.value)}
                rows={4}
                className="min-h-20 rounded-md border border-input bg-transparent px-3 py-2 text-sm shadow-xs outline-none focus-visible:ring-2 focus-visible:ring-ring/50"
              />
              <span className="text-[13px] text-muted-foreground">Separate them with commas or new lines. Up to 20 at a time.</span>
            </label>
            <div className="grid gap-1.5 text-sm">
              <span>Role</span>
              <Select value={role} onValueChange={(v) => setRole(v as InviteRole)} disabled={busy}>
                <SelectTrigger aria-label="Role" className="w-40">
                  <SelectValue />
                </SelectTrigger>
                <SelectContent>
                  {OFFERED_ROLES.map((r) => (
                    <SelectItem key={r} value={r}>
                      {ROLE_LABELS[r]}
                    </SelectItem>
                  ))}
                </SelectContent>
              </Select>
              <span className="text-[13px] text-muted-foreground">{ROLE_DESCRIPTIONS[role]}</span>
            </div>
            {problem ? (
              <p role="alert" className="text-sm text-destructive">
                {problem}
              </p>
            ) : null}
            <DialogFooter>
              <Button type="submit" disabled={busy}>
                {busy ? "Working…" : mails ? "Send invites" : "Create links"}
              </Button>
            </DialogFooter>
          </form>
        )}
        {results ? (
          <DialogFooter>
            <Button onClick={() => onOpenChange(false)}>Done</Button>
          </DialogFooter>
        ) : null}
      </DialogContent>
    </Dialog>
  );
}
