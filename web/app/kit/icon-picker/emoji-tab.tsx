import { useMemo, useRef, useState } from "react";
import { Shuffle } from "lucide-react";
import { Button } from "../button";
import { DropdownMenu, DropdownMenuContent, DropdownMenuRadioGroup, DropdownMenuRadioItem, DropdownMenuTrigger } from "../dropdown-menu";
import { Input } from "../input";
import { Skeleton } from "../skeleton";
import { Tooltip, TooltipContent, TooltipTrigger } from "../tooltip";
import { parseIconValue } from "../icon-value";
import { EMOJI_CATEGORIES, emojiInTone, loadEmojiCatalogue, searchEmoji, type EmojiCatalogue, type EmojiEntry } from "./emoji-catalogue";
import { PickerGrid, type GridSection, type PickerGridHandle } from "./picker-grid";
import { SKIN_TONE_NAMES, useSkinTone } from "./skin-tone";
import { useLoaded } from "./use-loaded";

interface Props {
  recentIcons: readonly string[];
  onPick(emoji: string): void;
  filterRef: React.RefObject<HTMLInputElement | null>;
  loadCatalogue?: () => Promise<EmojiCatalogue>;
}

type Cell = { emoji: string; label: string };

const CATEGORY_SYMBOL: Record<(typeof EMOJI_CATEGORIES)[number], string> = {
  People: "😀",
  Nature: "🐻",
  Food: "🍔",
  Activity: "⚽",
  Travel: "✈️",
  Objects: "💡",
  Symbols: "❤️",
  Flags: "🏳️",
};

export function EmojiTab({ recentIcons, onPick, filterRef, loadCatalogue = loadEmojiCatalogue }: Props) {
  const catalogue = useLoaded(loadCatalogue);
  const [query, setQuery] = useState("");
  const [tone, setTone] = useSkinTone();
  const grid = useRef<PickerGridHandle>(null);

  const sections = useMemo<GridSection<Cell>[]>(() => {
    if (catalogue.state !== "ready") return [];
    const cell = (entry: EmojiEntry): Cell => ({ emoji: emojiInTone(entry, tone), label: entry.label });
    if (query.trim()) return [{ id: "matches", items: searchEmoji(catalogue.value, query).map(cell) }];
    const byEmoji = new Map(catalogue.value.entries.map((e) => [e.emoji, e]));
    const recent = recentIcons
      .filter((value) => parseIconValue(value).kind === "emoji")
      .map((value) => {
        const entry = byEmoji.get(value);
        return { emoji: value, label: entry?.label ?? value };
      });
    return [
      { id: "recent", title: "Recent", items: recent },
      ...EMOJI_CATEGORIES.map((category) => ({
        id: category,
        title: category,
        items: catalogue.value.entries.filter((e) => e.category === category).map(cell),
      })),
    ];
  }, [catalogue, query, tone, recentIcons]);

  const pickRandom = () => {
    if (catalogue.state !== "ready" || catalogue.value.entries.length === 0) return;
    const entries = catalogue.value.entries;
    onPick(emojiInTone(entries[Math.floor(Math.random() * entries.length)], tone));
  };

  const empty = sections.every((s) => s.items.length === 0);

  return (
    <div className="flex min-h-0 flex-1 flex-col gap-2">
      <div className="flex items-center gap-1.5">
        <Input
          ref={filterRef}
          placeholder="Filter…"
          aria-label="Filter emoji"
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
        <Tooltip>
          <TooltipTrigger asChild>
            <Button variant="ghost" size="icon" aria-label="Random emoji" onClick={pickRandom} disabled={catalogue.state !== "ready"}>
              <Shuffle />
            </Button>
          </TooltipTrigger>
          <TooltipContent>Random emoji</TooltipContent>
        </Tooltip>
        <DropdownMenu>
          <DropdownMenuTrigger asChild>
            <Button variant="ghost" size="icon" aria-label="Skin tone">
              <span className="text-lg leading-none">{["✋", "✋🏻", "✋🏼", "✋🏽", "✋🏾", "✋🏿"][tone]}</span>
            </Button>
          </DropdownMenuTrigger>
          <DropdownMenuContent align="end">
            <DropdownMenuRadioGroup value={String(tone)} onValueChange={(v) => setTone(Number(v))}>
              {SKIN_TONE_NAMES.map((name, i) => (
                <DropdownMenuRadioItem key={name} value={String(i)}>
                  {name}
                </DropdownMenuRadioItem>
              ))}
            </DropdownMenuRadioGroup>
          </DropdownMenuContent>
        </DropdownMenu>
      </div>
      {catalogue.state === "loading" ? (
        <Skeleton className="min-h-0 flex-1" />
      ) : catalogue.state === "failed" ? (
        <p className="py-8 text-center text-sm text-muted-foreground">Emoji could not be loaded.</p>
      ) : empty ? (
        <p className="py-8 text-center text-sm text-muted-foreground">No emoji found.</p>
      ) : (
        <>
          {!query.trim() && (
            <div className="flex justify-between" role="toolbar" aria-label="Emoji categories">
              {EMOJI_CATEGORIES.map((category) => (
                <button
                  key={category}
                  type="button"
                  aria-label={category}
                  title={category}
                  onClick={() => grid.current?.scrollToSection(category)}
                  className="flex size-7 items-center justify-center rounded-md text-base opacity-70 hover:bg-hover hover:opacity-100"
                >
                  {CATEGORY_SYMBOL[category]}
                </button>
              ))}
            </div>
          )}
          <PickerGrid
            ref={grid}
            label="Emoji"
            sections={sections}
            itemKey={(c) => c.emoji}
            itemLabel={(c) => c.label}
            renderItem={(c) => c.emoji}
            onPick={(c) => onPick(c.emoji)}
            onLeave={() => filterRef.current?.focus()}
          />
        </>
      )}
    </div>
  );
}
