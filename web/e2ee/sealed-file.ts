// Sealed file record: u8 version, u32 epoch, nonce, ciphertext.
import { buildAad } from "@/e2ee/aad";
import { concatBytes, readU32, u32, type Bytes } from "@/e2ee/bytes";
import { checkEpoch } from "@/e2ee/checks";
import { TYPE_LABEL, VERSION } from "@/e2ee/constants";
import { badFormat } from "@/e2ee/errors";
import { aesOpenRecord, aesSealRecord } from "@/e2ee/primitives";
import { checkLayout, type Layout } from "@/e2ee/record-layout";

const LAYOUT: Layout = {
  version: VERSION.file,
  header: 5,
  versionMessage: "Unknown file envelope version",
  sizeMessage: "Sealed file too short",
};

const aad = (epoch: number): Bytes => buildAad(TYPE_LABEL.file, [VERSION.file, epoch]);

export async function sealFileRecord(key: CryptoKey, epoch: number, plaintext: Uint8Array): Promise<Bytes> {
  checkEpoch(epoch);
  const header = concatBytes(Uint8Array.of(VERSION.file), u32(epoch));
  return aesSealRecord(key, header, plaintext, aad(epoch));
}

/** The epoch whose key opens the sealed file. */
export function sealedFileEpoch(record: Uint8Array): number {
  checkLayout(record, LAYOUT);
  const epoch = readU32(record, 1);
  if (epoch === 0) throw badFormat("Invalid file epoch");
  return epoch;
}

export async function openFileRecord(key: CryptoKey, record: Uint8Array): Promise<Bytes> {
  const epoch = sealedFileEpoch(record);
  return aesOpenRecord(key, record, LAYOUT.header, aad(epoch));
}
