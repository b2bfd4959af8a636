import { describe, expect, it } from "vitest";
import { deeperSelection, hitTest, marqueeSelection, selectionDepth, type HitBox } from "./hitTest";
import type { DocNode } from "../document/expand";
import { chainOf, indexTree, rankOf } from "../editor/tree";

// Frame A holds card (with title and body) and a locked badge (with icon); frame B holds list.
const tree: DocNode[] = [
  {
    id: "A",
    type: "frame",
    children: [
      { id: "card", type: "frame", children: [{ id: "title", type: "text" }, { id: "body", type: "text" }] },
      { id: "badge", type: "frame", locked: true, children: [{ id: "icon", type: "rectangle" }] },
      { id: "hidden", type: "rectangle", enabled: false },
    ],
  },
  { id: "B", type: "frame", children: [{ id: "list", type: "frame", children: [{ id: "item", type: "text" }] }] },
];
const ix = indexTree(tree);

const boxes: HitBox[] = [
  { id: "A", x: 0, y: 0, width: 400, height: 400 },
  { id: "card", x: 10, y: 10, width: 200, height: 200 },
  { id: "title", x: 20, y: 20, width: 100, height: 20 },
  { id: "body", x: 20, y: 30, width: 100, height: 40 },
  { id: "badge", x: 300, y: 300, width: 50, height: 50 },
  { id: "icon", x: 310, y: 310, width: 10, height: 10 },
  { id: "hidden", x: 250, y: 10, width: 20, height: 20 },
  { id: "B", x: 500, y: 0, width: 300, height: 300 },
  { id: "list", x: 510, y: 10, width: 200, height: 200 },
  { id: "item", x: 520, y: 20, width: 50, height: 20 },
];
const boxOf = (id: string) => boxes.find((b) => b.id === id);

describe("ranks and hit test", () => {
  it("ranks in document order and instance paths just after their head", () => {
    expect([...ix.rank.keys()]).toEqual(["A", "card", "title", "body", "badge", "icon", "hidden", "B", "list", "item"]);
    expect(rankOf(ix, "card/x/y")).toBeCloseTo(1.002);
    expect(chainOf(ix, "card/x/y")).toEqual(["A", "card", "card/x", "card/x/y"]);
  });

  it.each([
    { name: "the later of two overlapping siblings", p: { x: 50, y: 35 }, want: "body" },
    { name: "a child over its parent", p: { x: 15, y: 15 }, want: "card" },
    { name: "a child over its parent even when smaller boxes come first", p: { x: 530, y: 25 }, want: "item" },
    { name: "a locked child left out for its parent", p: { x: 315, y: 315 }, want: "A" },
    { name: "edges included", p: { x: 400, y: 400 }, want: "A" },
    { name: "empty canvas", p: { x: 450, y: 450 }, want: null },
  ])("$name", ({ p, want }) => {
    expect(hitTest(boxes, p, ix)).toBe(want);
  });

  it("never lets a parent listed after its child win", () => {
    const reversed = [...boxes].reverse();
    expect(hitTest(reversed, { x: 25, y: 25 }, ix)).toBe("title");
  });
});

describe("selection depth", () => {
  it.each([
    { name: "no selection selects the direct child of the frame", t: "title", s: null, deep: false, want: "card" },
    { name: "Mod+click selects the deepest node", t: "title", s: null, deep: true, want: "title" },
    { name: "a click inside the selection keeps it", t: "title", s: "card", deep: false, want: "card" },
    { name: "a click inside a kept child keeps that child", t: "title", s: "title", deep: false, want: "title" },
    { name: "a selected top-level frame gives way to its child", t: "title", s: "A", deep: false, want: "card" },
    { name: "a sibling at the same depth", t: "body", s: "title", deep: false, want: "body" },
    { name: "another frame's child selects its direct child", t: "item", s: "title", deep: false, want: "list" },
    { name: "a top-level node without children", t: "B", s: null, deep: false, want: "B" },
  ])("$name", ({ t, s, deep, want }) => {
    expect(selectionDepth(ix, t, s, deep)).toBe(want);
  });

  it("takes the hit itself without a page tree", () => {
    expect(selectionDepth(null, "title", null, false)).toBe("title");
  });

  it.each([
    { s: "card", want: "title" },
    { s: "A", want: "card" },
    { s: "title", want: "title" },
    { s: "item", want: "card" },
  ])("double-click from $s goes one level deeper", ({ s, want }) => {
    expect(deeperSelection(ix, "title", s)).toBe(want);
  });
});

describe("marquee", () => {
  it("selects the scope's visible unlocked children it touches", () => {
    expect(marqueeSelection(ix, "A", { x: 0, y: 0, width: 400, height: 400 }, boxOf)).toEqual(["card"]);
    expect(marqueeSelection(ix, null, { x: 390, y: 0, width: 200, height: 10 }, boxOf)).toEqual(["A", "B"]);
    expect(marqueeSelection(ix, "B", { x: 0, y: 0, width: 10, height: 10 }, boxOf)).toEqual([]);
  });

  it("adds to the held selection with Shift", () => {
    expect(marqueeSelection(ix, "A", { x: 0, y: 0, width: 50, height: 50 }, boxOf, ["x", "card"], true)).toEqual(["x", "card"]);
    expect(marqueeSelection(ix, null, { x: 600, y: 0, width: 5, height: 5 }, boxOf, ["A"], true)).toEqual(["A", "B"]);
    expect(marqueeSelection(ix, null, { x: 600, y: 0, width: 5, height: 5 }, boxOf, ["A"], false)).toEqual(["B"]);
  });
});
