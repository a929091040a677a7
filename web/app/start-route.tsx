// The start route "/": decides between local use, sign-in and first-time
// server setup, then opens the last workspace at its last page.
import { useEffect, useRef } from "react";
import { useNavigate } from "@tanstack/react-router";
import { toast } from "@/app/kit/toaster";
import { useStore } from "@/app/app-store";
import { BusyBar } from "@/app/store-gate";
import { decideStart } from "@/app/start-decision";
import { CONTINUE_LOCAL_KEY, readLocal } from "@/accounts/server";
import { useSession } from "@/accounts/session";
import { reconcileWithin } from "@/accounts/reconcile-start";

function readVerification(): { error?: string; ok?: true } | null {
  const params = new URLSearchParams(location.search);
  if (params.get("verified") !== "1") return null;
  const error = (params.get("error") ?? "").trim();
  return error ? { error } : { ok: true };
}

export function StartRoute() {
  const navigate = useNavigate();
  const { store, registry } = useStore();
  const { info, session, state: sessionState } = useSession();
  const verification = useRef<ReturnType<typeof readVerification> | undefined>(undefined);
  const started = useRef(false);

  if (verification.current === undefined) verification.current = readVerification();

  useEffect(() => {
    if (location.search) void navigate({ to: "/", search: {}, replace: true });
    if (verification.current?.ok) toast.success("Email verified");
  }, [navigate]);

  const server = info.isPending ? undefined : info.data ?? null;
  const decision = decideStart({ server, session: sessionState, continueLocal: readLocal(CONTINUE_LOCAL_KEY) });
  const userId = session?.user.id ?? null;

  useEffect(() => {
    if (decision === "wait" || started.current) return;
    started.current = true;
    const v = verification.current;
    if (v?.error) {
      if (decision === "sign-in" && server && "email" in server && server.email) {
        void navigate({ to: "/verify-email", search: { error: v.error }, replace: true });
        return;
      }
      toast.error(
        v.error === "TOKEN_EXPIRED"
          ? "This verification link has expired."
          : "This verification link is invalid or has expired.",
      );
    }
    if (decision === "admin-setup") {
      void navigate({ to: "/setup/admin", replace: true });
      return;
    }
    if (decision === "sign-in") {
      void navigate({ to: "/sign-in", replace: true });
      return;
    }
    let live = true;
    // A signed-in start first brings the registry in step with the server (briefly).
    // The workspace look-up (and the document engine it reads the index
    // with) loads here, after the first render, not with the route.
    (userId ? reconcileWithin(store, registry, userId) : Promise.resolve())
      .then(() => import("@/app/start-workspace"))
      .then((m) =>
        m
          .resolveStartWorkspace(store, registry)
          .catch(() => ({ kind: "setup" }) as const)
          .then((target) => m.targetPath(target)),
      )
      .catch(() => "/setup")
      .then((href) => {
        if (live) void navigate({ href, replace: true });
      });
    return () => {
      live = false;
    };
  }, [decision, navigate, registry, server, store, userId]);

  return <BusyBar />;
}
