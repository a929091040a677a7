// Sealed document entry: u8 version, u8 kind, u32 epoch, nonce, ciphertext.
import { buildAad } from "@/e2ee/aad";
import { concatBytes, readU32, u32, type Bytes } from "@/e2ee/bytes";
import { checkEpoch, checkId } from "@/e2ee/checks";
import { TYPE_LABEL, VERSION } from "@/e2ee/constants";
import { badFormat, badInput } from "@/e2ee/errors";
import { aesOpenRecord, aesSealRecord } from "@/e2ee/primitives";
import { checkLayout, type Layout } from "@/e2ee/record-layout";

export type EntryKind = "delta" | "snapshot";
export type SealedDocKind = "epage" | "edb";

const KIND_BYTE: Record<EntryKind, number> = { delta: 0, snapshot: 1 };
const KIND_OF_BYTE: readonly EntryKind[] = ["delta", "snapshot"];

const LAYOUT: Layout = {
  version: VERSION.entry,
  header: 6,
  versionMessage: "Unknown entry version",
  sizeMessage: "Entry too short",
};

export interface EntryContext {
  docKind: SealedDocKind;
  docId: string;
}

export interface EntryHeader {
  kind: EntryKind;
  epoch: number;
}

function aad(kindByte: number, epoch: number, { docKind, docId }: EntryContext): Bytes {
  if (docKind !== "epage" && docKind !== "edb") throw badInput("Invalid document kind");
  checkId(docId, "document id");
  return buildAad(TYPE_LABEL.entry, [VERSION.entry, kindByte, docKind, docId, epoch]);
}

export async function sealEntry(
  args: EntryContext & { key: CryptoKey; epoch: number; kind: EntryKind; plaintext: Uint8Array },
): Promise<Bytes> {
  checkEpoch(args.epoch);
  const kindByte = KIND_BYTE[args.kind];
  if (kindByte === undefined) throw badInput("Invalid entry kind");
  const ad = aad(kindByte, args.epoch, args);
  const header = concatBytes(Uint8Array.of(VERSION.entry, kindByte), u32(args.epoch));
  return aesSealRecord(args.key, header, args.plaintext, ad);
}

/** Reads the kind and epoch without decrypting. */
export function readEntryHeader(record: Uint8Array): EntryHeader {
  checkLayout(record, LAYOUT);
  const kind = KIND_OF_BYTE[record[1]];
  if (kind === undefined) throw badFormat("Unknown entry kind");
  const epoch = readU32(record, 2);
  if (epoch === 0) throw badFormat("Invalid entry epoch");
  return { kind, epoch };
}

export async function openEntry(
  args: EntryContext & { key: CryptoKey; record: Uint8Array },
): Promise<EntryHeader & { plaintext: Bytes }> {
  const header = readEntryHeader(args.record);
  const ad = aad(KIND_BYTE[header.kind], header.epoch, args);
  const plaintext = await aesOpenRecord(args.key, args.record, LAYOUT.header, ad);
  return { ...header, plaintext };
}
