// The connect view: the hosted service, or a self-hosted server's address.
import { useState, type FormEvent } from "react";
import { useQueryClient } from "@tanstack/react-query";
import { Button } from "@/app/kit/button";
import { Input } from "@/app/kit/input";
import { serverOrigin } from "@/accounts/server";
import { CLOUD_URL, connectToServer } from "@/accounts/connect-server";
import { SERVER_INFO_KEY } from "@/app/server-info-query";

type Busy = "cloud" | "self-hosted" | null;

export function ConnectView({ onConnected }: { onConnected: () => void }) {
  const queryClient = useQueryClient();
  const stored = serverOrigin();
  const [address, setAddress] = useState(stored && stored !== CLOUD_URL ? stored : "");
  const [busy, setBusy] = useState<Busy>(null);
  const [error, setError] = useState<string | null>(null);

  const connect = async (target: string, kind: Exclude<Busy, null>) => {
    if (busy) return;
    setBusy(kind);
    setError(null);
    const result = await connectToServer(target);
    setBusy(null);
    if (!result.ok) {
      setError(result.error);
      return;
    }
    queryClient.setQueryData(SERVER_INFO_KEY, result.info);
    queryClient.removeQueries({ queryKey: ["session"] });
    onConnected();
  };

  const submit = (e: FormEvent) => {
    e.preventDefault();
    void connect(address, "self-hosted");
  };

  return (
    <div className="space-y-3" data-testid="connect-view">
      <div className="rounded-lg border p-3">
        <div className="font-medium">Norvane Cloud</div>
        <p className="text-sm text-muted-foreground">Sync across your devices with Norvane Cloud.</p>
        <Button className="mt-2" variant="secondary" disabled={!!busy} onClick={() => void connect(CLOUD_URL, "cloud")}>
          {busy === "cloud" ? "Connecting…" : "Connect to Norvane Cloud"}
        </Button>
      </div>
      <form className="rounded-lg border p-3" onSubmit={submit}>
        <div className="font-medium">Self-hosted server</div>
        <p className="text-sm text-muted-foreground">Already run a Norvane server? Enter its address to sign in and sync.</p>
        <div className="mt-2 flex gap-2">
          <Input
            value={address}
            onChange={(e) => setAddress(e.target.value)}
            placeholder="notes.example.com"
            aria-label="Server address"
          />
          <Button type="submit" disabled={!address.trim() || !!busy}>
            {busy === "self-hosted" ? "Connecting…" : "Connect"}
          </Button>
        </div>
      </form>
      {error ? (
        <p className="text-sm text-red-11" role="alert">
          {error}
        </p>
      ) : null}
    </div>
  );
}
