// A labelled on/off switch with its description.
import { useId } from "react";
import { cn } from "@/app/kit/cn";

export function SwitchRow(props: { label: string; description: string; checked: boolean; onChange: (next: boolean) => void; disabled?: boolean }) {
  const id = useId();
  return (
    <div className="flex items-start justify-between gap-4 py-2">
      <div className="min-w-0">
        <div id={`${id}-l`} className="text-sm font-medium">
          {props.label}
        </div>
        <p id={`${id}-d`} className="text-[13px] text-muted-foreground">
          {props.description}
        </p>
      </div>
      <button
        type="button"
        role="switch"
        aria-checked={props.checked}
        aria-labelledby={`${id}-l`}
        aria-describedby={`${id}-d`}
        disabled={props.disabled}
        onClick={() => props.onChange(!props.checked)}
        className={cn(
          "relative mt-0.5 inline-flex h-5 w-9 shrink-0 items-center rounded-full transition-colors disabled:opacity-50",
          props.checked ? "bg-primary" : "bg-muted-foreground/30",
        )}
      >
        <span className={cn("inline-block size-4 rounded-full bg-white shadow transition-transform", props.checked ? "translate-x-4.5" : "translate-x-0.5")} />
      </button>
    </div>
  );
}
