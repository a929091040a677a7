// The page header's Page / Canvas switch: sets how the page is shown.
import { useTreeActions } from "@/app/tree/use-tree-actions";

export function ModeSwitch({ pageId, mode, disabled }: { pageId: string; mode: "page" | "canvas"; disabled?: boolean }) {
  const actions = useTreeActions();
  const shortcut = "Ctrl+Alt+C";
  const item = (value: "page" | "canvas", label: string) => (
    <button
      type="button"
      aria-pressed={mode === value}
      disabled={disabled}
      title={`${label} (${shortcut})`}
      className="h-7 rounded px-2 text-xs text-muted-foreground hover:bg-accent aria-pressed:bg-accent aria-pressed:text-foreground"
      onClick={() => {
        if (mode !== value) actions.setPageMode(pageId, value === "canvas" ? "canvas" : null);
      }}
    >
      {label}
    </button>
  );
  return (
    <div role="group" aria-label="View mode" className="flex items-center rounded-md border border-border p-0.5" data-mode-switch="">
      {item("page", "Page")}
      {item("canvas", "Canvas")}
    </div>
  );
}
