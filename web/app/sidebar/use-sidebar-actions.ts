// The tree actions as the sidebar uses them: a failure becomes a notice
// instead of an uncaught error.
import { useMemo } from "react";
import { showEditError } from "@/app/shell/read-only";
import { useTreeActions } from "@/app/tree/use-tree-actions";
import type { TreeActions } from "@/app/tree/types";

export function guardActions(actions: TreeActions, onError: (err: unknown) => void = showEditError): TreeActions {
  const out = {} as Record<string, unknown>;
  for (const [key, fn] of Object.entries(actions) as [string, (...a: unknown[]) => unknown][]) {
    out[key] = (...args: unknown[]) => {
      try {
        const result = fn(...args);
        if (result instanceof Promise) return result.catch((err: unknown) => onError(err));
        return result;
      } catch (err) {
        onError(err);
        return undefined;
      }
    };
  }
  return out as unknown as TreeActions;
}

export function useSidebarActions(): TreeActions {
  const actions = useTreeActions();
  return useMemo(() => guardActions(actions), [actions]);
}
