// The platform registry: one slot holding the page's platform object,
// filled before the first render.

/** The members of the platform object that callers here rely on. */
export interface PlatformLike {
  readonly kind: string;
  readonly tokenStore: {
    get(): Promise<string | null>;
    set(token: string): Promise<void>;
    clear(): Promise<void>;
  };
}

let slot: PlatformLike | null = null;

export function setPlatform(platform: PlatformLike | null): void {
  slot = platform;
}

export function getPlatform(): PlatformLike | null {
  return slot;
}

export function isAppPlatform(): boolean {
  return slot?.kind === "android" || slot?.kind === "desktop";
}
