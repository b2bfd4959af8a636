import { describe, expect, it } from "vitest";
import { drawnGroupBox } from "./groupBox";

describe("drawnGroupBox", () => {
  const group = { x: 100, y: 50, width: 1089, height: 595 };
  it.each([
    ["a fixed-width child wider than the group widens it", [{ id: "wide", x: 100, y: 50, width: 1280, height: 595 }], { x: 100, y: 50, width: 1280, height: 595 }],
    ["a child below widens it downwards", [{ id: "low", x: 120, y: 600, width: 10, height: 100 }], { x: 100, y: 50, width: 1089, height: 650 }],
    ["children inside leave it as it is", [{ id: "in", x: 110, y: 60, width: 10, height: 10 }], group],
    ["a child left of or above the origin never moves it", [{ id: "out", x: 0, y: 0, width: 50, height: 50 }], group],
  ])("%s", (_name, inside, want) => {
    expect(drawnGroupBox(group, inside)).toEqual(want);
  });
});
