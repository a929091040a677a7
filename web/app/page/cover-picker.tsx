// Picking a page cover: the gallery, an uploaded picture or an image link.
import { useEffect, useRef, useState } from "react";
import { ImageUp } from "lucide-react";
import type { Cover } from "@/content/index-doc";
import { Button } from "@/app/kit/button";
import { Input } from "@/app/kit/input";
import { Tabs, TabsContent, TabsList, TabsTrigger } from "@/app/kit/tabs";
import { BLOB_LIMIT_BYTES } from "@/store/store-api";
import { GALLERY_COVERS, coverLinkError, newCover } from "@/app/page/covers";
import { IMAGE_TYPES, storePicture, useStoreFiles } from "@/app/page/blob-image";
import { uploadProblem } from "@/app/page/page-files";

/** Covers are stored at most this wide on their longer side. */
const COVER_MAX_SIDE = 2400;

/** The first image among the files, else the first file. */
function pickFile(files: ArrayLike<File> | null | undefined): File | null {
  const list = Array.from(files ?? []);
  return list.find((f) => f.type.startsWith("image/")) ?? list[0] ?? null;
}

function UploadTab({ onPick }: { onPick(cover: Cover): void }) {
  const files = useStoreFiles();
  const [status, setStatus] = useState<"idle" | "preparing" | "saving">("idle");
  const [error, setError] = useState<string | null>(null);
  const input = useRef<HTMLInputElement>(null);
  const busy = useRef(false);

  const run = async (file: File | null) => {
    if (!file || busy.current) return;
    busy.current = true;
    setError(null);
    setStatus("preparing");
    try {
      if (!IMAGE_TYPES.includes(file.type)) throw new Error("Choose a JPEG, PNG, WebP, GIF or AVIF image.");
      const problem = uploadProblem(file);
      if (problem) throw new Error(problem);
      setStatus("saving");
      const hash = await storePicture(files, file, COVER_MAX_SIDE);
      onPick(newCover("blob", `blob:${hash}`));
    } catch (err) {
      setError(err instanceof Error && err.message ? err.message : "Could not save that image. Try again.");
    } finally {
      busy.current = false;
      setStatus("idle");
    }
  };

  // While this tab is open, a pasted image becomes the cover.
  const runRef = useRef(run);
  runRef.current = run;
  useEffect(() => {
    const onPaste = (e: ClipboardEvent) => {
      const file = pickFile(e.clipboardData?.files);
      if (!file) return;
      e.preventDefault();
      void runRef.current(file);
    };
    window.addEventListener("paste", onPaste);
    return () => window.removeEventListener("paste", onPaste);
  }, []);

  return (
    <div className="flex flex-col gap-2">
      <div
        className="flex flex-col items-center gap-2 rounded-lg border border-dashed border-border p-4 text-center text-sm"
        onDragOver={(e) => e.preventDefault()}
        onDrop={(e) => {
          e.preventDefault();
          void run(pickFile(e.dataTransfer.files));
        }}
        data-testid="cover-drop"
      >
        <ImageUp className="size-5 text-muted-foreground" />
        <span>Drop an image here, or paste one</span>
        <Button size="sm" variant="secondary" onClick={() => input.current?.click()} disabled={status !== "idle"}>
          Choose an image
        </Button>
        <input
          ref={input}
          type="file"
          accept={IMAGE_TYPES.join(",")}
          hidden
          onChange={(e) => {
            void run(pickFile(e.target.files));
            e.target.value = "";
          }}
        />
        {status === "preparing" ? <span className="text-muted-foreground">Preparing image</span> : null}
        {status === "saving" ? <span className="text-muted-foreground">Saving</span> : null}
      </div>
      <p className="text-xs text-muted-foreground">{`JPEG, PNG, WebP, GIF or AVIF, up to ${BLOB_LIMIT_BYTES / 1048576} MB.`}</p>
      {error ? (
        <p role="alert" className="text-xs text-destructive">
          {error}
        </p>
      ) : null}
    </div>
  );
}

function LinkTab({ onPick }: { onPick(cover: Cover): void }) {
  const [text, setText] = useState("");
  const [error, setError] = useState<string | null>(null);
  const save = () => {
    const problem = coverLinkError(text);
    if (problem) return setError(problem);
    onPick(newCover("url", new URL(text.trim()).href));
  };
  return (
    <form
      className="flex flex-col gap-2"
      onSubmit={(e) => {
        e.preventDefault();
        save();
      }}
    >
      <div className="flex gap-2">
        <Input
          aria-label="Image link"
          placeholder="https://example.com/photo.jpg"
          value={text}
          onChange={(e) => {
            setText(e.target.value);
            setError(null);
          }}
        />
        <Button type="submit" size="md">
          Save
        </Button>
      </div>
      {error ? (
        <p role="alert" className="text-xs text-destructive">
          {error}
        </p>
      ) : null}
      <p className="text-xs text-muted-foreground">The image loads straight from that address.</p>
    </form>
  );
}

export function CoverPicker({ onPick }: { onPick(cover: Cover): void }) {
  const [tab, setTab] = useState("gallery");
  return (
    <Tabs value={tab} onValueChange={setTab} className="w-[352px] max-w-full">
      <TabsList>
        <TabsTrigger value="gallery">Gallery</TabsTrigger>
        <TabsTrigger value="upload">Upload</TabsTrigger>
        <TabsTrigger value="link">Link</TabsTrigger>
      </TabsList>
      <TabsContent value="gallery" className="pt-3">
        <div className="grid grid-cols-4 gap-2">
          {GALLERY_COVERS.map((c) => (
            <button
              key={c.id}
              type="button"
              aria-label={`${c.label} cover`}
              title={c.label}
              onClick={() => onPick(newCover("gallery", c.id))}
              className="h-12 rounded-md border border-border hover:ring-2 hover:ring-ring"
              style={{ background: c.fill }}
            />
          ))}
        </div>
      </TabsContent>
      <TabsContent value="upload" className="pt-3">
        {tab === "upload" ? <UploadTab onPick={onPick} /> : null}
      </TabsContent>
      <TabsContent value="link" className="pt-3">
        <LinkTab onPick={onPick} />
      </TabsContent>
    </Tabs>
  );
}
