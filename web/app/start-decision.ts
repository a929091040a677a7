// Whether the user works locally, must sign in, or must create the first
// administrator of a new server.
export type StartDecision = "wait" | "local" | "sign-in" | "admin-setup";

export interface StartInputs {
  /** undefined while loading; null when no server is chosen or reachable. */
  server: { hasUsers: boolean } | null | undefined;
  session: "loading" | "failed" | "signed-in" | "signed-out";
  continueLocal: string | null;
}

export function decideStart({ server, session, continueLocal }: StartInputs): StartDecision {
  if (server === undefined) return "wait";
  if (server === null) return "local";
  if (server.hasUsers) {
    if (session === "failed") return "local";
    if (session === "loading") return "wait";
    if (session === "signed-in") return "local";
    return continueLocal === "1" ? "local" : "sign-in";
  }
  return continueLocal === "1" ? "local" : "admin-setup";
}
