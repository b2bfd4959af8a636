// SVG path data as anchors with cubic handles, and back. Every segment kind becomes a line or a
// cubic curve, so the pen and point editing only ever deal with anchors and handles.
import type { Point, Rect } from "../viewport";

export interface Anchor {
  x: number;
  y: number;
  in?: Point | null;
  out?: Point | null;
}

export interface Subpath {
  closed: boolean;
  anchors: Anchor[];
}

const argCount: Record<string, number> = { m: 2, l: 2, h: 1, v: 1, c: 6, s: 4, q: 4, t: 2, a: 7, z: 0 };

const isSpace = (c: number) => c === 32 || c === 9 || c === 10 || c === 13 || c === 12 || c === 44;
const isDigit = (c: number) => c >= 48 && c <= 57;

const pow10 = Array.from({ length: 23 }, (_, k) => 10 ** k);

// The value of the number scanNumber read last.
let scanned = 0;

// Reads one number at i into `scanned`; returns the index after it, or -1 when there is none.
// Short decimals are computed directly (one correctly rounded division, as exact as the
// standard conversion); longer ones and exponents go through the standard conversion.
function scanNumber(s: string, i: number): number {
  const n = s.length;
  let j = i;
  let c = s.charCodeAt(j);
  let neg = false;
  if (c === 43 || c === 45) {
    neg = c === 45;
    j++;
  }
  let mant = 0;
  let digits = 0;
  let frac = 0;
  while (j < n && (c = s.charCodeAt(j)) >= 48 && c <= 57) {
    mant = mant * 10 + (c - 48);
    digits++;
    j++;
  }
  if (j < n && s.charCodeAt(j) === 46) {
    j++;
    while (j < n && (c = s.charCodeAt(j)) >= 48 && c <= 57) {
      mant = mant * 10 + (c - 48);
      digits++;
      frac++;
      j++;
    }
  }
  if (digits === 0) return -1;
  let exact = digits <= 15;
  c = s.charCodeAt(j);
  if (c === 101 || c === 69) {
    let k = j + 1;
    const d = s.charCodeAt(k);
    if (d === 43 || d === 45) k++;
    if (k < n && isDigit(s.charCodeAt(k))) {
      while (k < n && isDigit(s.charCodeAt(k))) k++;
      j = k;
      exact = false;
    }
  }
  if (exact) {
    const v = frac === 0 ? mant : mant / pow10[frac];
    scanned = neg ? -v : v;
  } else scanned = +s.slice(i, j);
  return j;
}

// The commands of a text: letter codes, where each one's numbers start in `nums` and how many.
interface Tokens {
  codes: number[];
  starts: number[];
  counts: number[];
  nums: Float64Array;
}

// Argument counts by character code; -1 for a character that is no command.
const countOf = new Int8Array(128).fill(-1);
for (const [k, n] of Object.entries(argCount)) {
  countOf[k.charCodeAt(0)] = n;
  countOf[k.toUpperCase().charCodeAt(0)] = n;
}

let numBuffer = new Float64Array(1024);

// Splits the text into commands with their numbers; null when it cannot be read. The numbers
// live in a shared buffer that the next call overwrites.
function tokenize(s: string): Tokens | null {
  const n = s.length;
  const codes: number[] = [];
  const starts: number[] = [];
  const counts: number[] = [];
  // A number takes at least one character; the buffer is kept for the next text.
  if (numBuffer.length < n) numBuffer = new Float64Array(Math.max(n, numBuffer.length * 2));
  const nums = numBuffer;
  let used = 0;
  let i = 0;
  let cur = -1;
  let arc = false;
  while (i < n) {
    const c = s.charCodeAt(i);
    if (isSpace(c)) {
      i++;
      continue;
    }
    if (c < 128 && countOf[c] >= 0 && c !== 101 && c !== 69) {
      cur = codes.length;
      codes.push(c);
      starts.push(used);
      counts.push(0);
      arc = c === 97 || c === 65;
      i++;
      continue;
    }
    if (cur < 0) return null; // a number (or anything) before the first command
    if (arc) {
      const slot = counts[cur] % 7;
      if (slot === 3 || slot === 4) {
        // Arc flags are single digits that need no separator.
        if (c !== 48 && c !== 49) return null;
        nums[used++] = c - 48;
        counts[cur]++;
        i++;
        continue;
      }
    }
    const end = scanNumber(s, i);
    if (end < 0) return null;
    nums[used++] = scanned;
    counts[cur]++;
    i = end;
  }
  for (let k = 0; k < codes.length; k++) {
    const want = countOf[codes[k]];
    const got = counts[k];
    if (want === 0 ? got !== 0 : got === 0 || got % want !== 0) return null;
  }
  return { codes, starts, counts, nums };
}

