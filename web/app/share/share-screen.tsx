// The share route: a shared title, text or address saved as a page in a
// workspace's inbox.
import { useEffect, useMemo, useState } from "react";
import { Link, useNavigate, useSearch } from "@tanstack/react-router";
import { Button } from "@/app/kit/button";
import { Input } from "@/app/kit/input";
import { toast } from "@/app/kit/toaster";
import { useStore } from "@/app/app-store";
import { createLocalWorkspace, DEFAULT_WORKSPACE_NAME } from "@/app/start-workspace";
import type { WorkspaceRecord } from "@/app/workspace-registry";
import { readShare, shareBody, type SharedInput } from "./share-data";
import { canTakePages, saveShare } from "./save-share";
import { useSharePreview } from "./share-preview";
import { useSession } from "@/accounts/session";
import { isSignedOut } from "@/accounts/server-workspaces";
import { workspaceAccess } from "@/app/workspace-access";

export function ShareScreen() {
  const search = useSearch({ strict: false }) as SharedInput;
  const hasInput = !!(search.title || search.text || search.url);
  if (!hasInput) {
    return (
      <div className="flex h-full flex-col items-center justify-center gap-3 p-8 text-center" data-testid="share-screen">
        <p className="text-sm text-muted-foreground">Nothing to save.</p>
        <Link to="/" className="text-sm font-medium underline">
          Open Norvane
        </Link>
      </div>
    );
  }
  return <ShareSheet input={search} />;
}

function ShareSheet({ input }: { input: SharedInput }) {
  const { store, registry } = useStore();
  const navigate = useNavigate();
  const data = useMemo(() => readShare(input), [input]);
  const [title, setTitle] = useState(data.title);
  const [note, setNote] = useState("");
  const [list, setList] = useState<WorkspaceRecord[] | null>(null);
  const [chosen, setChosen] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const load = () =>
    Promise.all([registry.listWorkspaces(), store.getMeta<string>("last_workspace")]).then(([all, last]) => {
      const usable = all.filter(canTakePages);
      setList(usable);
      setChosen((usable.find((w) => w.id === last) ?? usable[0])?.id ?? null);
    });
  useEffect(() => {
    void load().catch(() => setList([]));
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
  const done = () => void navigate({ to: "/" });
  const record = list?.find((w) => w.id === chosen) ?? null;
  // A workspace that takes pages may still be read-only here (signed out, another account).
  const { session } = useSession();
  const [signedOut, setSignedOut] = useState(false);
  useEffect(() => {
    void isSignedOut(store).then(setSignedOut, () => setSignedOut(false));
  }, [store, session]);
  const readOnly = record ? workspaceAccess(record, signedOut, session?.user.id ?? null).readOnly : false;
  const preview = useSharePreview(record, readOnly, data.url);

  const save = async () => {
    if (!record || busy || readOnly) return;
    setBusy(true);
    try {
      const arrived = await preview();
      const pageId = await saveShare(store, registry, record, {
        title: title.trim(),
        sourceUrl: data.url,
        body: shareBody(data, note, title.trim(), arrived),
      });
      toast.success("Saved to Inbox", {
        action: { label: "Open", onClick: () => void navigate({ to: "/w/$workspaceId/p/$pageId", params: { workspaceId: record.id, pageId } }) },
      });
      done();
    } catch {
      toast.error("Could not save this. Try again.");
    } finally {
      setBusy(false);
    }
  };

  const createWorkspace = async () => {
    try {
      await createLocalWorkspace(store, registry, DEFAULT_WORKSPACE_NAME);
      await load();
    } catch {
      toast.error("Could not create a workspace. Try again.");
    }
  };

  return (
    <div className="flex h-full items-start justify-center overflow-y-auto p-6" data-testid="share-screen">
      <form
        className="w-full max-w-md space-y-4 rounded-xl border border-border bg-card p-5"
        onSubmit={(e) => {
          e.preventDefault();
          void save();
        }}
      >
        <h1 className="text-lg font-semibold">Save to Inbox</h1>
        {data.url ? <p className="truncate text-sm text-muted-foreground">{data.url}</p> : null}
        <label className="block space-y-1 text-sm">
          <span>Title</span>
          <Input value={title} placeholder="Untitled" onChange={(e) => setTitle(e.target.value)} />
        </label>
        <label className="block space-y-1 text-sm">
          <span>Note (optional)</span>
          <textarea
            value={note}
            onChange={(e) => setNote(e.target.value)}
            rows={4}
            className="w-full rounded-md border border-input bg-transparent px-3 py-2 text-sm outline-none focus-visible:ring-2 focus-visible:ring-ring"
          />
        </label>
        {list !== null && list.length > 1 ? (
          <label className="block space-y-1 text-sm">
            <span>Workspace</span>
            <select
              value={chosen ?? ""}
              onChange={(e) => setChosen(e.target.value)}
              className="h-9 w-full rounded-md border border-input bg-transparent px-2 text-sm"
            >
              {list.map((w) => (
                <option key={w.id} value={w.id}>
                  {w.name}
                </option>
              ))}
            </select>
          </label>
        ) : null}
        {list !== null && list.length === 0 ? (
          <div className="space-y-2 text-sm">
            <p>You can't add pages to any workspace here. Create one on this device to keep this.</p>
            <Button type="button" variant="secondary" onClick={() => void createWorkspace()}>
              Create a local workspace
            </Button>
          </div>
        ) : null}
        {readOnly ? <p className="text-sm text-muted-foreground">This workspace can't be changed from here right now. Pick another one.</p> : null}
        <div className="flex justify-end gap-2">
          <Button type="button" variant="secondary" onClick={done}>
            Cancel
          </Button>
          <Button type="submit" disabled={!record || busy || readOnly}>
            Save
          </Button>
        </div>
      </form>
    </div>
  );
}
