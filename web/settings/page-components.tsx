// The screen of each settings page this version has. A page without one stays
// hidden. Features add their page here with one line.
import { lazy, type ComponentType, type LazyExoticComponent } from "react";
import type { SettingsPageId } from "@/settings/registry";

export interface SettingsPageRegistration {
  component: LazyExoticComponent<ComponentType>;
  /** Replaces the page's description in the header. */
  description?: string;
}

const page = <M,>(load: () => Promise<M>, name: keyof M): SettingsPageRegistration => ({
  component: lazy(async () => ({ default: (await load())[name] as ComponentType })),
});

export const SETTINGS_PAGE_COMPONENTS: Partial<Record<SettingsPageId, SettingsPageRegistration>> = {
  general: page(() => import("@/settings/general-page"), "GeneralPage"),
  appearance: page(() => import("@/settings/appearance-page"), "AppearancePage"),
  shortcuts: page(() => import("@/settings/shortcuts-page"), "ShortcutsPage"),
  data: page(() => import("@/settings/data-page"), "DataPage"),
  storage: page(() => import("@/settings/storage-page"), "StoragePage"),
  about: page(() => import("@/settings/about-page"), "AboutPage"),
  ai: page(() => import("@/ai/settings/ai-settings-page"), "AiSettingsPage"),
  account: page(() => import("@/accounts/account-page"), "AccountPage"),
  sync: page(() => import("@/sync/sync-settings-page"), "SyncSettingsPage"),
  members: page(() => import("@/accounts/workspace-admin/members-page"), "MembersPage"),
  api: page(() => import("@/ai/agents/api-page"), "ApiAgentsPage"),
  activity: page(() => import("@/ai/agents/activity-page"), "ActivityPage"),
  encryption: page(() => import("@/e2ee/encryption-page"), "EncryptionPage"),
};

export function settingsPageBuilt(id: SettingsPageId): boolean {
  return SETTINGS_PAGE_COMPONENTS[id] !== undefined;
}
