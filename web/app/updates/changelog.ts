// The built-in release notes, newest first, and which of them to show after an update.

export interface ChangelogEntry {
  id: string;
  date: string;
  title: string;
  version?: string;
  items: string[];
}

export const CHANGELOG_SEEN_KEY = "norvane:changelog-seen";
export const WHATS_NEW_LIMIT = 10;

export const CHANGELOG: readonly ChangelogEntry[] = [
  {
    id: "2026-12-16-columns",
    date: "2026-12-16",
    version: "0.13.0",
    title: "Columns, AI chats on all your devices, and a review banner for AI pages",
    items: [
      "**Columns**: drag a block beside another to lay a page out in two or three columns.",
      "Resize columns by dragging the gap between them; a column that is emptied goes away by itself.",
      "**AI chats follow you**: with a Norvane server, your chats continue on your other devices.",
      "Only you see your chats; turn chat sync off in Settings → AI at any time.",
      "**Review banner**: pages an AI wrote show a banner to mark them reviewed or undo the agent's changes.",
      "The banner can be turned off in Settings → AI.",
      "Search finds text inside canvas notes and shapes.",
      "Database boards keep their scroll position when you come back.",
      "Opening a large page starts faster, and typing on long pages is smoother.",
      "Fixes for pasting tables from spreadsheets and for dates in other time zones.",
    ],
  },
  {
    id: "2026-12-14-folders",
    date: "2026-12-14",
    version: "0.12.0",
    title: "Folders you can browse, folder colors and Linux file drops",
    items: [
      "**Folder pages**: open a folder to see its pages and sub-folders as a list.",
      "Give folder icons a color from the icon picker.",
      "Drop files from your file manager onto a page on Linux.",
      "The sidebar remembers which folders you opened.",
      "Fixes for renaming pages with emoji in their titles.",
    ],
  },
  {
    id: "2026-12-12-canvas-video-audio",
    date: "2026-12-12",
    version: "0.11.0",
    title: "Video and audio on the canvas, and pinned tab shortcuts",
    items: [
      "**Video and audio** files play right on the canvas.",
      "Drop a video or audio file onto a canvas to add it.",
      "**Pinned tab shortcuts**: Ctrl+1 to Ctrl+9 open your pinned pages.",
      "Turn the pinned tab shortcuts off in Settings → Shortcuts.",
      "Connectors route around shapes in their way.",
      "Frames on the canvas can be renamed by double-clicking their title.",
      "Zoom to fit with Shift+1.",
      "Images on the canvas keep their aspect ratio while resizing.",
      "Undo works across canvas and page edits in the same window.",
      "The canvas toolbar fits narrow windows.",
      "Fixes for selecting text in canvas notes.",
    ],
  },
  {
    id: "2026-12-11-pins-and-whats-new",
    date: "2026-12-11",
    version: "0.10.0",
    title: "Pins, What’s new and a few smoother corners",
    items: [
      "**Pins**: pin the pages you use most to the bar above your page.",
      "**What's new**: after an update, this list shows what changed.",
      "Find it again any time in Settings → About.",
      "Page titles wrap instead of being cut off.",
      "Smoother scrolling in long sidebars.",
      "Older notes are in the [online changelog](https://norvane.app/changelog).",
    ],
  },
];

/** The entries that are new since the entry the user last saw. */
export function entriesToShow(seen: string, list: readonly ChangelogEntry[] = CHANGELOG): ChangelogEntry[] {
  if (list.length === 0) return [];
  const at = list.findIndex((e) => e.id === seen);
  if (at >= 0) return list.slice(0, Math.min(at, WHATS_NEW_LIMIT));
  const date = /^(\d{4}-\d{2}-\d{2})-/.exec(seen)?.[1];
  if (date && date >= list[0].date) return [];
  return list.slice(0, WHATS_NEW_LIMIT);
}

export type MarkupPart = { kind: "text"; text: string } | { kind: "bold"; text: string } | { kind: "link"; text: string; href: string };

const PATTERN = /\*\*([^*]+)\*\*|\[([^[\]]+)\]\(([^)\s]*)\)/g;

/** Reads an item's markup: bold runs and safe https links; anything else stays plain text. */
export function parseMarkup(text: string): MarkupPart[] {
  const out: MarkupPart[] = [];
  let at = 0;
  const push = (t: string) => {
    if (!t) return;
    const last = out[out.length - 1];
    if (last?.kind === "text") last.text += t;
    else out.push({ kind: "text", text: t });
  };
  for (const m of text.matchAll(PATTERN)) {
    const start = m.index ?? 0;
    push(text.slice(at, start));
    if (m[1] !== undefined) out.push({ kind: "bold", text: m[1] });
    else if (m[3].startsWith("https://")) out.push({ kind: "link", text: m[2], href: m[3] });
    else push(m[0]);
    at = start + m[0].length;
  }
  push(text.slice(at));
  return out;
}
