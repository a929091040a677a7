// The banner of a signed-in account whose e-mail is not verified yet.
import { Button } from "@/app/kit/button";
import { toast } from "@/app/kit/toaster";
import { useSession } from "@/accounts/session";
import { useResend } from "@/accounts/auth-card";

export function VerificationBanner() {
  const { info, session } = useSession();
  const email = session?.user.email ?? "";
  const { wait, send } = useResend(email);
  if (!info.data?.email || !session || session.user.emailVerified) return null;
  return (
    <div role="status" className="flex shrink-0 items-center gap-3 border-b border-border bg-warning/10 px-4 py-2 text-sm" data-testid="verification-banner">
      <span className="min-w-0 flex-1">Check your inbox to verify {email}</span>
      <Button
        variant="secondary"
        size="sm"
        disabled={wait > 0}
        onClick={async () => {
          const failure = await send();
          if (failure) toast.error(failure);
          else toast.success("Verification email sent");
        }}
      >
        {wait > 0 ? `Sent. Resend in ${wait}s` : "Resend"}
      </Button>
    </div>
  );
}
