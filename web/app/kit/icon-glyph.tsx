import { useEffect, useState } from "react";
import type { LucideIcon } from "lucide-react";
import { cn } from "./cn";
import { iconColorCss, parseIconValue } from "./icon-value";
import { loadedIcon, loadIcon } from "./icon-picker/icon-set";

/** One icon of the icon set, drawn once its own module has loaded. */
export function LucideGlyph({ name, color = "default", size = 18, className }: { name: string; color?: string; size?: number; className?: string }) {
  const [Icon, setIcon] = useState<LucideIcon | undefined>(() => loadedIcon(name) ?? undefined);
  useEffect(() => {
    let live = true;
    const ready = loadedIcon(name);
    if (ready !== undefined) setIcon(() => ready ?? undefined);
    else
      loadIcon(name).then(
        (icon) => live && setIcon(() => icon ?? undefined),
        () => {},
      );
    return () => {
      live = false;
    };
  }, [name]);
  if (!Icon) return <span aria-hidden className={cn("inline-block shrink-0", className)} style={{ width: size, height: size }} />;
  return <Icon aria-hidden size={size} className={cn("shrink-0", className)} style={{ color: iconColorCss(color) }} />;
}

export interface IconGlyphProps {
  value: string | null | undefined;
  size?: number;
  /** The address of an uploaded picture, for "blob:" icons. */
  blobUrl?: (hash: string) => string | undefined;
  fallback?: React.ReactNode;
  className?: string;
}

/** Draws an icon value: an emoji, an icon of the set in its colour, or an uploaded picture. */
export function IconGlyph({ value, size = 18, blobUrl, fallback = null, className }: IconGlyphProps) {
  const icon = parseIconValue(value);
  switch (icon.kind) {
    case "none":
      return <>{fallback}</>;
    case "emoji":
      return (
        <span aria-hidden className={cn("inline-flex shrink-0 items-center justify-center leading-none", className)} style={{ fontSize: size * 0.95, width: size, height: size }}>
          {icon.emoji}
        </span>
      );
    case "lucide":
      return <LucideGlyph name={icon.name} color={icon.color} size={size} className={className} />;
    case "blob": {
      const src = blobUrl?.(icon.hash);
      return src ? (
        <img alt="" src={src} width={size} height={size} className={cn("shrink-0 rounded-sm object-cover", className)} />
      ) : (
        <span aria-hidden className={cn("inline-block shrink-0 rounded-sm bg-muted", className)} style={{ width: size, height: size }} />
      );
    }
  }
}
