// Roster (who may read an epoch) and admission (one person added to it):
// u8 version, nonce, ciphertext of JSON text, under that epoch's key.
import { buildAad } from "@/e2ee/aad";
import { fromUtf8, utf8, type Bytes } from "@/e2ee/bytes";
import { canonicalPublicKey, canonicalPublicKeyOr, checkEpoch, checkId } from "@/e2ee/checks";
import { MAX_ROSTER, TYPE_LABEL, VERSION } from "@/e2ee/constants";
import { badFormat, badInput } from "@/e2ee/errors";
import { aesOpenRecord, aesSealRecord } from "@/e2ee/primitives";
import { checkLayout, type Layout } from "@/e2ee/record-layout";

export interface RosterEntry {
  userId: string;
  /** Canonical base64 SPKI. */
  publicKey: string;
}

const layout = (version: number): Layout => ({
  version,
  header: 1,
  versionMessage: "Unknown record version",
  sizeMessage: "Invalid record",
});
const ROSTER = layout(VERSION.roster);
const ADMISSION = layout(VERSION.admission);

export interface EpochContext {
  workspaceId: string;
  epoch: number;
  /** The workspace key of that epoch. */
  key: CryptoKey;
}

function normaliseEntry(value: unknown, message: string): RosterEntry {
  if (typeof value !== "object" || value === null || Array.isArray(value)) throw badFormat(message);
  const { userId, publicKey } = value as Record<string, unknown>;
  if (typeof userId !== "string" || userId.length === 0) throw badFormat(message);
  return { userId, publicKey: canonicalPublicKeyOr(publicKey, message) };
}

/** Normalised, sorted by user id, 1 to 1000 entries, no user twice. */
export function normaliseRoster(entries: readonly unknown[]): RosterEntry[] {
  if (!Array.isArray(entries)) throw badInput("Invalid roster size");
  const list = entries.map((e) => normaliseEntry(e, "Invalid roster entry"));
  if (list.length < 1 || list.length > MAX_ROSTER) throw badInput("Invalid roster size");
  list.sort((a, b) => (a.userId < b.userId ? -1 : a.userId > b.userId ? 1 : 0));
  for (let i = 1; i < list.length; i++) {
    if (list[i].userId === list[i - 1].userId) throw badInput("Duplicate roster entry");
  }
  return list;
}

function parseJson(plain: Uint8Array): unknown {
  try {
    return JSON.parse(fromUtf8(plain));
  } catch {
    throw badFormat("Invalid record");
  }
}

const rosterAad = (workspaceId: string, epoch: number): Bytes =>
  buildAad(TYPE_LABEL.roster, [checkId(workspaceId, "workspace id"), checkEpoch(epoch)]);

export async function sealRoster(args: EpochContext & { entries: readonly unknown[] }): Promise<Bytes> {
  const ad = rosterAad(args.workspaceId, args.epoch);
  const entries = normaliseRoster(args.entries);
  return aesSealRecord(args.key, Uint8Array.of(VERSION.roster), utf8(JSON.stringify(entries)), ad);
}

export async function openRoster(args: EpochContext & { record: Uint8Array }): Promise<RosterEntry[]> {
  checkLayout(args.record, ROSTER);
  const ad = rosterAad(args.workspaceId, args.epoch);
  const value = parseJson(await aesOpenRecord(args.key, args.record, ROSTER.header, ad));
  if (!Array.isArray(value) || value.length > MAX_ROSTER) throw badFormat("Invalid roster");
  return value.map((e) => normaliseEntry(e, "Invalid roster entry"));
}

const admissionAad = (workspaceId: string, epoch: number, userId: string): Bytes =>
  buildAad(TYPE_LABEL.admission, [
    checkId(workspaceId, "workspace id"),
    checkEpoch(epoch),
    checkId(userId, "user id"),
  ]);

export async function sealAdmission(args: EpochContext & RosterEntry): Promise<Bytes> {
  const ad = admissionAad(args.workspaceId, args.epoch, args.userId);
  const entry: RosterEntry = { userId: args.userId, publicKey: canonicalPublicKey(args.publicKey) };
  return aesSealRecord(args.key, Uint8Array.of(VERSION.admission), utf8(JSON.stringify(entry)), ad);
}

/** Opens the admission of `userId`. */
export async function openAdmission(args: EpochContext & { record: Uint8Array; userId: string }): Promise<RosterEntry> {
  checkLayout(args.record, ADMISSION);
  const ad = admissionAad(args.workspaceId, args.epoch, args.userId);
  const entry = normaliseEntry(
    parseJson(await aesOpenRecord(args.key, args.record, ADMISSION.header, ad)),
    "Invalid record",
  );
  if (entry.userId !== args.userId) throw badFormat("Admission for another person");
  return entry;
}
