// The one-line caption under images and attachments.
import { useEffect, useState } from "react";

export function Caption({ value, editable, label, onCommit, onDone }: {
  value: string;
  editable: boolean;
  label: string;
  onCommit(caption: string): void;
  onDone(): void;
}) {
  const [draft, setDraft] = useState(value);
  useEffect(() => setDraft(value), [value]);
  if (!editable) return value ? <div className="qv-caption">{value}</div> : null;
  return (
    <input
      className="qv-caption"
      data-qv-control=""
      aria-label={label}
      placeholder="Add a caption"
      value={draft}
      onChange={(e) => setDraft(e.target.value)}
      onBlur={() => draft !== value && onCommit(draft)}
      onKeyDown={(e) => {
        if (e.key === "Enter") {
          e.preventDefault();
          if (draft !== value) onCommit(draft);
          onDone();
        } else if (e.key === "Escape") {
          e.preventDefault();
          setDraft(value);
        }
      }}
    />
  );
}
