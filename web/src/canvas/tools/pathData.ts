// SVG path data as anchors with cubic handles, and back. Every segment kind becomes a line or a
// cubic curve, so the pen and point editing only ever deal with anchors and handles.
import type { Point, Rect } from "../../geometry/viewport";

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

// Reads one number at i into out[slot]; returns the index after it, or -1 when there is none.
// Short decimals are computed directly (one correctly rounded division, as exact as the
// standard conversion); longer ones and exponents go through the standard conversion.
function scanNumber(s: string, i: number, out: Float64Array, slot: number): number {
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
  c = j < n ? s.charCodeAt(j) : 0;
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
    out[slot] = neg ? -v : v;
  } else out[slot] = +s.slice(i, j);
  return j;
}

// Argument counts by character code; -1 for a character that is no command.
const countOf = new Int8Array(128).fill(-1);
for (const [k, n] of Object.entries(argCount)) {
  countOf[k.charCodeAt(0)] = n;
  countOf[k.toUpperCase().charCodeAt(0)] = n;
}

const near = (a: Point, b: Point) => Math.abs(a.x - b.x) <= 1e-6 && Math.abs(a.y - b.y) <= 1e-6;

// Where the cubic segments of an arc go.
interface CurveSink {
  curveTo(c1x: number, c1y: number, c2x: number, c2y: number, x: number, y: number): void;
}

// The cubic segments (at most 90° each) of one elliptical arc in endpoint form, handed to `sink`;
// false for a zero radius, which draws a straight segment. An arc ending where it starts draws
// nothing.
function arcInto(
  sink: CurveSink, fx: number, fy: number, rx: number, ry: number, rotationDeg: number, large: boolean, sweep: boolean,
  tx: number, ty: number,
): boolean {
  if (fx === tx && fy === ty) return true;
  rx = Math.abs(rx);
  ry = Math.abs(ry);
  if (rx === 0 || ry === 0) return false;
  const phi = (rotationDeg * Math.PI) / 180;
  const cos = Math.cos(phi);
  const sin = Math.sin(phi);
  const dx = (fx - tx) / 2;
  const dy = (fy - ty) / 2;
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
  const cx = cos * cxp - sin * cyp + (fx + tx) / 2;
  const cy = sin * cxp + cos * cyp + (fy + ty) / 2;
  const ux = (x1 - cxp) / rx;
  const uy = (y1 - cyp) / ry;
  const vx = (-x1 - cxp) / rx;
  const vy = (-y1 - cyp) / ry;
  // The angle from (1, 0) to u, and from u to v.
  const theta = Math.atan2(uy, ux);
  let delta = Math.atan2(ux * vy - uy * vx, ux * vx + uy * vy);
  if (!sweep && delta > 0) delta -= 2 * Math.PI;
  else if (sweep && delta < 0) delta += 2 * Math.PI;
  const parts = Math.max(1, Math.ceil(Math.abs(delta) / (Math.PI / 2) - 1e-9));
  const step = delta / parts;
  const k = (4 / 3) * Math.tan(step / 4);
  // The derivative at t is (cos·ex − sin·ey, sin·ex + cos·ey) with ex = −rx sin t, ey = ry cos t.
  let t0 = theta;
  let p0x = fx;
  let p0y = fy;
  let e0x = -rx * Math.sin(t0);
  let e0y = ry * Math.cos(t0);
  for (let i = 0; i < parts; i++) {
    const t1 = t0 + step;
    const st = Math.sin(t1);
    const ct = Math.cos(t1);
    let p1x = tx;
    let p1y = ty;
    if (i !== parts - 1) {
      const px = rx * ct;
      const py = ry * st;
      p1x = cx + cos * px - sin * py;
      p1y = cy + sin * px + cos * py;
    }
    const e1x = -rx * st;
    const e1y = ry * ct;
    sink.curveTo(
      p0x + k * (cos * e0x - sin * e0y), p0y + k * (sin * e0x + cos * e0y),
      p1x - k * (cos * e1x - sin * e1y), p1y - k * (sin * e1x + cos * e1y),
      p1x, p1y,
    );
    t0 = t1;
    p0x = p1x;
    p0y = p1y;
    e0x = e1x;
    e0y = e1y;
  }
  return true;
}

// Cubic segments of one elliptical arc (endpoint form), at most 90° each, as [c1, c2, end]
// triples; null for a zero radius, which draws a straight segment.
export function arcToCubics(
  from: Point, rx: number, ry: number, rotationDeg: number, large: boolean, sweep: boolean, to: Point,
): [Point, Point, Point][] | null {
  const segs: [Point, Point, Point][] = [];
  const sink: CurveSink = {
    curveTo: (c1x, c1y, c2x, c2y, x, y) => void segs.push([{ x: c1x, y: c1y }, { x: c2x, y: c2y }, { x, y }]),
  };
  return arcInto(sink, from.x, from.y, rx, ry, rotationDeg, large, sweep, to.x, to.y) ? segs : null;
}

