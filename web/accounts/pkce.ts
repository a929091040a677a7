// One-time verifier, state and S256 challenge of a browser sign-in.
function base64url(bytes: Uint8Array): string {
  let text = "";
  for (const b of bytes) text += String.fromCharCode(b);
  return btoa(text).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
}

export function randomToken(byteCount: number): string {
  return base64url(crypto.getRandomValues(new Uint8Array(byteCount)));
}

/** The unpadded base64url SHA-256 of the verifier's text. */
export async function challengeFor(verifier: string): Promise<string> {
  const digest = await crypto.subtle.digest("SHA-256", new TextEncoder().encode(verifier));
  return base64url(new Uint8Array(digest));
}

export async function makePkce(): Promise<{ verifier: string; state: string; challenge: string }> {
  const verifier = randomToken(32);
  return { verifier, state: randomToken(16), challenge: await challengeFor(verifier) };
}
