// The cover banner above a page header, with its hover toolbar and repositioning.
import { useEffect, useRef, useState, type ReactNode } from "react";
import type { Cover } from "@/content/index-doc";
import { Button } from "@/app/kit/button";
import { cn } from "@/app/kit/cn";
import { Popover, PopoverContent, PopoverTrigger } from "@/app/kit/popover";
import { galleryCover, repositionY } from "@/app/page/covers";
import { useShownImage, useStoreFiles } from "@/app/page/blob-image";
import { CoverPicker } from "@/app/page/cover-picker";
import { StoredFileBadge } from "@/app/page/stored-file-badge";

/** The cover's fill: a gallery colour or gradient, or the image cropped to fill. */
export function CoverFill({ cover, positionY, children, className }: { cover: Cover; positionY?: number; children?: ReactNode; className?: string }) {
  const files = useStoreFiles();
  const gallery = cover.kind === "gallery" ? galleryCover(cover.value) : null;
  const shown = useShownImage(cover.kind === "gallery" ? null : cover.value, files);
  const y = positionY ?? cover.positionY;
  return (
    <div className={cn("relative overflow-hidden bg-muted", className)} style={gallery ? { background: gallery.fill } : undefined}>
      {cover.kind !== "gallery" && shown.status === "ready" ? (
        <img
          src={shown.url}
          alt=""
          referrerPolicy="no-referrer"
          draggable={false}
          className="absolute inset-0 size-full object-cover"
          style={{ objectPosition: `center ${y}%` }}
        />
      ) : null}
      {cover.kind === "blob" && shown.status === "missing" ? (
        <span className="absolute inset-0 flex items-center justify-center text-xs text-muted-foreground">
          Waiting for this file from another device
        </span>
      ) : null}
      {children}
    </div>
  );
}

export interface CoverBannerProps {
  cover: Cover;
  editable: boolean;
  onChange(cover: Cover): void;
  onRemove(): void;
}

export function CoverBanner({ cover, editable, onChange, onRemove }: CoverBannerProps) {
  const [moving, setMoving] = useState<number | null>(null);
  const [pickerOpen, setPickerOpen] = useState(false);
  const box = useRef<HTMLDivElement>(null);
  const drag = useRef<{ y: number; start: number; overflow: number } | null>(null);

  useEffect(() => {
    if (moving === null) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") setMoving(null);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [moving]);

  const overflowOf = (): number => {
    const el = box.current;
    const img = el?.querySelector("img");
    if (!el || !img || !img.naturalWidth) return 0;
    const scale = Math.max(el.clientWidth / img.naturalWidth, el.clientHeight / img.naturalHeight);
    return img.naturalHeight * scale - el.clientHeight;
  };

  const save = () => {
    if (moving !== null && Math.round(moving) !== cover.positionY) onChange({ ...cover, positionY: Math.round(moving) });
    setMoving(null);
  };

  return (
    <div
      ref={box}
      className="group relative h-[clamp(160px,30vh,280px)] w-full"
      data-testid="cover-banner"
      onPointerDown={(e) => {
        if (moving === null) return;
        drag.current = { y: e.clientY, start: moving, overflow: overflowOf() };
        e.currentTarget.setPointerCapture?.(e.pointerId);
      }}
      onPointerMove={(e) => {
        const d = drag.current;
        if (d) setMoving(repositionY(d.start, e.clientY - d.y, d.overflow));
      }}
      onPointerUp={() => {
        drag.current = null;
      }}
    >
      <CoverFill cover={cover} positionY={moving ?? undefined} className={cn("size-full", moving !== null && "cursor-ns-resize")} />
      {cover.kind === "blob" ? (
        <span className="absolute top-3 right-4" data-testid="cover-upload-state">
          <StoredFileBadge src={cover.value} />
        </span>
      ) : null}
      {moving !== null ? (
        <>
          <span className="pointer-events-none absolute inset-x-0 top-1/2 text-center text-sm font-medium text-white drop-shadow">
            Drag image to reposition
          </span>
          <div className="absolute right-4 bottom-3 flex gap-1">
            <Button size="sm" variant="secondary" onPointerDown={(e) => e.stopPropagation()} onClick={save}>
              Save position
            </Button>
            <Button size="sm" variant="secondary" onPointerDown={(e) => e.stopPropagation()} onClick={() => setMoving(null)}>
              Cancel
            </Button>
          </div>
        </>
      ) : editable ? (
        <div className="absolute right-4 bottom-3 flex gap-1 opacity-0 transition-opacity group-hover:opacity-100 focus-within:opacity-100">
          <Popover open={pickerOpen} onOpenChange={setPickerOpen}>
            <PopoverTrigger asChild>
              <Button size="sm" variant="secondary">
                Change cover
              </Button>
            </PopoverTrigger>
            <PopoverContent align="end" className="w-auto">
              <CoverPicker
                onPick={(next) => {
                  setPickerOpen(false);
                  onChange(next);
                }}
              />
            </PopoverContent>
          </Popover>
          {cover.kind !== "gallery" ? (
            <Button size="sm" variant="secondary" onClick={() => setMoving(cover.positionY)}>
              Reposition
            </Button>
          ) : null}
          <Button size="sm" variant="secondary" onClick={onRemove}>
            Remove
          </Button>
        </div>
      ) : null}
    </div>
  );
}
