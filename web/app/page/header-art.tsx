// A page-like header's cover and icon with their "Add icon" and "Add cover"
// buttons, drawn around the header's own fields.
import { useState, type ReactNode } from "react";
import type { Cover } from "@/content/index-doc";
import { IconGlyph } from "@/app/kit/icon-glyph";
import { IconPicker } from "@/app/kit/icon-picker/icon-picker";
import { Popover, PopoverContent, PopoverTrigger } from "@/app/kit/popover";
import { CoverBanner } from "@/app/page/cover-banner";
import { AddCoverButton, AddIconButton } from "@/app/page/header-add-buttons";

export interface HeaderArtProps {
  icon?: string | undefined;
  cover?: Cover | undefined;
  fullWidth?: boolean;
  editable: boolean;
  onChange(fields: { icon?: string | null; cover?: Cover | null }): void;
  /** The icon's size in pixels (64 unless told). */
  iconSize?: number;
  /** Inside the page-wide column (the default), or as wide as its container. */
  contained?: boolean;
  /** The name and the fields under it. */
  children: ReactNode;
}

/** A cover, an icon and their "Add icon" and "Add cover" buttons, above a name (templates and row peeks). */
export function HeaderArt({ icon, cover, fullWidth, editable, onChange, iconSize = 64, contained = true, children }: HeaderArtProps) {
  const [iconOpen, setIconOpen] = useState(false);
  const [coverOpen, setCoverOpen] = useState(false);
  const pickIcon = (v: string) => {
    setIconOpen(false);
    onChange({ icon: v || null });
  };
  return (
    <div className="group/header">
      {cover ? <CoverBanner cover={cover} editable={editable} onChange={(c: Cover) => onChange({ cover: c })} onRemove={() => onChange({ cover: null })} /> : null}
      <div className={contained ? "mx-auto w-full max-w-[720px] px-6 data-[full=true]:max-w-none" : "w-full"} data-full={fullWidth ? "true" : undefined}>
        {icon ? (
          <div className={cover ? "-mt-9" : contained ? "pt-10" : ""}>
            <Popover open={iconOpen && editable} onOpenChange={setIconOpen}>
              <PopoverTrigger asChild disabled={!editable}>
                <button type="button" aria-label="Change icon" className="flex items-center justify-center rounded-lg hover:bg-hover" style={{ width: iconSize + 8, height: iconSize + 8 }}>
                  <IconGlyph value={icon} size={iconSize} />
                </button>
              </PopoverTrigger>
              <PopoverContent align="start" className="w-auto p-2">
                <IconPicker value={icon} onPick={pickIcon} />
              </PopoverContent>
            </Popover>
          </div>
        ) : null}
        {editable ? (
          <div className={`flex h-8 gap-1 ${!icon && !cover && contained ? "mt-10" : ""}`}>
            {!icon ? <AddIconButton open={iconOpen} onOpenChange={setIconOpen} onPick={pickIcon} /> : null}
            {!cover ? <AddCoverButton open={coverOpen} onOpenChange={setCoverOpen} onPick={(c) => onChange({ cover: c })} /> : null}
          </div>
        ) : (
          <div className="mt-2" />
        )}
        {children}
      </div>
    </div>
  );
}

/** A database row's cover and icon in its peek. */
export const rowArt = (p: Omit<HeaderArtProps, "contained">) => <HeaderArt {...p} contained={false} />;
