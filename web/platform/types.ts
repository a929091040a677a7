// The platform object: how the web application reaches the services of the
// host it runs in. The desktop kind turns each member into a command or an
// event of the native shell.
import type { StorageConnection } from "@/store/protocol";

export type { StorageConnection };

/** Ends a subscription; calling it again does nothing. */
export type Unsubscribe = () => void;

export interface TokenStore {
  /** The stored session token, or null when none is stored. */
  get(): Promise<string | null>;
  set(token: string): Promise<void>;
  clear(): Promise<void>;
}

export interface UpdateInfo {
  version: string;
  notes: string;
  canInstall: boolean;
}

export interface InstallProgress {
  downloaded: number;
  total: number | null;
}

/** Files dropped on the window at a point in client coordinates; their bytes are read only on `read`. */
export interface FileDrop {
  x: number;
  y: number;
  names: string[];
  /** Reads the files one at a time, in order; a file that cannot be read is left out. */
  read(): Promise<File[]>;
}

/** A file of a folder picked in the system's folder dialog, read only on `read`. */
export interface PickedFile {
  /** "/"-separated, starting with the folder's own name ("Vault/notes/a.md"). */
  readonly path: string;
  readonly size: number;
  read(): Promise<Uint8Array>;
}

/** The attribute of elements that take dropped files (the drop is read only over one of them). */
export const FILE_DROP_TARGET_ATTR = "data-file-drop-target";

/** The DOM event that hands the shell's dropped files to the element under the drop point. */
export const NATIVE_FILE_DROP_EVENT = "norvane-native-file-drop";

export interface BrowserSignIn {
  /** The callback's query parameters, or null after a cancel, an error page or a timeout. */
  result: Promise<Record<string, string> | null>;
  cancel(): void;
}

export type PlatformKind = "desktop" | "android" | "web";

export interface Platform {
  readonly kind: PlatformKind;
  readonly tokenStore: TokenStore;
  /** The AI provider's API key, in the same protected store as the session token. */
  readonly aiKeyStore: TokenStore;
  /** The window was minimized: save what is pending. */
  onPause(callback: () => unknown): Unsubscribe;
  /** The program is about to close; it waits until every callback has settled. */
  onCloseRequested(callback: () => unknown): Unsubscribe;
  /** Opens an "https:" or "mailto:" address outside the application. */
  openExternal(url: string): Promise<void>;
  /** Saves through the system's save dialog; resolves whether saved or cancelled. */
  /** Answers false when the user cancelled the save dialog. */
  saveFile(name: string, blob: Blob): Promise<boolean | void>;
  /** Gives the window frame the page's theme; never rejects. */
  setStatusBar(theme: "light" | "dark"): Promise<void>;
  /** Shows and focuses the window; never rejects. */
  hideSplash(): Promise<void>;
  /** Minimizes the window; never rejects. */
  minimize(): Promise<void>;
  storage(): Promise<StorageConnection>;
  readonly updates: {
    check(): Promise<UpdateInfo | null>;
    /** On success the program restarts and this never resolves. */
    install(onProgress: (progress: InstallProgress) => void): Promise<void>;
  };
  /** Signs in through the system browser; `buildUrl` turns the loopback return address into the address to open. */
  signInInBrowser(buildUrl: (returnUrl: string) => string): BrowserSignIn;
  onFileDrop(callback: (drop: FileDrop) => unknown): Unsubscribe;
  /** Shows the system's folder dialog: the folder's files, or null when the user cancelled. */
  pickFolder?(): Promise<PickedFile[] | null>;
  isOnline(): boolean;
  onNetworkChange(callback: (online: boolean) => void): Unsubscribe;
  onShare(callback: (shared: unknown) => void): Unsubscribe;
  onBackButton(callback: () => void): Unsubscribe;
  onKeyboard(callback: (visible: boolean) => void): Unsubscribe;
}
