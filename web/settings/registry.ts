// The settings pages: their groups, labels and descriptions, which of them a
// device shows, and the address fragments that name a place in them.
import type { LucideIcon } from "lucide-react";
import {
  Bot,
  Cloud,
  HardDrive,
  History,
  Info,
  Keyboard,
  KeyRound,
  Lock,
  Package,
  Palette,
  Settings2,
  UserRound,
  Users,
} from "lucide-react";

export type SettingsGroupId = "account" | "workspace" | "ai" | "app";

export type SettingsPageId =
  | "account"
  | "encryption"
  | "general"
  | "members"
  | "sync"
  | "data"
  | "ai"
  | "api"
  | "activity"
  | "appearance"
  | "shortcuts"
  | "storage"
  | "about";

/** What decides which pages a device shows. */
export interface SettingsInputs {
  /** The server has user accounts. */
  hasUsers: boolean;
  /** The server is the hosted service. */
  hosted: boolean;
  signedIn: boolean;
  /** The workspace is on the server and may sync. */
  onServer: boolean;
  nativeHost: boolean;
  phone: boolean;
  e2ee: boolean;
}

export interface SettingsGroup {
  id: SettingsGroupId;
  label: string;
}

export interface SettingsPageEntry {
  id: SettingsPageId;
  group: SettingsGroupId;
  label: string;
  description: string;
  icon: LucideIcon;
  visible(inputs: SettingsInputs): boolean;
}

export const SETTINGS_GROUPS: readonly SettingsGroup[] = [
  { id: "account", label: "Account" },
  { id: "workspace", label: "Workspace" },
  { id: "ai", label: "AI & agents" },
  { id: "app", label: "App" },
];

const always = () => true;

export const SETTINGS_PAGES: readonly SettingsPageEntry[] = [
  {
    id: "account",
    group: "account",
    label: "My account",
    description: "Who you are, how you sign in, and your sessions.",
    icon: UserRound,
    visible: (i) => i.hasUsers,
  },
  {
    id: "encryption",
    group: "account",
    label: "Encryption",
    description: "End-to-end encrypted pages: your passphrase, recovery key and this device.",
    icon: Lock,
    visible: (i) => i.e2ee && i.signedIn,
  },
  {
    id: "general",
    group: "workspace",
    label: "General",
    description: "Name, folders, daily tasks and deleting this workspace.",
    icon: Settings2,
    visible: always,
  },
  {
    id: "members",
    group: "workspace",
    label: "Members",
    description: "Who can open this workspace.",
    icon: Users,
    visible: (i) => i.hasUsers && i.signedIn && i.onServer,
  },
  {
    id: "sync",
    group: "workspace",
    label: "Sync",
    description: "Whether this workspace is up to date on the server.",
    icon: Cloud,
    visible: (i) => i.hasUsers || (i.nativeHost && !i.onServer),
  },
  {
    id: "data",
    group: "workspace",
    label: "Import & export",
    description: "Back up this workspace, or move notes in and out.",
    icon: Package,
    visible: always,
  },
  {
    id: "ai",
    group: "ai",
    label: "AI",
    description: "The model that writes, chats and uses tools for you.",
    icon: Bot,
    visible: always,
  },
  {
    id: "api",
    group: "ai",
    label: "API & agents",
    description: "Tokens for the CLI, agents and capture from your phone.",
    icon: KeyRound,
    visible: (i) => i.hasUsers && i.signedIn,
  },
  {
    id: "activity",
    group: "ai",
    label: "Activity",
    description: "What AI agents changed in this workspace, with Undo.",
    icon: History,
    visible: (i) => i.hasUsers && i.signedIn && i.onServer,
  },
  {
    id: "appearance",
    group: "app",
    label: "Appearance",
    description: "Light, dark, or follow your system.",
    icon: Palette,
    visible: always,
  },
  {
    id: "shortcuts",
    group: "app",
    label: "Shortcuts",
    description: "Keys for new page, journal, search and more, on this device.",
    icon: Keyboard,
    visible: (i) => !i.phone,
  },
  {
    id: "storage",
    group: "app",
    label: "Storage",
    description: "What is saved on this device, and your files.",
    icon: HardDrive,
    visible: always,
  },
  {
    id: "about",
    group: "app",
    label: "About",
    description: "Version, updates and licenses.",
    icon: Info,
    visible: always,
  },
];

export function settingsPageEntry(id: string): SettingsPageEntry | undefined {
  return SETTINGS_PAGES.find((p) => p.id === id);
}

/**
 * The pages shown for the given inputs, in table order. `built` tells which
 * pages this version has a screen for; the others stay hidden.
 */
export function visibleSettingsPages(inputs: SettingsInputs, built: (id: SettingsPageId) => boolean = always): SettingsPageEntry[] {
  return SETTINGS_PAGES.filter((p) => built(p.id) && p.visible(inputs));
}

/** The first visible page, `general` when none is. */
export function firstVisibleSettingsPage(visible: readonly SettingsPageEntry[]): SettingsPageId {
  return visible[0]?.id ?? "general";
}

const ALIASES: Record<string, { page: SettingsPageId; hash?: string }> = {
  members: { page: "members" },
  sync: { page: "sync" },
  files: { page: "storage" },
  ai: { page: "ai" },
  "ai-device": { page: "ai", hash: "ai-device" },
  "api-tokens": { page: "api" },
};

/** The page (and fragment) an address fragment names, or undefined. A leading "#" is ignored. */
export function settingsAlias(fragment: string): { page: SettingsPageId; hash?: string } | undefined {
  const key = fragment.startsWith("#") ? fragment.slice(1) : fragment;
  return Object.prototype.hasOwnProperty.call(ALIASES, key) ? ALIASES[key] : undefined;
}

/** The address of a settings page, with an optional fragment. */
export function settingsAddress(workspaceId: string, page: SettingsPageId, hash?: string): string {
  return `/w/${workspaceId}/settings/${page}${hash ? `#${hash}` : ""}`;
}
