import { cn } from "./cn";
import { initials, presenceColor } from "./presence";
import { Tooltip, TooltipContent, TooltipTrigger } from "./tooltip";

export interface PresencePerson {
  id: string;
  name: string;
}

const SHOWN = 3;

/** "People on this page": up to three avatars, then "+n" with the other names. */
export function PresenceAvatars({ people, className }: { people: readonly PresencePerson[]; className?: string }) {
  if (people.length === 0) return null;
  const shown = people.slice(0, SHOWN);
  const others = people.slice(SHOWN);
  return (
    <div role="group" aria-label="People on this page" className={cn("flex items-center -space-x-1.5", className)}>
      {shown.map((person) => (
        <Tooltip key={person.id}>
          <TooltipTrigger asChild>
            <span
              className="inline-flex size-6 items-center justify-center rounded-full text-[10px] font-semibold text-white ring-2 ring-background"
              style={{ background: presenceColor(person.id) }}
              aria-label={person.name}
            >
              {initials(person.name)}
            </span>
          </TooltipTrigger>
          <TooltipContent>{person.name}</TooltipContent>
        </Tooltip>
      ))}
      {others.length > 0 && (
        <Tooltip>
          <TooltipTrigger asChild>
            <span
              className="inline-flex h-6 min-w-6 items-center justify-center rounded-full bg-muted px-1 text-[10px] font-semibold text-muted-foreground ring-2 ring-background"
              aria-label={others.map((p) => p.name).join(", ")}
            >
              +{others.length}
            </span>
          </TooltipTrigger>
          <TooltipContent>{others.map((p) => p.name).join(", ")}</TooltipContent>
        </Tooltip>
      )}
    </div>
  );
}
