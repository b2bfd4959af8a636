import { describe, expect, it } from "vitest";
import { radiiOf, radiusAt, radiusBadge, radiusOps, radiusValue, roundTo, startRadius, type Corner } from "./radius";

const box = { x: 100, y: 100, width: 200, height: 100 };

describe("radiiOf", () => {
  it.each<[unknown, number[]]>([
    [8, [8, 8, 8, 8]],
    [[4], [4, 4, 4, 4]],
    [[1, 2], [1, 2, 1, 2]],
    [[1, 2, 3], [1, 2, 3, 2]],
    [[1, 2, 3, 4], [1, 2, 3, 4]],
    [undefined, [0, 0, 0, 0]],
    ["$r", [0, 0, 0, 0]],
  ])("%j → %j", (v, want) => {
    expect(radiiOf(v)).toEqual(want);
  });
});

describe("radiusAt", () => {
  it.each<[string, Corner, number, { x: number; y: number }, number]>([
    ["diagonal into the nw corner", "nw", 0, { x: 120, y: 120 }, 20],
    ["half the projected movement", "nw", 0, { x: 130, y: 100 }, 15],
    ["se counts inwards from the bottom right", "se", 0, { x: 280, y: 180 }, 20],
    ["ne: left and down", "ne", 0, { x: 290, y: 110 }, 10],
    ["outside the corner clamps to 0", "sw", 0, { x: 50, y: 250 }, 0],
    ["at most half the shorter side", "nw", 0, { x: 300, y: 300 }, 50],
    // Turned half a turn, the node's nw corner sits at the screen's bottom right.
    ["the pointer is turned back by the rotation", "nw", 180, { x: 280, y: 180 }, 20],
  ])("%s", (_, corner, rotation, p, want) => {
    expect(radiusAt(box, rotation, corner, p)).toBe(want);
  });
});

describe("rounding corners", () => {
  it.each<[string, unknown, Corner, { x: number; y: number }, boolean, Record<string, unknown> | null]>([
    ["all corners to 0 writes null", 12, "nw", { x: 90, y: 90 }, false, { cornerRadius: null }],
    ["all corners take one value", undefined, "se", { x: 270, y: 170 }, false, { cornerRadius: 30 }],
    ["one corner with Alt writes four", 8, "ne", { x: 260, y: 140 }, true, { cornerRadius: [8, 40, 8, 8] }],
    ["Alt back to equal corners writes one", [8, 20, 8, 8], "ne", { x: 292, y: 108 }, true, { cornerRadius: 8 }],
    ["unchanged writes nothing", 20, "nw", { x: 120, y: 120 }, false, null],
  ])("%s", (_, cr, corner, p, alt, want) => {
    const s = startRadius("r", box, 0, corner, cr);
    roundTo(s, p, alt);
    expect(radiusOps(s)).toEqual(want ? [{ op: "update", id: "r", props: want }] : []);
  });

  it("written forms and badge", () => {
    expect(radiusValue([0, 0, 0, 0])).toBeNull();
    expect(radiusValue([3, 3, 3, 3])).toBe(3);
    expect(radiusValue([0, 3, 0, 0])).toEqual([0, 3, 0, 0]);
    expect(radiusBadge(12)).toBe("Radius 12");
  });
});
