import { describe, expect, it } from "vitest";
import { arcToCubics, fmt, parsePath, pathBounds, writePath, type Subpath } from "./pathData";

const pts = (s: Subpath) => s.anchors.map((a) => [+a.x.toFixed(4), +a.y.toFixed(4)]);
const close = (a: { x: number; y: number } | null | undefined, x: number, y: number) => {
  expect(a).toBeTruthy();
  expect(a!.x).toBeCloseTo(x, 6);
  expect(a!.y).toBeCloseTo(y, 6);
};

describe("parsePath", () => {
  it.each([
    ["M0 0 L10 0 L10 10", [[0, 0], [10, 0], [10, 10]], false],
    ["m5 5 l10 0 l0 10", [[5, 5], [15, 5], [15, 15]], false],
    ["M0,0 H10 V10 h-5 v-5", [[0, 0], [10, 0], [10, 10], [5, 10], [5, 5]], false],
    ["M0 0 10 0 10 10", [[0, 0], [10, 0], [10, 10]], false],
    ["m1 1 2 2", [[1, 1], [3, 3]], false],
    ["M0 0 L10 0 L10 10 Z", [[0, 0], [10, 0], [10, 10]], true],
    ["M0 0 L10 0 L10 10 L0 0 Z", [[0, 0], [10, 0], [10, 10]], true],
    ["M-1.5e1-2 L.5.5", [[-15, -2], [0.5, 0.5]], false],
  ])("%s", (d, want, closed) => {
    const subs = parsePath(d)!;
    expect(subs).toHaveLength(1);
    expect(pts(subs[0])).toEqual(want);
    expect(subs[0].closed).toBe(closed);
  });

  it.each([
    ["a number before the first command", "10 M0 0"],
    ["an unknown command letter", "M0 0 X10 10"],
    ["a letter inside the numbers", "M0 0 L10 e"],
    ["no arguments", "M0 0 L"],
    ["an odd count for L", "M0 0 L10"],
    ["a count not a multiple of C's six", "M0 0 C1 2 3 4 5"],
    ["a count not a multiple of A's seven", "M0 0 A5 5 0 0 1 10"],
    ["an arc flag that is not 0 or 1", "M0 0 A5 5 0 2 1 10 10"],
    ["numbers after Z", "M0 0 L1 1 Z 5"],
    ["a lone sign", "M0 0 L- 1"],
  ])("refuses %s", (_, d) => {
    expect(parsePath(d)).toBeNull();
  });

  it("reads an empty text as no subpaths", () => {
    expect(parsePath("")).toEqual([]);
  });

  it("C sets the previous anchor's out handle and the new anchor's in handle", () => {
    const [s] = parsePath("M0 0 C1 2 3 4 5 6")!;
    close(s.anchors[0].out, 1, 2);
    close(s.anchors[1].in, 3, 4);
    expect(s.anchors[0].in).toBeUndefined();
  });

  it("S mirrors the previous curve's second control, else starts at the current point", () => {
    const [s] = parsePath("M0 0 C0 10 10 10 10 0 S20 -10 20 0")!;
    close(s.anchors[1].out, 10, -10); // mirror of (10,10) through (10,0)
    close(s.anchors[2].in, 20, -10);
    const [t] = parsePath("M0 0 L5 0 S10 5 10 0")!;
    close(t.anchors[1].out, 5, 0);
    const [r] = parsePath("M0 0 c0 10 10 10 10 0 s10 -10 10 0")!;
    close(r.anchors[1].out, 10, -10);
    close(r.anchors[2].in, 20, -10);
  });

  it("Q becomes a cubic with controls two thirds toward the quadratic control; T mirrors it", () => {
    const [s] = parsePath("M0 0 Q15 15 30 0 T60 0")!;
    close(s.anchors[0].out, 10, 10);
    close(s.anchors[1].in, 20, 10);
    // T's control is (45,-15): the mirror of (15,15) through (30,0).
    close(s.anchors[1].out, 40, -10);
    close(s.anchors[2].in, 50, -10);
    const [t] = parsePath("M0 0 L3 0 T9 0")!;
    close(t.anchors[1].out, 3, 0);
    close(t.anchors[2].in, 5, 0);
    const [q] = parsePath("m0 0 q15 15 30 0")!;
    close(q.anchors[1].in, 20, 10);
  });

  it("reads arc flags written without separators", () => {
    // The flags are one digit each, so "011" is both flags and the next number's first digit.
    const [s] = parsePath("M0 0 a5 5 0 011 10")!;
    close(s.anchors[s.anchors.length - 1], 1, 10);
    const [u] = parsePath("M0 0 A5 5 0 1110 10")!;
    close(u.anchors[u.anchors.length - 1], 10, 10);
    const [w] = parsePath("M0 0 a5 5 0 01 10 10")!;
    close(w.anchors[w.anchors.length - 1], 10, 10);
    // Read that way, "a5 5 0 011 10 10" holds eight numbers: one past a whole arc.
    expect(parsePath("M0 0 a5 5 0 011 10 10")).toBeNull();
  });

  it("an arc becomes cubics of at most 90° on its circle", () => {
    // A half circle of radius 10 from (0,0) to (20,0) around (10,0).
    const [s] = parsePath("M0 0 A10 10 0 0 1 20 0")!;
    expect(s.anchors).toHaveLength(3);
    close(s.anchors[1], 10, -10);
    close(s.anchors[2], 20, 0);
    // The 90° handle length of a circle: 0.5523 r.
    close(s.anchors[0].out, 0, -5.5228475);
    // The other sweep goes below.
    const [b] = parsePath("M0 0 A10 10 0 0 0 20 0")!;
    close(b.anchors[1], 10, 10);
  });

  it("scales radii that are too small and draws a zero radius straight", () => {
    const [s] = parsePath("M0 0 A1 1 0 0 1 20 0")!;
    close(s.anchors[1], 10, -10);
    const [z] = parsePath("M0 0 A0 5 0 0 1 20 0")!;
    expect(z.anchors).toHaveLength(2);
    expect(z.anchors[0].out).toBeUndefined();
    expect(arcToCubics({ x: 1, y: 1 }, 5, 5, 0, false, true, { x: 1, y: 1 })).toEqual([]);
  });

  it("Z merging the end: the first anchor takes the last one's in handle", () => {
    const [s] = parsePath("M0 0 L10 0 C10 10 3 4 0 0 Z")!;
    expect(s.anchors).toHaveLength(2);
    expect(s.closed).toBe(true);
    close(s.anchors[0].in, 3, 4);
  });

  it("after Z the current point returns to the subpath's start", () => {
    const subs = parsePath("M10 10 L20 10 L20 20 Z l5 5 m1 1 l1 0")!;
    expect(subs).toHaveLength(3);
    expect(pts(subs[1])).toEqual([[10, 10], [15, 15]]);
    expect(pts(subs[2])).toEqual([[16, 16], [17, 16]]);
  });
});

