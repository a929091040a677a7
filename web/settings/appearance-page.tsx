// Settings → Appearance: the theme and the sidebar's auto-expand depth.
import { ThemeSwitcher } from "@/app/kit/theme-switcher";
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from "@/app/kit/select";
import { useSidebarMaxDepth } from "@/app/sidebar/use-user-state";
import { useWorkspace } from "@/app/workspace-provider";
import { setSidebarMaxDepth, type SidebarDepth } from "@/content/user-doc";
import { SettingsRow, SettingsSection } from "@/settings/layout";
import { usePeekMode, type PeekMode } from "@/databases/screen/row-peek";

const DEPTHS: SidebarDepth[] = [2, 3, 4, 5];

export function AppearancePage() {
  const { userDoc } = useWorkspace();
  const depth = useSidebarMaxDepth(userDoc);
  const [peek, setPeek] = usePeekMode();
  const onDepth = (value: string) => {
    const next = value === "all" ? null : (Number(value) as SidebarDepth);
    userDoc.transact(() => setSidebarMaxDepth(userDoc, next), "local");
  };
  return (
    <SettingsSection title="Appearance">
      <SettingsRow label="Theme" description="Light, dark, or follow your system. Saved on this device.">
        <ThemeSwitcher />
      </SettingsRow>
      <SettingsRow
        label="Sidebar auto-expand depth"
        description="When you open a page, the sidebar opens its folders down to this level, folders included. Deeper levels stay closed until you expand them yourself. Saved for you in this workspace."
      >
        <Select value={depth === null ? "all" : String(depth)} onValueChange={onDepth}>
          <SelectTrigger aria-label="Sidebar auto-expand depth" className="w-36">
            <SelectValue />
          </SelectTrigger>
          <SelectContent>
            <SelectItem value="all">All levels</SelectItem>
            {DEPTHS.map((d) => (
              <SelectItem key={d} value={String(d)}>
                {`${d} levels`}
              </SelectItem>
            ))}
          </SelectContent>
        </Select>
      </SettingsRow>
      <SettingsRow
        label="Open rows in"
        description="Where a database row opens when you click it: a panel on the right, or a dialog in the center. Saved on this device."
      >
        <Select value={peek} onValueChange={(v) => setPeek(v as PeekMode)}>
          <SelectTrigger aria-label="Open rows in" className="w-36">
            <SelectValue />
          </SelectTrigger>
          <SelectContent>
            <SelectItem value="side">Side peek</SelectItem>
            <SelectItem value="center">Center peek</SelectItem>
          </SelectContent>
        </Select>
      </SettingsRow>
    </SettingsSection>
  );
}
