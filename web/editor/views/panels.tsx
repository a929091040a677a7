// Pieces shared by the panels of empty and broken blocks.
import { useRef } from "react";
import { Button } from "@/app/kit/button";

/** The message of a failure, or the fallback when it has none. */
export function errorText(error: unknown, fallback: string): string {
  return error instanceof Error && error.message ? error.message : fallback;
}

export function BlockError({ message }: { message: string | null }) {
  return message ? (
    <div className="qv-block-error" role="alert">
      {message}
    </div>
  ) : null;
}

/** A button that opens the file chooser and hands over the chosen file. */
export function ChooseFileButton({ label, accept, onFile }: { label: string; accept?: string; onFile(file: File): void }) {
  const input = useRef<HTMLInputElement>(null);
  return (
    <>
      <Button size="sm" variant="secondary" onClick={() => input.current?.click()}>
        {label}
      </Button>
      <input
        ref={input}
        type="file"
        accept={accept}
        className="qv-file-input"
        onChange={(e) => {
          const file = e.target.files?.[0];
          e.target.value = "";
          if (file) onFile(file);
        }}
      />
    </>
  );
}
