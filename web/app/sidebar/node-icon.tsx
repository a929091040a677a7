// A node's icon: its own icon value, or the kind's icon when it has none.
import { CalendarDays, FileText, Folder, PenTool, Table } from "lucide-react";
import type { IndexNode } from "@/content/index-doc";
import { cn } from "@/app/kit/cn";
import { parseIconValue } from "@/app/kit/icon-value";
import { LucideGlyph } from "@/app/kit/icon-glyph";
import { useShownImage, useStoreFiles } from "@/app/page/blob-image";

export type IconNode = Pick<IndexNode, "kind" | "icon" | "mode" | "journalDate">;

/** The icon a node without one of its own shows, by its kind. */
export type FallbackIcon = "folder" | "database" | "canvas" | "journal" | "page";

export function fallbackIconOf(node: IconNode): FallbackIcon {
  return node.kind === "folder" ? "folder" : node.kind === "database" ? "database" : node.mode === "canvas" ? "canvas" : node.journalDate ? "journal" : "page";
}

const FALLBACKS = { folder: Folder, database: Table, canvas: PenTool, journal: CalendarDays, page: FileText } as const;

/** Stroke width by size: thinner lines on larger icons. */
export function strokeFor(size: number): number {
  return size >= 48 ? 1.25 : size >= 24 ? 1.5 : 1.75;
}

/** Emoji text size: 0.875 of the icon up to 20 px, else 0.8. */
export function emojiSize(size: number): number {
  return size * (size <= 20 ? 0.875 : 0.8);
}

function BlobIcon({ hash, size, className }: { hash: string; size: number; className?: string }) {
  const shown = useShownImage(`blob:${hash}`, useStoreFiles());
  const radius = Math.max(2, size / 8);
  if (shown.status === "ready")
    return <img alt="" src={shown.url} width={size} height={size} className={cn("shrink-0 object-cover", className)} style={{ borderRadius: radius }} />;
  return <span aria-hidden className={cn("inline-block shrink-0 bg-muted", className)} style={{ width: size, height: size, borderRadius: radius }} />;
}

export function NodeIcon({ node, size = 16, className }: { node: IconNode; size?: number; className?: string }) {
  const icon = parseIconValue(node.icon);
  const stroke = strokeFor(size);
  switch (icon.kind) {
    case "emoji":
      return (
        <span aria-hidden className={cn("inline-flex shrink-0 items-center justify-center leading-none", className)} style={{ width: size, height: size, fontSize: emojiSize(size) }}>
          {icon.emoji}
        </span>
      );
    case "lucide":
      return <LucideGlyph name={icon.name} color={icon.color} size={size} className={className} />;
    case "blob":
      return <BlobIcon hash={icon.hash} size={size} className={className} />;
    case "none": {
      const Fallback = FALLBACKS[fallbackIconOf(node)];
      return <Fallback aria-hidden size={size} strokeWidth={stroke} className={cn("shrink-0 text-muted-foreground", className)} />;
    }
  }
}
