// Byte helpers shared by both sides of the harness.

const encoder = new TextEncoder();
const decoder = new TextDecoder("utf-8", { fatal: true });

export const utf8 = (text) => encoder.encode(text);
export const fromUtf8 = (bytes) => decoder.decode(bytes);

export const toB64 = (bytes) => Buffer.from(bytes).toString("base64");

// Node's own decoder accepts sloppy input; the engine promises canonical
// padded base64, so anything else it writes is a fault worth reporting.
export function fromB64(text) {
  if (typeof text !== "string" || !/^[A-Za-z0-9+/]*={0,2}$/.test(text) || text.length % 4 !== 0) {
    throw new Error(`not canonical base64: ${JSON.stringify(text)}`);
  }
  const bytes = new Uint8Array(Buffer.from(text, "base64"));
  if (toB64(bytes) !== text) throw new Error(`not canonical base64: ${JSON.stringify(text)}`);
  return bytes;
}

export function concat(...parts) {
  const out = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const p of parts) {
    out.set(p, at);
    at += p.length;
  }
  return out;
}

export const equalBytes = (a, b) => a.length === b.length && a.every((x, i) => x === b[i]);