describe("writePath", () => {
  it("writes M, L and C with numbers rounded to 0.01, relative to an origin", () => {
    const subs = parsePath("M10 10 L20.004 10 C25 10 30 15.555 30 20")!;
    expect(writePath(subs, { x: 10, y: 10 })).toBe("M 0 0 L 10 0 C 15 0 20 5.56 20 10");
  });

  it("closes with a curve only when the ends have handles, and Z only with more than two anchors", () => {
    expect(writePath(parsePath("M0 0 L10 0 L10 10 Z")!)).toBe("M 0 0 L 10 0 L 10 10 Z");
    expect(writePath(parsePath("M0 0 L10 0 C10 10 3 4 0 0 Z")!)).toBe("M 0 0 L 10 0");
    expect(writePath(parsePath("M0 0 L10 0 L10 10 C10 10 3 4 0 0 Z")!)).toBe("M 0 0 L 10 0 L 10 10 C 10 10 3 4 0 0 Z");
  });

  it("round-trips what it writes", () => {
    const d = "M 0 0 C 1 2 3 4 5 6 L 7 8 Z M 10 10 L 20 20";
    expect(writePath(parsePath(d)!)).toBe("M 0 0 C 1 2 3 4 5 6 L 7 8 Z M 10 10 L 20 20");
  });

  it.each([[0.005, "0.01"], [-0.001, "0"], [1e-9, "0"], [12.345, "12.35"], [-3, "-3"], [-0.05, "-0.05"], [7.1, "7.1"],
    [-12.07, "-12.07"], [100.5, "100.5"], [1e300, "1e+300"]])("fmt(%s) = %s", (v, s) => {
    expect(fmt(v)).toBe(s);
  });

  it("prints what rounding to 0.01 and the standard conversion print", () => {
    for (let i = 0; i < 2000; i++) {
      const v = (Math.sin(i) * 10 ** (i % 6)) / 7;
      expect(fmt(v)).toBe(String(Math.round(v * 100) / 100 || 0));
    }
  });

  it("writes every number of the path data as fmt prints it, small or past 32-bit hundredths", () => {
    for (let i = 0; i < 2000; i++) {
      const x = (Math.sin(i) * 10 ** (i % 12)) / 7;
      const y = -x / 3;
      const d = writePath([{ closed: false, anchors: [{ x, y }, { x: y, y: x, in: { x: x / 2, y: 0.004 } }] }]);
      expect(d).toBe(`M ${fmt(x)} ${fmt(y)} C ${fmt(x)} ${fmt(y)} ${fmt(x / 2)} 0 ${fmt(y)} ${fmt(x)}`);
    }
    expect(writePath([{ closed: false, anchors: [{ x: 21474836.48, y: -21474836.47 }] }])).toBe("M 21474836.48 -21474836.47");
  });

  it("bounds widen a side shorter than 1 about its middle", () => {
    expect(pathBounds(parsePath("M0 5 L100 5")!)).toEqual({ x: 0, y: 4.5, width: 100, height: 1 });
    expect(pathBounds(parsePath("M0 0 C-5 0 5 10 10 10")!)).toEqual({ x: -5, y: 0, width: 15, height: 10 });
    expect(pathBounds([])).toBeNull();
  });
});
