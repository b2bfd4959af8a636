import { describe, expect, it } from "vitest";
import { dropParent, insertOps } from "./insert";
import type { DocNode } from "../document/expand";
import { indexTree } from "./tree";
import type { Rect } from "../geometry/viewport";

const tree: DocNode[] = [
  {
    id: "page-frame", type: "frame", layout: "none",
    children: [
      { id: "inner", type: "frame", layout: "none", children: [] },
      { id: "twin", type: "group", children: [] },
      { id: "shape", type: "rectangle" },
      { id: "card", type: "ref" },
    ],
  },
  {
    id: "row", type: "frame", // no layout: a row
    children: [
      { id: "r0", type: "rectangle" },
      { id: "abs", type: "rectangle", layoutPosition: "absolute" },
      { id: "r1", type: "rectangle" },
    ],
  },
  { id: "col", type: "frame", layout: "vertical", children: [{ id: "c0", type: "text" }, { id: "c1", type: "text" }] },
];

const boxes: Record<string, Rect> = {
  "page-frame": { x: 0, y: 0, width: 400, height: 400 },
  inner: { x: 100, y: 100, width: 100, height: 100 },
  twin: { x: 100, y: 100, width: 100, height: 100 },
  shape: { x: 300, y: 300, width: 10, height: 10 },
  card: { x: 0, y: 0, width: 50, height: 50 },
  "card/x": { x: 0, y: 0, width: 20, height: 20 },
  row: { x: 1000, y: 0, width: 300, height: 100 },
  r0: { x: 1000, y: 0, width: 100, height: 100 },
  abs: { x: 1000, y: 0, width: 10, height: 10 },
  r1: { x: 1100, y: 0, width: 100, height: 100 },
  col: { x: 2000, y: 0, width: 100, height: 200 },
  c0: { x: 2000, y: 0, width: 100, height: 100 },
  c1: { x: 2000, y: 100, width: 100, height: 100 },
};
const boxOf = (id: string) => boxes[id];
const ix = indexTree(tree);

describe("drop parent", () => {
  it.each([
    { name: "empty canvas gives the page", p: { x: -50, y: -50 }, want: "document" },
    { name: "the smallest container wins", p: { x: 320, y: 20 }, want: "page-frame" },
    { name: "a later one wins a tie of equal boxes", p: { x: 150, y: 150 }, want: "twin" },
    { name: "shapes and instances are no containers", p: { x: 305, y: 305 }, want: "page-frame" },
    { name: "an instance's inside is skipped", p: { x: 10, y: 10 }, want: "page-frame" },
    { name: "edges count as inside", p: { x: 1300, y: 100 }, want: "row" },
  ])("$name", ({ p, want }) => {
    expect(dropParent(ix, boxOf, p)).toBe(want);
  });

  it("is the page without a tree", () => {
    expect(dropParent(null, boxOf, { x: 150, y: 150 })).toBe("document");
  });
});

describe("insert operation", () => {
  const node = { type: "rectangle", name: "R" };
  const r = (x: number, y: number, width = 40, height = 40): Rect => ({ x, y, width, height });

  it("places on the page at rounded canvas coordinates", () => {
    expect(insertOps(ix, boxOf, "document", [{ node, rect: r(10.4, 20.6) }])).toEqual([
      { op: "insert", parent: "document", node: { ...node, x: 10, y: 21 } },
    ]);
  });

  it("places inside a free container relative to its box", () => {
    expect(insertOps(ix, boxOf, "inner", [{ node, rect: r(130.2, 149.7) }])).toEqual([
      { op: "insert", parent: "inner", node: { ...node, x: 30, y: 50 } },
    ]);
  });

  it("inserts into a row by the centre along x, skipping absolute children, without x and y", () => {
    // centre 1070: r0's centre 1050 is before it, abs is skipped, r1 (index 2) is past it.
    expect(insertOps(ix, boxOf, "row", [{ node, rect: r(1050, 0) }])).toEqual([
      { op: "insert", parent: "row", index: 2, node },
    ]);
    // Past every child: appended; several get consecutive indexes.
    const ops = insertOps(ix, boxOf, "row", [{ node, rect: r(1250, 0) }, { node, rect: r(1000, 0) }]);
    expect(ops.map((o) => o.index)).toEqual([3, 4]);
  });

  it("inserts into a column by the centre along y", () => {
    expect(insertOps(ix, boxOf, "col", [{ node, rect: r(2000, 0, 10, 10) }])[0].index).toBe(0);
    expect(insertOps(ix, boxOf, "col", [{ node, rect: r(2000, 120, 10, 10) }])[0].index).toBe(1);
  });
});