const near = (a: Point, b: Point) => Math.abs(a.x - b.x) <= 1e-6 && Math.abs(a.y - b.y) <= 1e-6;

// Cubic segments of one elliptical arc (endpoint form), at most 90° each, as [c1, c2, end]
// triples; null for a zero radius, which draws a straight segment.
export function arcToCubics(
  from: Point, rx: number, ry: number, rotationDeg: number, large: boolean, sweep: boolean, to: Point,
): [Point, Point, Point][] | null {
  if (from.x === to.x && from.y === to.y) return [];
  rx = Math.abs(rx);
  ry = Math.abs(ry);
  if (rx === 0 || ry === 0) return null;
  const phi = (rotationDeg * Math.PI) / 180;
  const cos = Math.cos(phi);
  const sin = Math.sin(phi);
  const dx = (from.x - to.x) / 2;
  const dy = (from.y - to.y) / 2;
  const x1 = cos * dx + sin * dy;
  const y1 = -sin * dx + cos * dy;
  const lambda = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
  if (lambda > 1) {
    const k = Math.sqrt(lambda);
    rx *= k;
    ry *= k;
  }
  const num = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
  const den = rx * rx * y1 * y1 + ry * ry * x1 * x1;
  let coef = den === 0 ? 0 : Math.sqrt(Math.max(0, num / den));
  if (large === sweep) coef = -coef;
  const cxp = (coef * rx * y1) / ry;
  const cyp = (-coef * ry * x1) / rx;
  const cx = cos * cxp - sin * cyp + (from.x + to.x) / 2;
  const cy = sin * cxp + cos * cyp + (from.y + to.y) / 2;
  const angle = (ux: number, uy: number, vx: number, vy: number) => Math.atan2(ux * vy - uy * vx, ux * vx + uy * vy);
  const ux = (x1 - cxp) / rx;
  const uy = (y1 - cyp) / ry;
  const vx = (-x1 - cxp) / rx;
  const vy = (-y1 - cyp) / ry;
  const theta = angle(1, 0, ux, uy);
  let delta = angle(ux, uy, vx, vy);
  if (!sweep && delta > 0) delta -= 2 * Math.PI;
  else if (sweep && delta < 0) delta += 2 * Math.PI;
  const parts = Math.max(1, Math.ceil(Math.abs(delta) / (Math.PI / 2) - 1e-9));
  const step = delta / parts;
  const k = (4 / 3) * Math.tan(step / 4);
  const point = (t: number): Point => {
    const ex = rx * Math.cos(t);
    const ey = ry * Math.sin(t);
    return { x: cx + cos * ex - sin * ey, y: cy + sin * ex + cos * ey };
  };
  const deriv = (t: number): Point => {
    const ex = -rx * Math.sin(t);
    const ey = ry * Math.cos(t);
    return { x: cos * ex - sin * ey, y: sin * ex + cos * ey };
  };
  const segs: [Point, Point, Point][] = [];
  let t0 = theta;
  let p0 = from;
  for (let i = 0; i < parts; i++) {
    const t1 = t0 + step;
    const p1 = i === parts - 1 ? to : point(t1);
    const d0 = deriv(t0);
    const d1 = deriv(t1);
    segs.push([
      { x: p0.x + k * d0.x, y: p0.y + k * d0.y },
      { x: p1.x - k * d1.x, y: p1.y - k * d1.y },
      p1,
    ]);
    t0 = t1;
    p0 = p1;
  }
  return segs;
}

