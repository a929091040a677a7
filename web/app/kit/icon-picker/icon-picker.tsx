import { useRef, useState } from "react";
import { cn } from "../cn";
import { Button } from "../button";
import { Tabs, TabsContent, TabsList, TabsTrigger } from "../tabs";
import { parseIconValue, type IconColor } from "../icon-value";
import { EmojiTab } from "./emoji-tab";
import { IconsTab } from "./icons-tab";
import { UploadTab, type IconUpload } from "./upload-tab";
import type { EmojiCatalogue } from "./emoji-catalogue";
import type { IconSet } from "./icon-set";

export interface IconPickerProps {
  /** The current icon value ("" or nothing for none). */
  value?: string | null;
  /** Called with the new icon value; "" when the icon is removed. */
  onPick(value: string): void;
  /** The user's recent icons, newest first. */
  recentIcons?: readonly string[];
  /** The hex colours most used by icons in the workspace, most used first. */
  customColors?: readonly string[];
  /** Stores an uploaded picture and resolves with its hash; without it there is no upload tab. */
  onUpload?: IconUpload;
  className?: string;
  /** Stand-ins for the catalogue and icon set loaders. */
  loadEmoji?: () => Promise<EmojiCatalogue>;
  loadIcons?: () => Promise<IconSet>;
}

type Tab = "emoji" | "icons" | "upload";

function isPrintableKey(event: React.KeyboardEvent): boolean {
  return event.key.length === 1 && !event.ctrlKey && !event.metaKey && !event.altKey;
}

/** Emoji, icons of the set and uploaded pictures. */
export function IconPicker({ value, onPick, recentIcons = [], customColors = [], onUpload, className, loadEmoji, loadIcons }: IconPickerProps) {
  const current = parseIconValue(value);
  const [tab, setTab] = useState<Tab>(() =>
    current.kind === "lucide" ? "icons" : current.kind === "blob" && onUpload ? "upload" : "emoji",
  );
  const filterRef = useRef<HTMLInputElement>(null);
  const initialColor: IconColor = current.kind === "lucide" ? current.color : "default";

  const onKeyDown = (event: React.KeyboardEvent) => {
    if (tab === "upload" || !isPrintableKey(event)) return;
    const target = event.target as HTMLElement;
    if (target.closest("input, textarea, [contenteditable='true']")) return;
    filterRef.current?.focus();
  };

  return (
    <div
      data-slot="icon-picker"
      onKeyDown={onKeyDown}
      className={cn("flex h-[400px] max-h-[400px] w-[420px] max-w-full flex-col", className)}
    >
      <Tabs value={tab} onValueChange={(v) => setTab(v as Tab)} className="min-h-0 flex-1">
        <div className="flex items-center justify-between gap-2">
          <TabsList className="border-b-0">
            <TabsTrigger value="emoji">Emoji</TabsTrigger>
            <TabsTrigger value="icons">Icons</TabsTrigger>
            {onUpload ? <TabsTrigger value="upload">Upload</TabsTrigger> : null}
          </TabsList>
          {current.kind !== "none" ? (
            <Button variant="ghost" size="sm" onClick={() => onPick("")}>
              Remove
            </Button>
          ) : null}
        </div>
        <TabsContent value="emoji" className="flex min-h-0 flex-col pt-2 data-[state=inactive]:hidden">
          <EmojiTab recentIcons={recentIcons} onPick={onPick} filterRef={filterRef} loadCatalogue={loadEmoji} />
        </TabsContent>
        <TabsContent value="icons" className="flex min-h-0 flex-col pt-2 data-[state=inactive]:hidden">
          <IconsTab initialColor={initialColor} customColors={customColors} onPick={onPick} filterRef={filterRef} loadSet={loadIcons} />
        </TabsContent>
        {onUpload ? (
          <TabsContent value="upload" className="flex min-h-0 flex-col pt-2 data-[state=inactive]:hidden">
            <UploadTab upload={onUpload} onPick={onPick} />
          </TabsContent>
        ) : null}
      </Tabs>
    </div>
  );
}
