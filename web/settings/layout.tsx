// The building blocks of every settings page: titled sections of rows.
import type { ReactNode } from "react";
import { cn } from "@/app/kit/cn";

export interface SettingsSectionProps {
  title: ReactNode;
  /** Shown beside the title. */
  action?: ReactNode;
  id?: string;
  children?: ReactNode;
  className?: string;
}

/** A titled card; its rows are separated by lines. */
export function SettingsSection({ title, action, id, children, className }: SettingsSectionProps) {
  return (
    <section id={id} className={cn("mb-8", className)} data-testid="settings-section">
      <div className="mb-2 flex min-h-7 items-center gap-2">
        <h2 className="flex-1 text-sm font-semibold">{title}</h2>
        {action}
      </div>
      <div className="divide-y divide-border rounded-xl border border-border bg-card text-card-foreground">{children}</div>
    </section>
  );
}

export interface SettingsRowProps {
  label: ReactNode;
  description?: ReactNode;
  /** The controls, on the right (below the text when stacked or narrow). */
  children?: ReactNode;
  stacked?: boolean;
  id?: string;
  className?: string;
}

export function SettingsRow({ label, description, children, stacked = false, id, className }: SettingsRowProps) {
  return (
    <div
      id={id}
      data-testid="settings-row"
      className={cn("flex gap-x-6 gap-y-2 px-4 py-3", stacked ? "flex-col" : "flex-wrap items-center justify-between", className)}
    >
      <div className="min-w-0 flex-1 basis-60">
        <div className="text-sm font-medium">{label}</div>
        {description ? <div className="mt-0.5 text-[13px] text-muted-foreground">{description}</div> : null}
      </div>
      {children ? <div className={cn("flex flex-wrap items-center gap-2", !stacked && "max-md:w-full")}>{children}</div> : null}
    </div>
  );
}

/** A short note under a section. */
export function SettingsNote({ children }: { children: ReactNode }) {
  return <p className="-mt-6 mb-8 px-1 text-[13px] text-muted-foreground">{children}</p>;
}
