import { describe, expect, it } from "vitest";
import { angleBadge, normaliseAngle, startTurn, turnOps, turnTo } from "./rotate";

const box = { x: 0, y: 0, width: 100, height: 100 }; // centre 50, 50
// A point at an angle (degrees, clockwise on screen) around the centre.
const at = (deg: number) => ({ x: 50 + 80 * Math.cos((deg * Math.PI) / 180), y: 50 + 80 * Math.sin((deg * Math.PI) / 180) });

describe("normaliseAngle", () => {
  it.each([[0, 0], [180, 180], [-180, 180], [190, -170], [-190, 170], [540, 180], [725, 5], [-0, 0]])("%s → %s", (a, want) => {
    expect(Object.is(normaliseAngle(a), want)).toBe(true);
  });
});

describe("turn", () => {
  it.each<[string, unknown, number, number, boolean, number]>([
    ["follows the pointer around the centre", 0, 0, 37, false, 37],
    ["adds to the rotation at the press", 30, 10, 40, false, 60],
    ["wraps past 180", 170, 0, 20, false, -170],
    ["Shift snaps to 15°", 0, 0, 37, true, 30],
    ["Shift snaps the sum, not the movement", 10, 0, 25, true, 30],
    ["rounds to 0.01", 0, 0, 12.3456, false, 12.35],
    ["a stored rotation outside the range is normalised", 370, 0, 0, false, 10],
  ])("%s", (_, rotation, from, to, shift, want) => {
    const t = startTurn("n", box, rotation, at(from));
    expect(turnTo(t, at(to), shift)).toBeCloseTo(want, 9);
  });

  it.each<[string, number, number, Record<string, unknown> | null]>([
    ["writes the new rotation", 0, 45, { rotation: 45 }],
    ["back to 0 writes null", 45, -45, { rotation: null }],
    ["no change writes nothing", 20, 0, null],
  ])("%s", (_, base, by, want) => {
    const t = startTurn("n", box, base, at(0));
    turnTo(t, at(by), false);
    expect(turnOps(t)).toEqual(want ? [{ op: "update", id: "n", props: want }] : []);
  });

  it("Shift lands on 0 and writes null", () => {
    const t = startTurn("n", box, 20, at(0));
    turnTo(t, at(-24), true);
    expect(turnOps(t)).toEqual([{ op: "update", id: "n", props: { rotation: null } }]);
  });

  it("badge", () => {
    expect(angleBadge(-37.5)).toBe("-37.5°");
  });
});
