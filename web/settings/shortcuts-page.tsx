// Settings → Shortcuts: the application's shortcuts with their recorder, and
// the editor's keys, which are fixed.
import { useEffect, useRef, useState } from "react";
import { Button } from "@/app/kit/button";
import { cn } from "@/app/kit/cn";
import { Kbd } from "@/app/kit/kbd";
import { useObservable } from "@/app/kit/observable";
import { chordKeys, EDITOR_KEYS, getShortcuts, SHORTCUTS, type ResolvedShortcut, type ShortcutId } from "@/app/shortcuts";
import { SettingsNote, SettingsRow, SettingsSection } from "@/settings/layout";
import { editorKeyCaps, recordKey } from "@/settings/shortcut-recorder";

function Keys({ keys, className }: { keys: readonly string[]; className?: string }) {
  return (
    <span className={cn("flex gap-0.5", className)}>
      {keys.map((k, i) => (
        <Kbd key={i}>{k}</Kbd>
      ))}
    </span>
  );
}

function problemText(row: ResolvedShortcut, label: (id: ShortcutId) => string): string | null {
  if (!row.problem) return null;
  const who = row.problem.kind === "reserved" ? row.problem.reservation.phrase : label(row.problem.with);
  return `Now used by ${who}. Pick another key.`;
}

function storedKeys(row: ResolvedShortcut, isMac: boolean): string[] | null {
  if (!row.stored) return null;
  return chordKeys(row.stored, isMac, row.id === "pin-tabs" ? "1–9" : undefined);
}

interface RowProps {
  row: ResolvedShortcut;
  recording: boolean;
  onRecord(id: ShortcutId | null): void;
  announce(text: string): void;
}

/** The focused button that captures keys; application shortcuts are suspended while it is shown. */
function Recorder({ row, onDone, onMessage }: { row: ResolvedShortcut; onDone(): void; onMessage(text: string): void }) {
  const shortcuts = getShortcuts();
  const ref = useRef<HTMLButtonElement>(null);
  useEffect(() => {
    ref.current?.focus();
    shortcuts.recording.set(true);
    return () => shortcuts.recording.set(false);
  }, [shortcuts]);
  return (
    <>
      <Button
        ref={ref}
        variant="secondary"
        data-testid="shortcut-recorder"
        className="ring-2 ring-ring"
        onBlur={onDone}
        onKeyDown={(e) => {
          const step = recordKey(e.nativeEvent, row.id, shortcuts.table.get(), shortcuts.platform);
          if (step.kind === "pass") return;
          e.preventDefault();
          e.stopPropagation();
          if (step.kind === "ignore") return;
          if (step.kind === "stay") return onMessage(step.message);
          if (step.set) shortcuts.setShortcut(row.id, step.set.chord);
          onMessage(step.message);
          onDone();
        }}
      >
        {`Press keys for ${row.label}`}
      </Button>
    </>
  );
}

function ShortcutRow({ row, recording, onRecord, announce }: RowProps) {
  const shortcuts = getShortcuts();
  const isMac = shortcuts.platform.isMac;
  const [recorderMessage, setRecorderMessage] = useState<string | null>(null);
  const label = (id: ShortcutId) => shortcuts.table.get()[id].label;
  const keys = storedKeys(row, isMac);
  const problem = problemText(row, label);
  const description = (recording ? recorderMessage : null) ?? problem ?? (row.stored && !row.stored.mod ? "Doesn't work while typing." : undefined);
  return (
    <SettingsRow label={row.label} description={description ?? undefined} id={`shortcut-${row.id}`}>
      {recording ? (
        <Recorder
          row={row}
          onMessage={(text) => {
            setRecorderMessage(text);
            announce(text);
          }}
          onDone={() => {
            setRecorderMessage(null);
            onRecord(null);
          }}
        />
      ) : (
        <>
          {keys ? <Keys keys={keys} className={cn(problem && "line-through opacity-60")} /> : <span className="text-sm text-muted-foreground">Off</span>}
          <Button variant="secondary" size="sm" onClick={() => onRecord(row.id)}>
            Change
          </Button>
          {row.changed ? (
            <Button
              variant="ghost"
              size="sm"
              onClick={() => {
                shortcuts.resetShortcut(row.id);
                announce(`${row.label}: reset.`);
              }}
            >
              Reset
            </Button>
          ) : null}
        </>
      )}
    </SettingsRow>
  );
}

function FixedRow({ row }: { row: ResolvedShortcut }) {
  const shortcuts = getShortcuts();
  const keys = chordKeys(row.default, shortcuts.platform.isMac, "1–9");
  const on = row.stored !== null;
  const problem = problemText(row, (id) => shortcuts.table.get()[id].label);
  return (
    <SettingsRow label={row.label} description={problem ?? undefined} id={`shortcut-${row.id}`}>
      <Keys keys={keys} className={cn((!on || problem) && "opacity-50")} />
      <button
        type="button"
        role="switch"
        aria-checked={on}
        aria-label={`${row.label}: on or off`}
        onClick={() => (on ? shortcuts.setShortcut(row.id, null) : shortcuts.resetShortcut(row.id))}
        className={cn(
          "relative h-5 w-9 shrink-0 rounded-full transition-colors outline-none focus-visible:ring-2 focus-visible:ring-ring",
          on ? "bg-primary" : "bg-active",
        )}
      >
        <span className={cn("absolute top-0.5 left-0.5 size-4 rounded-full bg-white shadow transition-transform", on && "translate-x-4")} />
      </button>
    </SettingsRow>
  );
}

export function ShortcutsPage() {
  const shortcuts = getShortcuts();
  const table = useObservable(shortcuts.table);
  const [recording, setRecording] = useState<ShortcutId | null>(null);
  const [announcement, setAnnouncement] = useState("");
  const anyChanged = SHORTCUTS.some((s) => table[s.id].changed);
  const isMac = shortcuts.platform.isMac;
  return (
    <>
      <SettingsSection title="App shortcuts">
        {SHORTCUTS.map((s) =>
          s.fixed ? (
            <FixedRow key={s.id} row={table[s.id]} />
          ) : (
            <ShortcutRow key={s.id} row={table[s.id]} recording={recording === s.id} onRecord={setRecording} announce={setAnnouncement} />
          ),
        )}
      </SettingsSection>
      <SettingsNote>
        Saved on this device only.{" "}
        {anyChanged ? (
          <Button variant="link" className="text-[13px]" onClick={() => shortcuts.resetAllShortcuts()}>
            Reset all
          </Button>
        ) : null}
      </SettingsNote>
      <div aria-live="polite" className="sr-only" data-testid="shortcut-announcement">
        {announcement}
      </div>
      <SettingsSection title="Editor keys">
        <p className="px-4 py-3 text-[13px] text-muted-foreground">These can't be changed.</p>
        {EDITOR_KEYS.map((entry) => (
          <SettingsRow key={entry.label} label={entry.label}>
            {entry.keys.map((k) => (
              <Keys key={k} keys={editorKeyCaps(k, isMac)} />
            ))}
          </SettingsRow>
        ))}
      </SettingsSection>
    </>
  );
}
