// A document's load plan kept beside its snapshot: how the snapshot's pieces
// are made of its bytes, with what each piece changes of the pieces before it
// (see `planLoad`), so a load can hand out the first pieces without reading
// or parsing the whole snapshot. It is derived data: written in the worker's
// quiet time, tied to exactly one snapshot (any write of the snapshot drops
// it), and ignored when it does not match.
import * as decoding from "lib0/decoding";
import * as encoding from "lib0/encoding";
import { pieceFrom, type LoadPlan, type PieceRecipe } from "@/store/update-pieces";

/** The layout of the plan's bytes; a plan of another version is not used. */
export const PLAN_VERSION = 1;
/** The first pieces, handed out ahead of the rest, take up at least this many bytes of the snapshot (or all of it). */
export const HEAD_BYTES = 65536;

export interface StoredPlan {
  recipes: PieceRecipe[];
  hazards: Float64Array;
  groupChildren: number;
  /** Pieces made of the snapshot's first `head` bytes alone. */
  headPieces: number;
  head: number;
}

const LITERAL = 0;
const RUN = 1;

/** The end of the snapshot's bytes that `recipe` reads (0 when none). */
function endOf(recipe: PieceRecipe): number {
  let end = 0;
  for (const seg of recipe) if (!(seg instanceof Uint8Array)) end = Math.max(end, seg[1]);
  return end;
}

/** The stored form of the plan of one snapshot (`planLoad` over it alone, with its recipes). */
export function encodeStoredPlan(plan: LoadPlan): { bytes: Uint8Array; head: number } {
  const recipes = plan.recipes;
  if (!recipes || !plan.hazards || recipes.length !== plan.parts.length) throw new Error("a plan to store needs its recipes and hazards");
  let headPieces = 0;
  let head = 0;
  let bytes = 0;
  while (headPieces < recipes.length && (headPieces === 0 || bytes < HEAD_BYTES)) {
    head = Math.max(head, endOf(recipes[headPieces]));
    bytes += plan.parts[headPieces].length;
    headPieces++;
  }
  // Later pieces made of nothing past `head` join the head.
  while (headPieces < recipes.length && endOf(recipes[headPieces]) <= head) headPieces++;
  const e = encoding.createEncoder();
  encoding.writeVarUint(e, plan.groupChildren);
  encoding.writeVarUint(e, headPieces);
  encoding.writeVarUint(e, recipes.length);
  for (const recipe of recipes) {
    encoding.writeVarUint(e, recipe.length);
    for (const seg of recipe) {
      if (seg instanceof Uint8Array) {
        encoding.writeVarUint(e, LITERAL);
        encoding.writeVarUint8Array(e, seg);
      } else {
        encoding.writeVarUint(e, RUN);
        encoding.writeVarUint(e, seg[0]);
        encoding.writeVarUint(e, seg[1] - seg[0]);
      }
    }
  }
  const hazards = plan.hazards;
  encoding.writeVarUint(e, hazards.length / 4);
  for (const n of hazards) encoding.writeVarUint(e, n);
  return { bytes: encoding.toUint8Array(e), head };
}

/** The plan from its stored bytes; null when they do not read as one made for a snapshot of `size` bytes whose first `head` bytes make the head. */
export function decodeStoredPlan(bytes: Uint8Array, size: number, head: number): StoredPlan | null {
  try {
    const d = decoding.createDecoder(bytes);
    const groupChildren = decoding.readVarUint(d);
    const headPieces = decoding.readVarUint(d);
    const count = decoding.readVarUint(d);
    if (headPieces > count || count > bytes.length) return null;
    const recipes: PieceRecipe[] = [];
    for (let p = 0; p < count; p++) {
      const segs = decoding.readVarUint(d);
      if (segs > bytes.length) return null;
      const recipe: PieceRecipe = [];
      for (let k = 0; k < segs; k++) {
        const tag = decoding.readVarUint(d);
        if (tag === LITERAL) recipe.push(decoding.readVarUint8Array(d));
        else if (tag === RUN) {
          const start = decoding.readVarUint(d);
          const end = start + decoding.readVarUint(d);
          if (end > size || end > (p < headPieces ? head : size)) return null;
          recipe.push([start, end]);
        } else return null;
      }
      recipes.push(recipe);
    }
    const n = decoding.readVarUint(d);
    if (n * 4 > bytes.length) return null;
    const hazards = new Float64Array(n * 4);
    for (let i = 0; i < hazards.length; i++) hazards[i] = decoding.readVarUint(d);
    for (let i = 0; i < hazards.length; i += 4) if (hazards[i] >= count) return null;
    if (d.pos !== bytes.length) return null;
    return { recipes, hazards, groupChildren, headPieces, head };
  } catch {
    return null;
  }
}

/** Pieces `from` to `to` of the plan, made of the snapshot's bytes from `offset` on. */
export function storedPieces(plan: StoredPlan, bytes: Uint8Array, from: number, to: number, offset = 0): Uint8Array[] {
  const out: Uint8Array[] = [];
  for (let p = from; p < to; p++) out.push(pieceFrom(bytes, plan.recipes[p], offset));
  return out;
}

/** Where the bytes that pieces `from` on read begin. */
export function restFrom(plan: StoredPlan, from: number): number {
  let start = Infinity;
  for (let p = from; p < plan.recipes.length; p++) for (const seg of plan.recipes[p]) if (!(seg instanceof Uint8Array)) start = Math.min(start, seg[0]);
  return Number.isFinite(start) ? start : 0;
}
