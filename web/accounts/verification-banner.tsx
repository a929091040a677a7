// The banner of a signed-in account whose e-mail is not verified yet.
import { lazy, Suspense } from "react";
import { useSession } from "@/accounts/session";

const VerificationResend = lazy(() => import("@/accounts/verification-resend").then((m) => ({ default: m.VerificationResend })));

export function VerificationBanner() {
  const { info, session } = useSession();
  const email = session?.user.email ?? "";
  if (!info.data?.email || !session || session.user.emailVerified) return null;
  return (
    <div role="status" className="flex shrink-0 items-center gap-3 border-b border-border bg-warning/10 px-4 py-2 text-sm" data-testid="verification-banner">
      <span className="min-w-0 flex-1">Check your inbox to verify {email}</span>
      <Suspense fallback={null}>
        <VerificationResend email={email} />
      </Suspense>
    </div>
  );
}
