// The banner's resend button, with the sign-in client it sends through
// (loaded with the banner, which few sessions show).
import { Button } from "@/app/kit/button";
import { toast } from "@/app/kit/toaster";
import { useResend } from "@/accounts/auth-card";

export function VerificationResend({ email }: { email: string }) {
  const { wait, send } = useResend(email);
  return (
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
  );
}
