// "/w/$workspaceId/search": the palette's list as a screen, its query kept in
// the address as "q".
import { useEffect, useRef, useState } from "react";
import { useNavigate, useSearch } from "@tanstack/react-router";
import { Search } from "lucide-react";
import { TopBar } from "@/app/shell/top-bar";
import { useWorkspace } from "@/app/workspace-provider";
import { PALETTE_PLACEHOLDER } from "@/app/palette/palette-dialog";
import { PaletteListView } from "@/app/palette/palette-list-view";
import { usePaletteList } from "@/app/palette/use-palette-list";

export function SearchScreen() {
  const { workspaceId } = useWorkspace();
  const { q } = useSearch({ strict: false }) as { q?: string };
  const navigate = useNavigate();
  const [query, setQuery] = useState(q ?? "");
  const typed = useRef(q ?? "");
  const input = useRef<HTMLInputElement>(null);
  const list = usePaletteList(query, () => {});

  // A change of "q" from outside (back, a link) replaces the field's text.
  useEffect(() => {
    if ((q ?? "") !== typed.current) {
      typed.current = q ?? "";
      setQuery(q ?? "");
    }
  }, [q]);
  useEffect(() => {
    if (!q) input.current?.focus();
    // Only when the screen opens.
  }, []);

  const onChange = (value: string) => {
    setQuery(value);
    typed.current = value;
    void navigate({ to: "/w/$workspaceId/search", params: { workspaceId }, search: value ? { q: value } : {}, replace: true });
  };

  return (
    <div className="flex h-full min-h-0 flex-col" data-testid="search-screen">
      <TopBar
        title={
          <label className="flex h-8 w-full max-w-xl items-center gap-2 rounded-md border border-input bg-background px-2">
            <Search className="size-4 shrink-0 text-subtle-foreground" />
            <input
              ref={input}
              value={query}
              onChange={(e) => onChange(e.target.value)}
              placeholder={PALETTE_PLACEHOLDER}
              aria-label={PALETTE_PLACEHOLDER}
              className="h-full w-full bg-transparent text-sm outline-none placeholder:text-subtle-foreground"
              onKeyDown={(e) => {
                // The list's keys work from the field.
                if (["ArrowDown", "ArrowUp", "Enter", "Home", "End"].includes(e.key)) {
                  e.preventDefault();
                  document.querySelector("[data-testid=search-screen] [cmdk-root]")?.dispatchEvent(
                    new KeyboardEvent("keydown", { key: e.key, ctrlKey: e.ctrlKey, metaKey: e.metaKey, bubbles: true }),
                  );
                }
              }}
            />
          </label>
        }
      />
      <div className="min-h-0 flex-1 overflow-y-auto">
        <div className="mx-auto w-full max-w-3xl px-4 pb-16">
          <PaletteListView list={list} query={query} listClassName="max-h-none" />
        </div>
      </div>
    </div>
  );
}