// The subpaths being built and the current point.
class Builder implements CurveSink {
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

  curveTo(c1x: number, c1y: number, c2x: number, c2y: number, x: number, y: number): void {
    const anchors = this.open();
    anchors[anchors.length - 1].out = { x: c1x, y: c1y };
    anchors.push({ x, y, in: { x: c2x, y: c2y }, out: undefined });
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

// One command's numbers, drawn as soon as a whole group of them is read.
const args = new Float64Array(7);

// Parses path data into subpaths; null when it is not path data this editor can read. One pass
// over the text: a command whose numbers do not come in whole groups, found further on, still
// makes the whole text unreadable.
export function parsePath(d: string): Subpath[] | null {
  const n = d.length;
  const b = new Builder();
  const a = args;
  let kind = 0; // the command in lower case; 0 before the first
  let k = 0; // its argument count
  let rel = false;
  let got = 0; // numbers of the group being read
  let groups = 0; // groups drawn by this command
  // The previous group's second cubic control and quadratic control, for S and T.
  let cubic = false;
  let c2x = 0;
  let c2y = 0;
  let quad = false;
  let qx = 0;
  let qy = 0;
  let i = 0;
  while (i < n) {
    const c = d.charCodeAt(i);
    // Numbers first: they are most of the text.
    if ((c >= 48 && c <= 57) || c === 45 || c === 46 || c === 43) {
      // A number before the first command, or after Z.
      if (k === 0) return null;
      if (kind === 97 && (got === 3 || got === 4)) {
        // Arc flags are single digits that need no separator.
        if (c !== 48 && c !== 49) return null;
        a[got++] = c - 48;
        i++;
      } else {
        i = scanNumber(d, i, a, got++);
        if (i < 0) return null;
      }
      if (got < k) continue;
    } else if (isSpace(c)) {
      i++;
      continue;
    } else if (c < 128 && countOf[c] >= 0) {
      if (kind !== 0 && (got !== 0 || (k !== 0 && groups === 0))) return null;
      rel = c >= 97;
      kind = rel ? c : c + 32;
      k = countOf[c];
      got = 0;
      groups = 0;
      i++;
      if (kind === 122 /* z */) {
        b.close();
        cubic = quad = false;
      }
      continue;
    } else return null;
    got = 0;
    const cx = b.cx;
    const cy = b.cy;
    const ox = rel ? cx : 0;
    const oy = rel ? cy : 0;
    let isCubic = false;
    let isQuad = false;
    switch (kind) {
      case 109: // m
        if (groups === 0) b.moveTo(a[0] + ox, a[1] + oy);
        else b.lineTo(a[0] + ox, a[1] + oy);
        break;
      case 108: // l
        b.lineTo(a[0] + ox, a[1] + oy);
        break;
      case 104: // h
        b.lineTo(a[0] + ox, cy);
        break;
      case 118: // v
        b.lineTo(cx, a[0] + oy);
        break;
      case 99: // c
        c2x = a[2] + ox;
        c2y = a[3] + oy;
        b.curveTo(a[0] + ox, a[1] + oy, c2x, c2y, a[4] + ox, a[5] + oy);
        isCubic = true;
        break;
      case 115: { // s
        const c1x = cubic ? 2 * cx - c2x : cx;
        const c1y = cubic ? 2 * cy - c2y : cy;
        c2x = a[0] + ox;
        c2y = a[1] + oy;
        b.curveTo(c1x, c1y, c2x, c2y, a[2] + ox, a[3] + oy);
        isCubic = true;
        break;
      }
      case 113: // q
      case 116: { // t
        let x: number;
        let y: number;
        if (kind === 113) {
          qx = a[0] + ox;
          qy = a[1] + oy;
          x = a[2] + ox;
          y = a[3] + oy;
        } else {
          qx = quad ? 2 * cx - qx : cx;
          qy = quad ? 2 * cy - qy : cy;
          x = a[0] + ox;
          y = a[1] + oy;
        }
        b.curveTo(cx + (2 / 3) * (qx - cx), cy + (2 / 3) * (qy - cy), x + (2 / 3) * (qx - x), y + (2 / 3) * (qy - y), x, y);
        isQuad = true;
        break;
      }
      case 97: { // a
        const x = a[5] + ox;
        const y = a[6] + oy;
        if (!arcInto(b, cx, cy, a[0], a[1], a[2], a[3] !== 0, a[4] !== 0, x, y)) b.lineTo(x, y);
        break;
      }
    }
    cubic = isCubic;
    quad = isQuad;
    groups++;
  }
  if (kind !== 0 && (got !== 0 || (k !== 0 && groups === 0))) return null;
  return b.result;
}

// The written fractions of 0.01 to 0.99, by hundredths.
const fractions = Array.from({ length: 100 }, (_, f) => (f === 0 ? "" : f % 10 === 0 ? "." + f / 10 : (f < 10 ? ".0" : ".") + f));

// Written numbers: rounded to 0.01, no "-0", no exponent.
export function fmt(v: number): string {
  const n = Math.round(v * 100);
  if (n === 0) return "0";
  if (!Number.isSafeInteger(n)) return "" + n / 100;
  // Written from integers: much cheaper than printing a fraction.
  const a = n < 0 ? -n : n;
  const ip = Math.floor(a / 100);
  const out = ip + fractions[a - ip * 100];
  return n < 0 ? "-" + out : out;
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

// Path data is written as bytes into one buffer and decoded once: building it from tens of
// thousands of small strings spends most of its time making and collecting them.
let buffer = new Uint8Array(1 << 16);
const ascii = new TextDecoder();
// The most one number takes: a space, a sign, 9 digits, a point and two, or fmt's text for one
// too large for that.
const numberRoom = 32;

// A buffer with room for `extra` more bytes after the first `used`.
function room(used: number, extra: number): Uint8Array {
  if (used + extra > buffer.length) {
    const next = new Uint8Array(Math.max(buffer.length * 2, used + extra));
    next.set(buffer.subarray(0, used));
    buffer = next;
  }
  return buffer;
}

// Writes a space (unless first) and the number as fmt writes it at u; returns the end.
function putNumber(b: Uint8Array, u: number, v: number, space: boolean): number {
  let a = Math.round(v * 100);
  if (space) b[u++] = 32;
  if (a === 0) {
    b[u++] = 48;
    return u;
  }
  if (a <= -2147483647 || a >= 2147483647) {
    // Beyond 32-bit hundredths (and rare): as fmt prints it.
    const t = fmt(v);
    for (let i = 0; i < t.length && i < numberRoom - 1; i++) b[u++] = t.charCodeAt(i);
    return u;
  }
  if (a < 0) {
    b[u++] = 45;
    a = -a;
  }
  // 32-bit integer arithmetic from here on.
  a |= 0;
  let ip = (a / 100) | 0;
  const fp = a - ip * 100;
  const len = ip < 100 ? (ip < 10 ? 1 : 2) : ip < 10000 ? (ip < 1000 ? 3 : 4) : ip < 1000000 ? (ip < 100000 ? 5 : 6) : ip < 100000000 ? (ip < 10000000 ? 7 : 8) : 9;
  for (let i = u + len - 1; i >= u; i--) {
    const q = (ip / 10) | 0;
    b[i] = 48 + ip - q * 10;
    ip = q;
  }
  u += len;
  if (fp !== 0) {
    b[u++] = 46;
    const tens = (fp / 10) | 0;
    b[u++] = 48 + tens;
    if (fp !== tens * 10) b[u++] = 48 + fp - tens * 10;
  }
  return u;
}

// Appends one subpath at u; returns the end.
function writeInto(s: Subpath, ox: number, oy: number, u: number): number {
  const as = s.anchors;
  if (as.length === 0) return u;
  const first = as[0];
  let b = room(u, 4 + 2 * numberRoom);
  if (u > 0) b[u++] = 32;
  b[u++] = 77; // M
  b[u++] = 32;
  u = putNumber(b, u, first.x - ox, false);
  u = putNumber(b, u, first.y - oy, true);
  const last = as.length - 1;
  const closing = s.closed && as.length > 2 && !!(as[last].out || first.in);
  for (let i = 1; i <= last + (closing ? 1 : 0); i++) {
    const prev = as[i - 1];
    const a = i > last ? first : as[i];
    const o = prev.out;
    const h = a.in;
    b = room(u, 6 + 6 * numberRoom);
    b[u++] = 32;
    if (o || h) {
      b[u++] = 67; // C
      u = putNumber(b, u, (o ? o.x : prev.x) - ox, true);
      u = putNumber(b, u, (o ? o.y : prev.y) - oy, true);
      u = putNumber(b, u, (h ? h.x : a.x) - ox, true);
      u = putNumber(b, u, (h ? h.y : a.y) - oy, true);
    } else b[u++] = 76; // L
    u = putNumber(b, u, a.x - ox, true);
    u = putNumber(b, u, a.y - oy, true);
  }
  if (s.closed && as.length > 2) {
    b = room(u, 2);
    b[u++] = 32;
    b[u++] = 90; // Z
  }
  return u;
}

function written(subpaths: Subpath[], ox: number, oy: number): string {
  let u = 0;
  for (const s of subpaths) u = writeInto(s, ox, oy, u);
  return ascii.decode(buffer.subarray(0, u));
}

// One subpath as path data relative to an origin: M, then C where either handle exists, else L;
// a closed path of more than two anchors gets its closing curve when it has handles, then Z.
export function writeSubpath(s: Subpath, origin: Point = { x: 0, y: 0 }): string {
  return written([s], origin.x, origin.y);
}

export function writePath(subpaths: Subpath[], origin: Point = { x: 0, y: 0 }): string {
  return written(subpaths, origin.x, origin.y);
}
