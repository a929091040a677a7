import { describe, expect, it } from "vitest";
import { WorkspaceRequestError } from "@/accounts/server";
import { makeLinkPreviewHost, PREVIEW_ICON_SIDE, PREVIEW_IMAGE_SIDE, RATE_LIMITED_NOTICE, type LinkPreviewDeps } from "@/accounts/workspace-admin/link-preview-host";

function host(over: Partial<LinkPreviewDeps> = {}) {
  const notices: string[] = [];
  const stored: [string, number][] = [];
  const deps: LinkPreviewDeps = {
    fetchPreview: async () => ({ title: "", siteName: "Site", description: "About", image: { token: "img" }, icon: { token: "ico" } }),
    fetchImage: async (token) => new Blob([token], { type: "image/png" }),
    storePicture: async (image, side) => {
      const text = await image.text();
      stored.push([text, side]);
      return `hash-${text}`;
    },
    notify: (t) => void notices.push(t),
    ...over,
  };
  return { host: makeLinkPreviewHost(deps), notices, stored };
}

describe("link preview host", () => {
  it("stores the image and the icon at their sizes, and takes the site name when there is no title", async () => {
    const { host: h, stored } = host();
    expect(await h.fetch("https://a.example", new AbortController().signal)).toEqual({
      title: "Site",
      description: "About",
      image: "blob:hash-img",
      favicon: "blob:hash-ico",
    });
    expect(stored.sort()).toEqual([
      ["ico", PREVIEW_ICON_SIDE],
      ["img", PREVIEW_IMAGE_SIDE],
    ]);
  });

  it("gives null for a part that fails, and null for everything when the preview fails or is aborted", async () => {
    const partly = host({ fetchImage: async (t) => (t === "img" ? Promise.reject(new Error("404")) : new Blob([t])) });
    expect(await partly.host.fetch("https://a.example", new AbortController().signal)).toMatchObject({ image: null, favicon: "blob:hash-ico" });
    const failing = host({ fetchPreview: () => Promise.reject(new WorkspaceRequestError("no", 422, "FETCH_FAILED")) });
    expect(await failing.host.fetch("https://a.example", new AbortController().signal)).toBeNull();
    expect(failing.notices).toEqual([]);
    const abort = new AbortController();
    const aborted = host({ fetchPreview: async () => (abort.abort(), { title: "T" }) });
    expect(await aborted.host.fetch("https://a.example", abort.signal)).toBeNull();
  });

  it("tells the user when the server limits previews", async () => {
    const limited = host({ fetchPreview: () => Promise.reject(new WorkspaceRequestError("slow down", 429, "RATE_LIMITED")) });
    expect(await limited.host.fetch("https://a.example", new AbortController().signal)).toBeNull();
    expect(limited.notices).toEqual([RATE_LIMITED_NOTICE]);
  });
});