// The subpaths being built and the current point.
class Builder {
  result: Subpath[] = [];
  sub: Subpath | null = null;
  cx = 0;
  cy = 0;
  sx = 0;
  sy = 0;

  moveTo(x: number, y: number): void {
    this.sub = { closed: false, anchors: [{ x, y, in: undefined, out: undefined }] };
    this.result.push(this.sub);
    this.cx = this.sx = x;
    this.cy = this.sy = y;
  }

  // A drawing command after Z (or first of all) starts a subpath at the current point.
  private open(): Anchor[] {
    if (!this.sub) this.moveTo(this.cx, this.cy);
    return this.sub!.anchors;
  }

  lineTo(x: number, y: number): void {
    this.open().push({ x, y, in: undefined, out: undefined });
    this.cx = x;
    this.cy = y;
  }

  curveTo(c1: Point, c2: Point, x: number, y: number): void {
    const anchors = this.open();
    anchors[anchors.length - 1].out = c1;
    anchors.push({ x, y, in: c2, out: undefined });
    this.cx = x;
    this.cy = y;
  }

  // Z: closes the subpath, merging an end that lies on the start; back to the start point.
  close(): void {
    const s = this.sub;
    if (s) {
      if (s.anchors.length > 1) {
        const first = s.anchors[0];
        const end = s.anchors[s.anchors.length - 1];
        if (near(first, end)) {
          if (end.in) first.in = end.in;
          s.anchors.pop();
        }
      }
      s.closed = true;
    }
    this.sub = null;
    this.cx = this.sx;
    this.cy = this.sy;
  }
}

// Parses path data into subpaths; null when it is not path data this editor can read.
export function parsePath(d: string): Subpath[] | null {
  const cmds = tokenize(d);
  if (!cmds) return null;
  const b = new Builder();
  // The previous command's second cubic control and quadratic control, for S and T.
  let lastCubic: Point | null = null;
  let lastQuad: Point | null = null;
  const { codes, starts, counts, nums: a } = cmds;
  for (let ci = 0; ci < codes.length; ci++) {
    const code = codes[ci];
    const rel = code >= 97;
    const kind = rel ? code : code + 32;
    const k = countOf[code];
    const from = starts[ci];
    const to = from + counts[ci];
    if (kind === 122 /* z */) {
      b.close();
      lastCubic = lastQuad = null;
      continue;
    }
    for (let i = from; i < to; i += k) {
      const cx = b.cx;
      const cy = b.cy;
      const ox = rel ? cx : 0;
      const oy = rel ? cy : 0;
      let cubic: Point | null = null;
      let quad: Point | null = null;
      switch (kind) {
        case 109: // m
          if (i === from) b.moveTo(a[i] + ox, a[i + 1] + oy);
          else b.lineTo(a[i] + ox, a[i + 1] + oy);
          break;
        case 108: // l
          b.lineTo(a[i] + ox, a[i + 1] + oy);
          break;
        case 104: // h
          b.lineTo(a[i] + ox, cy);
          break;
        case 118: // v
          b.lineTo(cx, a[i] + oy);
          break;
        case 99: { // c
          const c2 = { x: a[i + 2] + ox, y: a[i + 3] + oy };
          b.curveTo({ x: a[i] + ox, y: a[i + 1] + oy }, c2, a[i + 4] + ox, a[i + 5] + oy);
          cubic = c2;
          break;
        }
        case 115: { // s
          const c1 = lastCubic ? { x: 2 * cx - lastCubic.x, y: 2 * cy - lastCubic.y } : { x: cx, y: cy };
          const c2 = { x: a[i] + ox, y: a[i + 1] + oy };
          b.curveTo(c1, c2, a[i + 2] + ox, a[i + 3] + oy);
          cubic = c2;
          break;
        }
        case 113: // q
        case 116: { // t
          const isQ = kind === 113;
          const q: Point = isQ
            ? { x: a[i] + ox, y: a[i + 1] + oy }
            : lastQuad ? { x: 2 * cx - lastQuad.x, y: 2 * cy - lastQuad.y } : { x: cx, y: cy };
          const x = isQ ? a[i + 2] + ox : a[i] + ox;
          const y = isQ ? a[i + 3] + oy : a[i + 1] + oy;
          const c1 = { x: cx + (2 / 3) * (q.x - cx), y: cy + (2 / 3) * (q.y - cy) };
          const c2 = { x: x + (2 / 3) * (q.x - x), y: y + (2 / 3) * (q.y - y) };
          b.curveTo(c1, c2, x, y);
          quad = q;
          break;
        }
        case 97: { // a
          const end = { x: a[i + 5] + ox, y: a[i + 6] + oy };
          const segs = arcToCubics({ x: cx, y: cy }, a[i], a[i + 1], a[i + 2], a[i + 3] !== 0, a[i + 4] !== 0, end);
          if (segs === null) b.lineTo(end.x, end.y);
          else for (const [c1, c2, p] of segs) b.curveTo(c1, c2, p.x, p.y);
          break;
        }
      }
      lastCubic = cubic;
      lastQuad = quad;
    }
  }
  return b.result;
}

