import { useRef, useState } from "react";
import { ImageUp, Loader2 } from "lucide-react";
import { cn } from "../cn";
import { Button } from "../button";

export type IconUpload = (file: File, onProgress: (fraction: number) => void) => Promise<string>;

interface Props {
  /** Stores the picture and resolves with its hash. */
  upload: IconUpload;
  onPick(value: string): void;
}

function firstImage(files: Iterable<File> | null | undefined): File | null {
  for (const file of files ?? []) if (file.type.startsWith("image/")) return file;
  return null;
}

export function UploadTab({ upload, onPick }: Props) {
  const [progress, setProgress] = useState<number | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [over, setOver] = useState(false);
  const input = useRef<HTMLInputElement>(null);

  const run = async (file: File | null) => {
    if (!file || progress !== null) return;
    setError(null);
    setProgress(0);
    try {
      const hash = await upload(file, (fraction) => setProgress(Math.max(0, Math.min(1, fraction))));
      onPick(`blob:${hash}`);
    } catch (e) {
      setError(e instanceof Error && e.message ? e.message : "The image could not be added.");
    } finally {
      setProgress(null);
    }
  };

  return (
    <div
      className="flex min-h-0 flex-1 flex-col"
      onPaste={(e) => {
        const file = firstImage(Array.from(e.clipboardData?.files ?? []));
        if (file) {
          e.preventDefault();
          void run(file);
        }
      }}
    >
      <div
        data-testid="icon-drop-zone"
        onDragOver={(e) => {
          e.preventDefault();
          setOver(true);
        }}
        onDragLeave={() => setOver(false)}
        onDrop={(e) => {
          e.preventDefault();
          setOver(false);
          void run(firstImage(Array.from(e.dataTransfer?.files ?? [])));
        }}
        className={cn(
          "flex flex-1 flex-col items-center justify-center gap-3 rounded-lg border border-dashed border-input p-6 text-center",
          over && "border-ring bg-selection/40",
        )}
      >
        {progress !== null ? (
          <>
            <Loader2 className="size-5 animate-spin text-muted-foreground" />
            <div role="progressbar" aria-valuemin={0} aria-valuemax={100} aria-valuenow={Math.round(progress * 100)} className="h-1.5 w-40 overflow-hidden rounded-full bg-muted">
              <div className="h-full bg-primary transition-[width]" style={{ width: `${Math.round(progress * 100)}%` }} />
            </div>
          </>
        ) : (
          <>
            <ImageUp className="size-6 text-muted-foreground" />
            <p className="text-sm text-muted-foreground">Drop an image here or paste one</p>
            <Button size="sm" variant="secondary" onClick={() => input.current?.click()}>
              Choose an image
            </Button>
          </>
        )}
        {error ? <p className="text-sm text-destructive">{error}</p> : null}
        <input
          ref={input}
          type="file"
          accept="image/*"
          hidden
          onChange={(e) => {
            void run(firstImage(Array.from(e.target.files ?? [])));
            e.target.value = "";
          }}
        />
      </div>
    </div>
  );
}
