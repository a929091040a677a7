// Scaling and re-encoding one picture off the page's thread: decode it, fit
// its longer side into `maxSide`, draw it on an off-screen canvas and encode
// WebP, or PNG/JPEG where the platform cannot produce WebP.

export interface EncodeRequest {
  id: number;
  file: Blob;
  maxSide: number;
  quality: number;
}

export type EncodeAnswer = { id: number; blob: Blob; scaled: boolean } | { id: number; error: string };

interface Picture {
  width: number;
  height: number;
  close?(): void;
}

interface Canvas2d {
  drawImage(image: never, dx: number, dy: number, dw: number, dh: number): void;
  getImageData(sx: number, sy: number, sw: number, sh: number): { data: ArrayLike<number> };
}

interface Canvas {
  getContext(kind: "2d"): Canvas2d | null;
  convertToBlob(options: { type: string; quality?: number }): Promise<Blob>;
}

/** The platform services the encoder uses (tests replace them). */
export interface EncodeServices {
  decode(file: Blob): Promise<Picture>;
  canvas(width: number, height: number): Canvas;
}

export const platformServices = (): EncodeServices => ({
  decode: (file) => createImageBitmap(file),
  canvas: (width, height) => new OffscreenCanvas(width, height) as unknown as Canvas,
});

/** The drawn size: factor min(1, maxSide / longer side), each side rounded and at least 1. */
export function fittedSize(width: number, height: number, maxSide: number): { width: number; height: number; scaled: boolean } {
  const factor = Math.min(1, maxSide / Math.max(width, height));
  return {
    width: Math.max(1, Math.round(width * factor)),
    height: Math.max(1, Math.round(height * factor)),
    scaled: factor < 1,
  };
}

function hasTransparency(ctx: Canvas2d, width: number, height: number): boolean {
  const data = ctx.getImageData(0, 0, width, height).data;
  for (let i = 3; i < data.length; i += 4) if (data[i] !== 255) return true;
  return false;
}

export async function encodePicture(request: EncodeRequest, services: EncodeServices = platformServices()): Promise<EncodeAnswer> {
  const { id, file, maxSide, quality } = request;
  try {
    const picture = await services.decode(file);
    const size = fittedSize(picture.width, picture.height, maxSide);
    const canvas = services.canvas(size.width, size.height);
    const ctx = canvas.getContext("2d");
    if (!ctx) throw new Error("no drawing context");
    ctx.drawImage(picture as never, 0, 0, size.width, size.height);
    picture.close?.();
    let blob = await canvas.convertToBlob({ type: "image/webp", quality });
    if (blob.type !== "image/webp") {
      const png = file.type !== "image/jpeg" && hasTransparency(ctx, size.width, size.height);
      blob = png ? await canvas.convertToBlob({ type: "image/png" }) : await canvas.convertToBlob({ type: "image/jpeg", quality });
    }
    return { id, blob, scaled: size.scaled };
  } catch (error) {
    return { id, error: error instanceof Error ? error.message : String(error) };
  }
}
