import { describe, expect, it } from "vitest";
import { ancestorsOf, focusAfterDelete, layerRows, type LayerRow } from "./rows";

// Page: frame F (children A, B, group G (child C)), then text T on top.
const page = [
  {
    id: "F", type: "frame", name: "Card", children: [
      { id: "A", type: "rectangle", name: "Back" },
      { id: "B", type: "text", name: "Title", enabled: false },
      { id: "G", type: "group", name: "Icons", locked: true, children: [{ id: "C", type: "ellipse" }] },
      { type: "rectangle", name: "no id" },
    ],
  },
  { id: "T", type: "text", name: "Caption" },
  { id: "U", type: "boolean", operation: "subtract", children: [] },
];

const ids = (rows: LayerRow[]) => rows.map((r) => r.id);

describe("layer rows", () => {
  it.each([
    ["nothing expanded", [], ["U", "T", "F"]],
    ["the frame expanded", ["F"], ["U", "T", "F", "G", "B", "A"]],
    ["frame and group expanded", ["F", "G"], ["U", "T", "F", "G", "C", "B", "A"]],
    ["only the inner group expanded", ["G"], ["U", "T", "F"]],
  ])("lists the last child first with %s", (_, open, want) => {
    expect(ids(layerRows(page, new Set(open)))).toEqual(want);
  });

  it("gives each row its depth, parent, index, label and flags", () => {
    const rows = layerRows(page, new Set(["F", "G"]));
    const by = Object.fromEntries(rows.map((r) => [r.id, r]));
    expect(by.C).toMatchObject({ depth: 2, parentId: "G", index: 0, label: "ellipse", type: "ellipse", hasChildren: false });
    expect(by.G).toMatchObject({ depth: 1, parentId: "F", index: 2, locked: true, hidden: false, hasChildren: true });
    expect(by.B).toMatchObject({ hidden: true, label: "Title" });
    expect(by.U).toMatchObject({ label: "boolean", operation: "subtract", hasChildren: false, parentId: "document", index: 2 });
  });

  it.each([
    ["ti", ["T", "B"]],
    ["CAP", ["T"]],
    ["e", ["U", "C", "B"]],
    ["O", ["U", "T", "G"]],
    ["  back ", ["A"]],
    ["zzz", []],
  ])("searching %j lists matching labels flat, whatever is expanded", (search, want) => {
    const rows = layerRows(page, new Set(), search);
    expect(ids(rows)).toEqual(want);
    expect(rows.every((r) => r.depth === 0)).toBe(true);
  });

  it.each([
    ["C", ["F", "G"]],
    ["F", []],
    ["C/inner", ["F", "G"]],
    ["missing", []],
  ])("the ancestors of %s are %j", (id, want) => {
    expect(ancestorsOf(page, id)).toEqual(want);
  });
});

describe("focus after delete", () => {
  const rows = layerRows(page, new Set(["F", "G"])); // U T F G C B A
  it.each([
    ["a top-level row goes to the next top-level row", "T", ["T"], "F"],
    ["a child goes to its next sibling row, past the deleted group's children", "G", ["G"], "B"],
    ["the last row goes to the previous surviving row", "A", ["A"], "B"],
    ["several deleted: the next row at the same or a shallower depth", "G", ["G", "B"], "A"],
    ["a deep row with nothing after it at its depth goes to the previous row", "C", ["C", "B", "A"], "G"],
    ["everything deleted leaves no row", "U", ["U", "T", "F"], null],
  ])("%s", (_, from, deleted, want) => {
    expect(focusAfterDelete(rows, from, new Set(deleted))).toBe(want);
  });
});
