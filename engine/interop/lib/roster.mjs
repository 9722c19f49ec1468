// Rosters exactly as the engine writes them: entries {"identity","signature_key"}
// (both base64), sorted by their compact JSON text compared bytewise.
import { toB64, utf8 } from "./bytes.mjs";

export function entry(identityBytes, signatureKeyBytes) {
  return { identity: toB64(identityBytes), signature_key: toB64(signatureKeyBytes) };
}

export const entryOf = (identityText, signatureKeyB64) => ({
  identity: toB64(utf8(identityText)),
  signature_key: signatureKeyB64,
});

// Keys are written in byte order already, and base64 is ASCII, so comparing
// JS strings here is comparing bytes.
const sortKey = (e) => JSON.stringify({ identity: e.identity, signature_key: e.signature_key });

export function sortRoster(entries) {
  return [...entries].sort((a, b) => {
    const ka = sortKey(a);
    const kb = sortKey(b);
    return ka < kb ? -1 : ka > kb ? 1 : 0;
  });
}

export const sameEntry = (a, b) => a.identity === b.identity && a.signature_key === b.signature_key;
