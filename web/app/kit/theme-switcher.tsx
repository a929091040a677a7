import { cn } from "./cn";
import { useTheme, type Theme } from "./theme";

const CHOICES: { value: Theme; label: string }[] = [
  { value: "light", label: "Light" },
  { value: "dark", label: "Dark" },
  { value: "system", label: "System" },
];

/** Three buttons "Light", "Dark" and "System"; the current one is pressed. */
export function ThemeSwitcher({ className }: { className?: string }) {
  const { theme, setTheme } = useTheme();
  return (
    <div role="group" aria-label="Theme" className={cn("inline-flex rounded-md border border-border bg-muted p-0.5", className)}>
      {CHOICES.map((choice) => (
        <button
          key={choice.value}
          type="button"
          aria-pressed={theme === choice.value}
          onClick={() => setTheme(choice.value)}
          className={cn(
            "h-7 rounded-sm px-3 text-[13px] font-medium text-muted-foreground outline-none transition-colors",
            "hover:text-foreground focus-visible:ring-2 focus-visible:ring-ring",
            "aria-pressed:bg-background aria-pressed:text-foreground aria-pressed:shadow-(--shadow-button)",
          )}
        >
          {choice.label}
        </button>
      ))}
    </div>
  );
}
