// The address a stored picture or web image shows at, through the host.
import { useEffect, useState } from "react";
import type { BlobUrlState, HostCallbacks } from "../hostCallbacks";
import { parseBlobRef } from "@/store/blob-ref";

export type ImageSourceState = { status: "empty" } | BlobUrlState | { status: "missing"; reason: null };

function isWeb(src: string): boolean {
  return /^https?:\/\//i.test(src);
}

export function useStoredImage(src: string, host: () => HostCallbacks): ImageSourceState {
  const [state, setState] = useState<ImageSourceState>({ status: "loading" });
  useEffect(() => {
    if (src === "") return setState({ status: "empty" });
    if (!parseBlobRef(src)) return setState(isWeb(src) ? { status: "ready", url: src } : { status: "missing", reason: null });
    const resolve = host().resolveBlobUrl;
    if (!resolve) return setState({ status: "missing", reason: null });
    setState({ status: "loading" });
    return resolve(src, setState);
    // The host is read at the time of use.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [src]);
  return state;
}
