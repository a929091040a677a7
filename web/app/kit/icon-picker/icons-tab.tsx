import { useMemo, useRef, useState } from "react";
import { Check } from "lucide-react";
import { cn } from "../cn";
import { Button } from "../button";
import { Input } from "../input";
import { Skeleton } from "../skeleton";
import { BLOCK_COLORS, iconColorCss, lucideIconValue, normalizeIconColor, type IconColor } from "../icon-value";
import { filterIcons, loadIconSet, POPULAR_ICONS, type IconSet } from "./icon-set";
import { readHexInput } from "./icon-colors";
import { PickerGrid, type GridSection, type PickerGridHandle } from "./picker-grid";
import { useLoaded } from "./use-loaded";

interface Props {
  initialColor: IconColor;
  customColors: readonly string[];
  onPick(value: string): void;
  filterRef: React.RefObject<HTMLInputElement | null>;
  loadSet?: () => Promise<IconSet>;
}

const DEFAULT_HEX = "#1b6ef3";

function Swatch({ color, selected, label, onClick }: { color: string; selected: boolean; label: string; onClick(): void }) {
  return (
    <button
      type="button"
      aria-label={label}
      aria-pressed={selected}
      title={label}
      onClick={onClick}
      className={cn(
        "flex size-5 items-center justify-center rounded-full border border-border outline-none focus-visible:ring-2 focus-visible:ring-ring",
        selected && "ring-2 ring-ring ring-offset-1 ring-offset-popover",
      )}
      style={{ background: color === "default" ? "var(--foreground)" : iconColorCss(color) }}
    >
      {selected ? <Check className="size-3 text-background" strokeWidth={3} /> : null}
    </button>
  );
}

export function IconsTab({ initialColor, customColors, onPick, filterRef, loadSet = loadIconSet }: Props) {
  const set = useLoaded(loadSet);
  const [query, setQuery] = useState("");
  const [color, setColor] = useState<IconColor>(initialColor);
  const [hex, setHex] = useState<string>(initialColor.startsWith("#") ? initialColor : DEFAULT_HEX);
  const grid = useRef<PickerGridHandle>(null);
  const hexColor = readHexInput(hex);

  const sections = useMemo<GridSection<string>[]>(() => {
    if (set.state !== "ready") return [];
    if (query.trim()) return [{ id: "matches", items: filterIcons(set.value.names, query) }];
    const present = new Set(set.value.names);
    return [
      { id: "popular", title: "Popular", items: POPULAR_ICONS.filter((n) => present.has(n)) },
      { id: "all", title: "All icons", items: set.value.names },
    ];
  }, [set, query]);

  const pick = (name: string) => onPick(lucideIconValue(name, color));
  const empty = sections.every((s) => s.items.length === 0);
  const customs = customColors.map((c) => normalizeIconColor(c)).filter((c) => c.startsWith("#")).slice(0, 8);

  return (
    <div className="flex min-h-0 flex-1 flex-col gap-2">
      <Input
        ref={filterRef}
        placeholder="Filter…"
        aria-label="Filter icons"
        value={query}
        onChange={(e) => setQuery(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === "ArrowDown") {
            e.preventDefault();
            grid.current?.focus();
          } else if (e.key === "Enter") {
            e.preventDefault();
            grid.current?.pickHighlighted();
          }
        }}
      />
      <div role="group" aria-label="Icon color" className="flex flex-wrap items-center gap-1.5">
        <span className="mr-1 text-xs text-muted-foreground">Icon color</span>
        <Swatch color="default" label="default" selected={color === "default"} onClick={() => setColor("default")} />
        {BLOCK_COLORS.map((c) => (
          <Swatch key={c} color={c} label={c} selected={color === c} onClick={() => setColor(c)} />
        ))}
        {customs.map((c) => (
          <Swatch key={c} color={c} label={c} selected={color === c} onClick={() => setColor(c)} />
        ))}
      </div>
      <div className="flex items-center gap-1.5">
        <input
          type="color"
          aria-label="Pick a color"
          value={hexColor ?? DEFAULT_HEX}
          onChange={(e) => setHex(e.target.value)}
          className="size-7 shrink-0 cursor-pointer rounded-md border border-border bg-transparent p-0.5"
        />
        <Input aria-label="Hex color" maxLength={7} value={hex} onChange={(e) => setHex(e.target.value)} aria-invalid={hexColor === null} className="h-7 w-24 font-mono text-xs" />
        <Button size="sm" variant="secondary" disabled={hexColor === null} onClick={() => hexColor && setColor(hexColor as IconColor)}>
          Apply
        </Button>
        {hexColor === null ? <span className="text-xs text-destructive">Use a hex color like #1b6ef3.</span> : null}
      </div>
      {set.state === "loading" ? (
        <Skeleton className="min-h-0 flex-1" />
      ) : set.state === "failed" ? (
        <p className="py-8 text-center text-sm text-muted-foreground">Icons could not be loaded.</p>
      ) : empty ? (
        <p className="py-8 text-center text-sm text-muted-foreground">No icons found.</p>
      ) : (
        <PickerGrid
          ref={grid}
          label="Icons"
          sections={sections}
          itemKey={(n) => n}
          itemLabel={(n) => n}
          renderItem={(name) => {
            const Icon = set.value.get(name);
            return Icon ? <Icon size={18} style={{ color: iconColorCss(color) }} aria-hidden /> : null;
          }}
          onPick={pick}
          onLeave={() => filterRef.current?.focus()}
        />
      )}
    </div>
  );
}
