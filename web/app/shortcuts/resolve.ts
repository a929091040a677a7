// The user's shortcut overrides as stored, and the table they resolve to:
// what each shortcut's keys are, and why one has none.
import { canBind, chordToText, parseChord, sameChord, type Chord } from "./chord";
import { reservationOf, type Reservation } from "./reserved";
import { SHORTCUTS, SHORTCUT_IDS, type ShortcutDef, type ShortcutId, type ShortcutPlatform } from "./table";

export const SHORTCUTS_KEY = "norvane:shortcuts";

/** Shortcut id to its chord, or null for turned off. */
export type Overrides = Partial<Record<ShortcutId, Chord | null>>;

export type ShortcutProblem = { kind: "reserved"; reservation: Reservation } | { kind: "duplicate"; with: ShortcutId };

export interface ResolvedShortcut {
  readonly id: ShortcutId;
  readonly label: string;
  readonly fixed: boolean;
  /** The override, else the default; null when turned off. */
  readonly stored: Chord | null;
  /** The chord that works, or null. */
  readonly effective: Chord | null;
  readonly default: Chord;
  /** An override exists and differs from the default. */
  readonly changed: boolean;
  readonly problem: ShortcutProblem | null;
}

export type ResolvedTable = Readonly<Record<ShortcutId, ResolvedShortcut>>;

/** Reads the stored text; anything unreadable means no overrides, bad entries are skipped. */
export function parseOverrides(text: string | null): Overrides {
  if (!text) return {};
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return {};
  }
  if (!value || typeof value !== "object" || Array.isArray(value)) return {};
  const { v, keys } = value as { v?: unknown; keys?: unknown };
  if (v !== 1 || !keys || typeof keys !== "object" || Array.isArray(keys)) return {};
  const out: Overrides = {};
  for (const [id, raw] of Object.entries(keys as Record<string, unknown>)) {
    if (!SHORTCUT_IDS.has(id)) continue;
    if (raw === null) out[id as ShortcutId] = null;
    else if (typeof raw === "string") {
      const chord = parseChord(raw);
      if (chord && canBind(chord)) out[id as ShortcutId] = chord;
    }
  }
  return out;
}

export function serializeOverrides(overrides: Overrides): string {
  const keys: Record<string, string | null> = {};
  for (const def of SHORTCUTS) {
    const o = overrides[def.id];
    if (o !== undefined) keys[def.id] = o === null ? null : chordToText(o);
  }
  return JSON.stringify({ v: 1, keys });
}

export function defaultChord(def: ShortcutDef, platform: ShortcutPlatform): Chord {
  return parseChord(platform.desktop ? def.desktop : def.web)!;
}

/** The chords a shortcut's chord stands for: the pinned tabs take the digits 1 to 9. */
export function chordsOf(id: ShortcutId, chord: Chord): Chord[] {
  if (id !== "pin-tabs") return [chord];
  return Array.from({ length: 9 }, (_v, i) => ({ ...chord, code: `Digit${i + 1}` }));
}

export function resolveShortcuts(overrides: Overrides, platform: ShortcutPlatform): ResolvedTable {
  const rows = SHORTCUTS.map((def): { -readonly [K in keyof ResolvedShortcut]: ResolvedShortcut[K] } => {
    const dflt = defaultChord(def, platform);
    const override = overrides[def.id];
    let stored: Chord | null = override === undefined ? dflt : override;
    // A fixed shortcut can only be on (its default) or off.
    if (def.fixed && stored && !sameChord(stored, dflt)) stored = dflt;
    const changed = override !== undefined && (stored === null || !sameChord(stored, dflt));
    let problem: ShortcutProblem | null = null;
    if (stored) {
      for (const c of chordsOf(def.id, stored)) {
        const reservation = reservationOf(c, platform, def.id);
        if (reservation) {
          problem = { kind: "reserved", reservation };
          break;
        }
      }
    }
    return { id: def.id, label: def.label, fixed: !!def.fixed, stored, effective: problem ? null : stored, default: dflt, changed, problem };
  });

  // A user's own choice beats a default it collides with.
  const claimed = new Map<string, ShortcutId>();
  for (const row of [...rows.filter((r) => r.changed), ...rows.filter((r) => !r.changed)]) {
    if (!row.effective) continue;
    const chords = chordsOf(row.id, row.effective).map(chordToText);
    const holder = chords.map((t) => claimed.get(t)).find((h) => h !== undefined);
    if (holder) {
      row.effective = null;
      row.problem = { kind: "duplicate", with: holder };
      continue;
    }
    for (const t of chords) claimed.set(t, row.id);
  }
  return Object.freeze(Object.fromEntries(rows.map((r) => [r.id, Object.freeze(r)]))) as ResolvedTable;
}
