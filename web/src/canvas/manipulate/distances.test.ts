import { describe, expect, it } from "vitest";
import { distanceLines, distanceTarget } from "./distances";

const R = (x: number, y: number, width: number, height: number) => ({ x, y, width, height });

describe("distanceTarget", () => {
  it.each<[string, string | null, string[], string | null, string | null]>([
    ["the hovered node", "h", ["s"], "p", "h"],
    ["the parent when the hovered node is selected", "s", ["s"], "p", "p"],
    ["the parent when nothing is hovered", null, ["s"], "p", "p"],
    ["nothing for a top-level node without hover", null, ["s"], null, null],
  ])("%s", (_, hovered, sel, parent, want) => {
    expect(distanceTarget(hovered, sel, parent)).toBe(want);
  });
});

describe("distanceLines", () => {
  it("to the parent: four lines from the inner box's sides along its centre lines", () => {
    expect(distanceLines(R(20, 30, 60, 40), R(0, 0, 200, 100))).toEqual([
      { x1: 0, y1: 50, x2: 20, y2: 50, value: 20 },
      { x1: 80, y1: 50, x2: 200, y2: 50, value: 120 },
      { x1: 50, y1: 0, x2: 50, y2: 30, value: 30 },
      { x1: 50, y1: 70, x2: 50, y2: 100, value: 30 },
    ]);
  });

  it("the inner box may be the other one, and sides that touch give no line", () => {
    expect(distanceLines(R(0, 0, 200, 100), R(0, 30, 60, 40)).map((l) => l.value)).toEqual([140, 30, 30]);
  });

  it("to a node beside it: one horizontal line at the middle of their vertical overlap", () => {
    expect(distanceLines(R(0, 0, 100, 100), R(150.4, 50, 50, 100))).toEqual([{ x1: 100, y1: 75, x2: 150.4, y2: 75, value: 50 }]);
  });

  it("to a node below and to the right: both lines, between the centres", () => {
    expect(distanceLines(R(0, 0, 100, 100), R(130, 160, 40, 40))).toEqual([
      { x1: 100, y1: 115, x2: 130, y2: 115, value: 30 },
      { x1: 100, y1: 100, x2: 100, y2: 160, value: 60 },
    ]);
  });

  it("to a node above and to the left", () => {
    expect(distanceLines(R(200, 200, 10, 10), R(0, 0, 100, 100)).map((l) => l.value)).toEqual([100, 100]);
  });

  it("overlapping boxes give nothing", () => {
    expect(distanceLines(R(0, 0, 100, 100), R(50, 50, 100, 100))).toEqual([]);
  });
});
