// The canvas element model: kinds, fields and their allowed values.

export const ELEMENT_TYPES = ["note", "text", "shape", "connector", "frame", "pen", "image", "video", "audio"] as const;
export type ElementType = (typeof ELEMENT_TYPES)[number];

export const PALETTE = ["default", "gray", "brown", "orange", "yellow", "green", "blue", "purple", "pink", "red"] as const;
export type PaletteColor = (typeof PALETTE)[number];

export const SIZE_WORDS = ["s", "m", "l", "xl"] as const;
export type SizeWord = (typeof SIZE_WORDS)[number];

/** Font size in canvas units of text elements. */
export const TEXT_SIZES: Readonly<Record<SizeWord, number>> = { s: 14, m: 18, l: 28, xl: 44 };
/** Font size in canvas units of shape and connector labels. */
export const LABEL_SIZES: Readonly<Record<SizeWord, number>> = { s: 12, m: 15, l: 20, xl: 28 };

export const SHAPE_KINDS = ["rect", "rounded", "ellipse", "diamond", "triangle"] as const;
export type ShapeKind = (typeof SHAPE_KINDS)[number];

export const STROKE_WIDTHS = [1, 2, 4] as const;
export type StrokeWidth = (typeof STROKE_WIDTHS)[number];
export const STROKE_STYLES = ["solid", "dashed", "dotted"] as const;
export type StrokeStyle = (typeof STROKE_STYLES)[number];

export const CONNECTOR_MODES = ["straight", "elbow", "curve"] as const;
export type ConnectorMode = (typeof CONNECTOR_MODES)[number];
export const ARROW_KINDS = ["none", "arrow", "triangle", "dot"] as const;
export type ArrowKind = (typeof ARROW_KINDS)[number];

export const SIDES = ["top", "right", "bottom", "left"] as const;
export type Side = (typeof SIDES)[number];

export const TEXT_ALIGNS = ["left", "center", "right"] as const;
export type CanvasTextAlign = (typeof TEXT_ALIGNS)[number];

export const PEN_SIZES = [2, 4, 8, 16] as const;
export type PenSize = (typeof PEN_SIZES)[number];

export const MEDIA_TYPES = ["audio/mpeg", "audio/mp4", "audio/wav", "audio/ogg", "audio/flac", "video/mp4", "video/webm"] as const;

/** A blob reference of a media file: "blob:", optionally "e" before it, and a 64-digit hash. */
export const MEDIA_BLOB_REF = /^e?blob:[0-9a-f]{64}$/;

/** The fields written as shared text, so concurrent typing merges. */
export const TEXT_FIELDS: ReadonlySet<string> = new Set(["text", "label", "title"]);

/** The shared map holding one entry per element. */
export const SURFACE = "surface";
/** Prefix of the fragment holding a note's blocks. */
export const NOTE_FIELD_PREFIX = "note:";
/** The note showing the page body. */
export const PAGE_NOTE_ID = "page";
/** The page body's fragment, shown by the page note. */
export const PAGE_NOTE_FIELD = "content";
/** Height of a frame's title bar above its box. */
export const FRAME_TITLE_HEIGHT = 28;
/** Widest part of the title bar that hits and selects. */
export const FRAME_TITLE_HIT_WIDTH = 240;
/** Fixed height of an audio element. */
export const AUDIO_HEIGHT = 72;

export interface Point {
  x: number;
  y: number;
}

export interface Rect {
  x: number;
  y: number;
  w: number;
  h: number;
}

/** Rendered sizes measured by the view: id to height; "w:" plus id to the width of a text that does not wrap. */
export type MeasuredSizes = ReadonlyMap<string, number>;
export const NO_MEASURES: MeasuredSizes = new Map();

export interface AttachedEnd {
  id: string;
  side?: Side;
}
export interface FreeEnd {
  x: number;
  y: number;
}
export type ConnectorEnd = AttachedEnd | FreeEnd;

export function isAttached(end: ConnectorEnd): end is AttachedEnd {
  return "id" in end;
}

/** A horizontal segment at y = at ("h") or a vertical one at x = at ("v"). */
export interface Lane {
  d: "h" | "v";
  at: number;
}

export interface ManualRoute {
  lanes: Lane[];
  from?: Side;
  to?: Side;
}

export const MAX_LANES = 64;

interface Common {
  id: string;
  x: number;
  y: number;
  w: number;
  h: number;
  z: string;
  createdAt: number;
  createdBy: string;
  updatedAt: number;
}

export interface NoteElement extends Common {
  type: "note";
  field: string;
  color: PaletteColor;
  showInPage: boolean;
  pageOrder?: string;
}

export interface TextElement extends Common {
  type: "text";
  text: string;
  size: SizeWord;
  color: PaletteColor;
  align: CanvasTextAlign;
  bold: boolean;
  wrap: boolean;
}

export interface ShapeElement extends Common {
  type: "shape";
  shape: ShapeKind;
  fill: "none" | PaletteColor;
  stroke: PaletteColor;
  strokeWidth: StrokeWidth;
  strokeStyle: StrokeStyle;
  label: string;
  labelSize: SizeWord;
}

export interface ConnectorElement extends Common {
  type: "connector";
  from: ConnectorEnd;
  to: ConnectorEnd;
  mode: ConnectorMode;
  startArrow: ArrowKind;
  endArrow: ArrowKind;
  stroke: PaletteColor;
  strokeWidth: StrokeWidth;
  strokeStyle: StrokeStyle;
  label: string;
  labelSize: SizeWord;
  labelPos: number;
  route?: ManualRoute;
}

export interface FrameElement extends Common {
  type: "frame";
  title: string;
  color: PaletteColor;
}

export interface PenElement extends Common {
  type: "pen";
  points: number[];
  color: PaletteColor;
  size: PenSize;
  highlighter: boolean;
}

export interface ImageElement extends Common {
  type: "image";
  src: string;
  alt: string;
  naturalW: number;
  naturalH: number;
}

export interface VideoElement extends Common {
  type: "video";
  src: string;
  name: string;
  mime: string;
  duration?: number;
  naturalW: number;
  naturalH: number;
  poster?: string;
}

export interface AudioElement extends Common {
  type: "audio";
  src: string;
  name: string;
  mime: string;
  duration?: number;
}

export type CanvasElement =
  | NoteElement
  | TextElement
  | ShapeElement
  | ConnectorElement
  | FrameElement
  | PenElement
  | ImageElement
  | VideoElement
  | AudioElement;

export type ElementOf<T extends ElementType> = Extract<CanvasElement, { type: T }>;

/** Error for canvas input that would make an invalid element. */
export class CanvasElementError extends Error {
  constructor(message: string) {
    super(message);
    this.name = "CanvasElementError";
  }
}
