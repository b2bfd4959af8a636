import { describe, expect, it } from "vitest";
import { dropMove, placeAt, whereIn, type DropPlace } from "./drop";
import { layerRows } from "./rows";
import type { DocNode } from "../document/expand";

// Page: frame F (R1, R2, R3, text X), rectangle Q, boolean B (E), group G (empty).
const page: DocNode[] = [
  {
    id: "F", type: "frame", children: [
      { id: "R1", type: "rectangle" }, { id: "R2", type: "rectangle" }, { id: "R3", type: "rectangle" }, { id: "X", type: "text" },
    ],
  },
  { id: "Q", type: "rectangle" },
  { id: "B", type: "boolean", children: [{ id: "E", type: "ellipse" }] },
  { id: "G", type: "group", children: [] },
  { id: "T", type: "text" },
];
const expanded = new Set(["F", "B"]);
const rows = layerRows(page, expanded);

describe("drop place in a row", () => {
  it.each([
    ["frame", 0.1, "above"], ["frame", 0.25, "inside"], ["frame", 0.5, "inside"], ["frame", 0.75, "inside"], ["frame", 0.9, "below"],
    ["group", 0.6, "inside"], ["boolean", 0.4, "inside"],
    ["rectangle", 0.3, "above"], ["rectangle", 0.5, "below"], ["rectangle", 0.7, "below"], ["text", 0.49, "above"],
  ] as const)("a %s row at %f of its height takes the drop %s", (type, fraction, want) => {
    expect(whereIn({ id: "n", label: "n", type, depth: 0, hasChildren: false, hidden: false, locked: false, reusable: false, parentId: "document", index: 0 }, fraction)).toBe(want);
  });

  it("finds the row under the pointer, the last row below the list", () => {
    expect(placeAt(rows, 0, 28)).toEqual({ row: rows[0].id, where: "above" });
    expect(placeAt(rows, 28 * 2 + 27, 28)).toEqual({ row: rows[2].id, where: "below" });
    expect(placeAt(rows, 28 * rows.length + 500, 28)).toEqual({ row: rows[rows.length - 1].id, where: "below" });
    expect(placeAt([], 10, 28)).toBeNull();
  });
});

describe("drop move", () => {
  const move = (id: string, parent: string, index: number) => ({ target: { parent, index }, op: { op: "move", id, parent, index } });
  it.each<[string, string, DropPlace, ReturnType<typeof move> | { refused: string }]>([
    ["on the middle of a frame's row: its last child", "Q", { row: "F", where: "inside" }, move("Q", "F", 4)],
    ["on the middle of an empty group: its only child", "Q", { row: "G", where: "inside" }, move("Q", "G", 0)],
    ["above a rectangle: the next index in its parent", "Q", { row: "R2", where: "above" }, move("Q", "F", 2)],
    ["below a rectangle: its own index", "Q", { row: "R2", where: "below" }, move("Q", "F", 1)],
    ["below an open frame with children: its last child", "T", { row: "F", where: "below" }, move("T", "F", 4)],
    ["below a closed row: the row's index on the page", "R1", { row: "G", where: "below" }, move("R1", "document", 3)],
    ["a move to a later index within one parent lowers it by one", "R1", { row: "R3", where: "above" }, move("R1", "F", 2)],
    ["a move to an earlier index within one parent keeps it", "X", { row: "R1", where: "below" }, move("X", "F", 0)],
    ["a shape into a boolean", "Q", { row: "B", where: "inside" }, move("Q", "B", 1)],
    ["a text into a boolean is refused", "T", { row: "B", where: "inside" }, { refused: "boolean" }],
    ["a frame into its own child is refused", "F", { row: "R1", where: "above" }, { refused: "cycle" }],
    ["a frame into itself is refused", "F", { row: "F", where: "inside" }, { refused: "cycle" }],
    ["the same place (above the next sibling) is refused", "R1", { row: "R2", where: "below" }, { refused: "unchanged" }],
    ["the same place (below the previous sibling) is refused", "R2", { row: "R1", where: "above" }, { refused: "unchanged" }],
    ["the last child dropped inside its own parent again is refused", "X", { row: "F", where: "inside" }, { refused: "unchanged" }],
    ["an unknown node is refused", "nope", { row: "F", where: "inside" }, { refused: "missing" }],
  ])("%s", (_, dragged, place, want) => {
    expect(dropMove(page, rows, expanded, dragged, place)).toEqual(want);
  });

  it("refuses a row that holds children but cannot take more", () => {
    const withText: DocNode[] = [{ id: "P", type: "text", children: [{ id: "k", type: "rectangle" }] }, { id: "Q", type: "rectangle" }];
    const open = new Set(["P"]);
    expect(dropMove(withText, layerRows(withText, open), open, "Q", { row: "P", where: "below" })).toEqual({ refused: "container" });
  });
});