// Written numbers: rounded to 0.01, no "-0", no exponent.
export function fmt(v: number): string {
  const n = Math.round(v * 100);
  if (n === 0) return "0";
  if (!Number.isSafeInteger(n)) return "" + n / 100;
  // Written from integers: much cheaper than printing a fraction.
  const neg = n < 0;
  const a = neg ? -n : n;
  const ip = Math.floor(a / 100);
  const fp = a - ip * 100;
  let out = (neg ? "-" : "") + ip;
  if (fp !== 0) out += fp % 10 === 0 ? "." + fp / 10 : (fp < 10 ? ".0" : ".") + fp;
  return out;
}

// The box of every anchor and handle; a side shorter than 1 is widened to 1 about its middle.
export function pathBounds(subpaths: Subpath[]): Rect | null {
  let minX = Infinity;
  let minY = Infinity;
  let maxX = -Infinity;
  let maxY = -Infinity;
  const add = (p: Point | null | undefined) => {
    if (!p) return;
    if (p.x < minX) minX = p.x;
    if (p.x > maxX) maxX = p.x;
    if (p.y < minY) minY = p.y;
    if (p.y > maxY) maxY = p.y;
  };
  for (const s of subpaths) for (const a of s.anchors) {
    add(a);
    add(a.in);
    add(a.out);
  }
  if (minX === Infinity) return null;
  let w = maxX - minX;
  let h = maxY - minY;
  if (w < 1) {
    minX -= (1 - w) / 2;
    w = 1;
  }
  if (h < 1) {
    minY -= (1 - h) / 2;
    h = 1;
  }
  return { x: minX, y: minY, width: w, height: h };
}

// Appends one subpath to `out` (string concatenation is the cheapest way to build it).
function writeInto(out: string, s: Subpath, ox: number, oy: number): string {
  const as = s.anchors;
  if (as.length === 0) return out;
  const px = (p: Point) => fmt(p.x - ox) + " " + fmt(p.y - oy);
  out += (out === "" ? "M " : " M ") + px(as[0]);
  const seg = (prev: Anchor, a: Anchor) => {
    if (prev.out || a.in) out += " C " + px(prev.out ?? prev) + " " + px(a.in ?? a) + " " + px(a);
    else out += " L " + px(a);
  };
  for (let i = 1; i < as.length; i++) seg(as[i - 1], as[i]);
  if (s.closed && as.length > 2) {
    const lastA = as[as.length - 1];
    if (lastA.out || as[0].in) seg(lastA, as[0]);
    out += " Z";
  }
  return out;
}

// One subpath as path data relative to an origin: M, then C where either handle exists, else L;
// a closed path of more than two anchors gets its closing curve when it has handles, then Z.
export function writeSubpath(s: Subpath, origin: Point = { x: 0, y: 0 }): string {
  return writeInto("", s, origin.x, origin.y);
}

export function writePath(subpaths: Subpath[], origin: Point = { x: 0, y: 0 }): string {
  let out = "";
  for (const s of subpaths) out = writeInto(out, s, origin.x, origin.y);
  return out;
}
