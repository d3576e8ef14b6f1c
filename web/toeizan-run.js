// A run in a link: the run's script (the game's format_run) packed into
// bytes, deltas as variable-length integers, and written in base64url for
// the fragment (#run=…), which never reaches the server.
//
// Bytes: the packing's version (1); the game's version, its length and
// UTF-8; the seed; the Space changes, a count and the deltas of their
// queries; the Esc and close inputs, a count and each wait's delta times
// two, plus one for a close; the presents; a byte saying whether a digest
// follows, and its 32 bytes; last a CRC-32 of all before it, so that a
// damaged link is told from a run.

const PACKING = 1;

export class BadRun extends Error {
  constructor(why, seed) {
    super(why);
    this.seed = seed;  // the seed, when it could be read before the damage
  }
}

const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes) {
  let c = 0xFFFFFFFF;
  for (const b of bytes) c = crcTable[(c ^ b) & 0xFF] ^ (c >>> 8);
  return (c ^ 0xFFFFFFFF) >>> 0;
}

// The run's script as an object; throws BadRun on anything else.
export function parseRunText(text) {
  const run = { version: null, seed: null, spaceChanges: [], waitInputs: [], presents: null, digest: null };
  let header = false;
  for (const raw of text.replace(/^\uFEFF/, '').split('\n')) {
    const words = raw.trim().split(/\s+/);
    if (words[0] === '' || words[0].startsWith('#')) continue;
    if (!header) {
      if (words[0] !== 'toeizan-run' || words[1] !== '1') throw new BadRun('not a run');
      header = true;
    } else if (words[0] === 'version') run.version = words[1];
    else if (words[0] === 'seed') run.seed = BigInt(words[1]);
    else if (words[0] === 'query') run.spaceChanges.push(Number(words[1]));
    else if (words[0] === 'wait') run.waitInputs.push({ wait: Number(words[1]), close: words[2] === 'close' });
    else if (words[0] === 'end') run.presents = Number(words[1]);
    else if (words[0] === 'digest') run.digest = words[1];
    else throw new BadRun('unknown line ' + words[0]);
  }
  if (!header || run.seed === null || run.version === null || run.presents === null) throw new BadRun('not a whole run');
  return run;
}

// The object back as the game's script, line for line as format_run.
export function runText(run) {
  let out = '# 灯影斬の記録 / a run of toeizan: toeizan --play FILE, toeizan-replay --script FILE\n';
  out += 'toeizan-run 1\nversion ' + run.version + '\nseed ' + run.seed + '\n';
  run.spaceChanges.forEach((q, i) => { out += 'query ' + q + (i % 2 === 0 ? ' space-down\n' : ' space-up\n'); });
  for (const w of run.waitInputs) out += 'wait ' + w.wait + (w.close ? ' close\n' : ' esc\n');
  out += 'end ' + run.presents + '\n';
  if (run.digest) out += 'digest ' + run.digest + '\n';
  return out;
}

function putNumber(out, n) {
  let v = BigInt(n);
  do {
    const low = Number(v & 0x7Fn);
    v >>= 7n;
    out.push(v > 0n ? low | 0x80 : low);
  } while (v > 0n);
}

export function pack(run) {
  const out = [PACKING];
  const version = new TextEncoder().encode(run.version);
  putNumber(out, version.length);
  out.push(...version);
  putNumber(out, run.seed);
  putNumber(out, run.spaceChanges.length);
  let last = 0;
  for (const q of run.spaceChanges) { putNumber(out, q - last); last = q; }
  putNumber(out, run.waitInputs.length);
  last = 0;
  for (const w of run.waitInputs) { putNumber(out, (w.wait - last) * 2 + (w.close ? 1 : 0)); last = w.wait; }
  putNumber(out, run.presents);
  out.push(run.digest ? 1 : 0);
  if (run.digest) for (let i = 0; i < 64; i += 2) out.push(parseInt(run.digest.slice(i, i + 2), 16));
  const crc = crc32(out);
  out.push(crc >>> 24, (crc >>> 16) & 0xFF, (crc >>> 8) & 0xFF, crc & 0xFF);
  let binary = '';
  for (const b of out) binary += String.fromCharCode(b);
  return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

// Throws BadRun, with the seed when it came before the damage.
export function unpack(text) {
  if (!/^[A-Za-z0-9_-]*$/.test(text)) throw new BadRun('damaged');
  // A link cut anywhere may end in a character that is no whole byte.
  const whole = text.length % 4 === 1 ? text.slice(0, -1) : text;
  const binary = atob(whole.replace(/-/g, '+').replace(/_/g, '/'));
  const bytes = Uint8Array.from(binary, (c) => c.charCodeAt(0));
  let at = 0, seed;
  const cut = () => new BadRun('cut', seed);
  const number = () => {
    let v = 0n, shift = 0n;
    for (;;) {
      if (at >= bytes.length) throw cut();
      const b = bytes[at++];
      v |= BigInt(b & 0x7F) << shift;
      if (!(b & 0x80)) return v;
      shift += 7n;
      if (shift > 70n) throw new BadRun('damaged', seed);
    }
  };
  const small = () => {
    const v = number();
    if (v > BigInt(Number.MAX_SAFE_INTEGER)) throw new BadRun('damaged', seed);
    return Number(v);
  };
  if (bytes.length === 0) throw cut();
  if (bytes[at++] !== PACKING) throw new BadRun('other packing');
  const length = small();
  if (at + length > bytes.length) throw cut();
  const version = new TextDecoder().decode(bytes.subarray(at, at + length));
  at += length;
  seed = number();
  if (seed >= 1n << 64n) throw new BadRun('damaged');
  const run = { version, seed, spaceChanges: [], waitInputs: [], presents: 0, digest: null };
  let last = 0;
  for (let n = small(); n > 0; n--) { last += small(); run.spaceChanges.push(last); }
  last = 0;
  for (let n = small(); n > 0; n--) {
    const v = small();
    last += Math.floor(v / 2);
    run.waitInputs.push({ wait: last, close: v % 2 === 1 });
  }
  run.presents = small();
  if (at >= bytes.length) throw cut();
  const hasDigest = bytes[at++];
  if (hasDigest > 1) throw new BadRun('damaged', seed);
  if (hasDigest) {
    if (at + 32 > bytes.length) throw cut();
    run.digest = Array.from(bytes.subarray(at, at + 32), (b) => b.toString(16).padStart(2, '0')).join('');
    at += 32;
  }
  if (at + 4 > bytes.length) throw cut();
  if (at + 4 < bytes.length) throw new BadRun('damaged', seed);
  const crc = ((bytes[at] << 24) | (bytes[at + 1] << 16) | (bytes[at + 2] << 8) | bytes[at + 3]) >>> 0;
  if (crc !== crc32(bytes.subarray(0, at))) throw new BadRun('damaged', seed);
  // Queries only ever go up; a run that says otherwise is no run.
  for (let i = 1; i < run.spaceChanges.length; i++)
    if (run.spaceChanges[i] <= run.spaceChanges[i - 1]) throw new BadRun('damaged', seed);
  return run;
}
