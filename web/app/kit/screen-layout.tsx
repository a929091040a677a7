import type { ComponentProps, ReactNode } from "react";
import { cn } from "./cn";

export interface ScreenLayoutProps {
  /** The top bar of the application shell, drawn above the scrolling column. */
  topBar?: ReactNode;
  icon?: ReactNode;
  title: ReactNode;
  description?: ReactNode;
  actions?: ReactNode;
  toolbar?: ReactNode;
  children?: ReactNode;
  className?: string;
}

/** Lists, trash, journals and similar screens: a header, an optional toolbar and the content in one column. */
export function ScreenLayout({ topBar, icon, title, description, actions, toolbar, children, className }: ScreenLayoutProps) {
  return (
    <div className="flex h-full min-h-0 flex-col">
      {topBar}
      <div className="min-h-0 flex-1 overflow-y-auto">
        <div className={cn("mx-auto w-full max-w-5xl px-6 pt-10 pb-16 max-md:px-4 max-md:pb-28", className)}>
          <header className="mb-6 flex items-start gap-4">
            <div className="flex min-w-0 flex-1 items-start gap-3">
              {icon ? <div className="mt-1 shrink-0 text-[28px] leading-none">{icon}</div> : null}
              <div className="min-w-0">
                <h1 className="text-[28px] leading-tight font-semibold tracking-tight">{title}</h1>
                {description ? <p className="mt-1 text-sm text-muted-foreground">{description}</p> : null}
              </div>
            </div>
            {actions ? <div className="flex shrink-0 items-center gap-2">{actions}</div> : null}
          </header>
          {toolbar ? <div className="mb-4">{toolbar}</div> : null}
          {children}
        </div>
      </div>
    </div>
  );
}

export function SectionCard({ className, ...props }: ComponentProps<"section">) {
  return <section className={cn("rounded-xl border border-border bg-card text-card-foreground", className)} {...props} />;
}
