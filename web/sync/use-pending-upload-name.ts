// The name of the local workspace waiting to be uploaded once the user signs in, or null.
import { useEffect, useState } from "react";
import { useStore } from "@/app/app-store";
import { readPendingUpload } from "@/sync/pending-upload";

export function usePendingUploadName(): string | null {
  const { registry } = useStore();
  const [name, setName] = useState<string | null>(null);
  useEffect(() => {
    const pending = readPendingUpload();
    if (!pending) return;
    let live = true;
    void registry
      .listWorkspaces()
      .then((list) => {
        const record = list.find((w) => w.id === pending.workspaceId && !w.server);
        if (live && record) setName(record.name);
      })
      .catch(() => {});
    return () => {
      live = false;
    };
  }, [registry]);
  return name;
}

export const waitingUploadText = (name: string) => `Sign in or create an account to sync “${name}”.`;
