import { describe, expect, it } from "vitest";
import { slidesOf } from "./slides";

const page = [
  { id: "a", type: "frame", name: "Landing" },
  { id: "b", type: "frame", name: "Pricing", children: [{ id: "c", type: "text", name: "Landing copy" }] },
  { id: "n", type: "note" },
  { type: "frame", name: "no id" },
];
const boxes: Record<string, { x: number; y: number; width: number; height: number }> = {
  a: { x: 0, y: 0, width: 1440.4, height: 899.6 },
  n: { x: 0, y: 0, width: 200, height: 100 },
};

describe("slides", () => {
  it.each([
    ["", [["a", "Landing", "1440 × 900"], ["b", "Pricing", null], ["n", "note", "200 × 100"]]],
    ["land", [["a", "Landing", "1440 × 900"]]],
    ["NOTE", [["n", "note", "200 × 100"]]],
    ["frame", [["a", "Landing", "1440 × 900"], ["b", "Pricing", null]]],
    ["copy", []],
  ])("lists the top-level nodes matching %j with their size", (search, want) => {
    expect(slidesOf(page, (id) => boxes[id], search).map((s) => [s.id, s.label, s.size])).toEqual(want);
  });
});
