import { describe, expect, it } from "vitest";
import { encodePicture, type EncodeRequest, type EncodeServices } from "@/store/image-encode";
import { prepareImage, UNREADABLE_IMAGE, UNSUPPORTED_IMAGE, type ImageWorkerLike } from "@/store/image-prep";

interface FakeOptions {
  width: number;
  height: number;
  webp?: boolean;
  alpha?: boolean;
  /** Encoded size in bytes per drawn pixel. */
  density?: number;
  undecodable?: boolean;
}

function services(o: FakeOptions, drawn: { width: number; height: number }[] = []): EncodeServices {
  return {
    decode: async () => {
      if (o.undecodable) throw new Error("bad image");
      return { width: o.width, height: o.height };
    },
    canvas: (width, height) => {
      drawn.push({ width, height });
      return {
        getContext: () => ({
          drawImage() {},
          getImageData: (_x, _y, w, h) => ({ data: Uint8Array.from({ length: w * h * 4 }, (_, i) => (i % 4 === 3 && o.alpha && i === 3 ? 0 : 255)) }),
        }),
        convertToBlob: async ({ type }) => {
          const made = type === "image/webp" && !o.webp ? "image/png" : type;
          return new Blob([new Uint8Array(Math.max(1, Math.round(width * height * (o.density ?? 0.01))))], { type: made });
        },
      };
    },
  };
}

function workerWith(o: FakeOptions, drawn?: { width: number; height: number }[]): () => ImageWorkerLike {
  return () => {
    const worker: ImageWorkerLike = {
      onmessage: null,
      onerror: null,
      terminate() {},
      postMessage(request: EncodeRequest) {
        void encodePicture(request, services(o, drawn)).then((data) => worker.onmessage?.({ data }));
      },
    };
    return worker;
  };
}

const file = (type: string, size = 1000) => new Blob([new Uint8Array(size)], { type });

describe("image preparation", () => {
  it("stores a 4000 × 3000 JPEG as a 2400 × 1800 WebP", async () => {
    const drawn: { width: number; height: number }[] = [];
    const out = await prepareImage(file("image/jpeg", 500000), { startWorker: workerWith({ width: 4000, height: 3000, webp: true }, drawn) });
    expect(drawn).toEqual([{ width: 2400, height: 1800 }]);
    expect(out.type).toBe("image/webp");
  });

  it("keeps GIFs and pictures whose re-encoding is larger unchanged", async () => {
    const gif = file("image/gif");
    expect(await prepareImage(gif, { startWorker: () => { throw new Error("no worker for GIFs"); } })).toBe(gif);
    const png = file("image/png", 10);
    expect(await prepareImage(png, { startWorker: workerWith({ width: 4, height: 4, webp: true, density: 5 }) })).toBe(png);
  });

  it("falls back to PNG for transparent pictures and JPEG otherwise when WebP cannot be made", async () => {
    const big = { width: 3000, height: 100, density: 0.001 };
    const transparent = await prepareImage(file("image/png", 100000), { startWorker: workerWith({ ...big, alpha: true }) });
    const opaque = await prepareImage(file("image/png", 100000), { startWorker: workerWith(big) });
    const fromJpeg = await prepareImage(file("image/jpeg", 100000), { startWorker: workerWith({ ...big, alpha: true }) });
    expect([transparent.type, opaque.type, fromJpeg.type]).toEqual(["image/png", "image/jpeg", "image/jpeg"]);
  });

  it.each([
    ["another type", file("image/svg+xml"), {}, UNSUPPORTED_IMAGE],
    ["a file over the limit", file("image/png", 2 * 1048576 + 1), { limit: 2 * 1048576 }, "That image is too large (2.0 MB). The limit is 2 MB."],
    ["an undecodable picture", file("image/png"), { startWorker: workerWith({ width: 1, height: 1, undecodable: true }) }, UNREADABLE_IMAGE],
    [
      "a crashed worker",
      file("image/webp"),
      {
        startWorker: (): ImageWorkerLike => {
          const w: ImageWorkerLike = { onmessage: null, onerror: null, terminate() {}, postMessage: () => queueMicrotask(() => w.onerror?.({})) };
          return w;
        },
      },
      UNREADABLE_IMAGE,
    ],
  ])("refuses %s", async (_name, input, options, message) => {
    await expect(prepareImage(input, options)).rejects.toThrow(message);
  });
});
