import { describe, expect, it } from "vitest";
import type { DocNode } from "../document/expand";
import type { Rect } from "../geometry/viewport";
import {
  buildAlign, buildBoolean, buildDistribute, buildDelete, buildDetach, buildDuplicate, buildFlip, buildFrameSelection, buildGroup, buildHide,
  buildLock, buildMakeComponent, buildRemoveComponent, buildUngroup, buildZOrder, refusals, type Built, type EditContext,
} from "./builders";
import { neighbours } from "./navigate";

const B = (x: number, y: number, width: number, height: number): Rect => ({ x, y, width, height });

// A frame at (100, 100) with three rectangles at (10, 10), (50, 10), (10, 80); a second frame with
// a text; a horizontal auto layout with two children; a group and a boolean on the page.
function fixture(): EditContext {
  const page: DocNode[] = [
    {
      id: "f", type: "frame", name: "Frame 1", layout: "none", x: 100, y: 100, width: 300, height: 300,
      children: [
        { id: "r1", type: "rectangle", name: "Rectangle 1", x: 10, y: 10, width: 30, height: 20, fill: "#f00" },
        { id: "r2", type: "rectangle", name: "Rectangle 2", x: 50, y: 10, width: 30, height: 20 },
        { id: "r3", type: "rectangle", name: "Rectangle 3", x: 10, y: 80, width: 30, height: 20 },
        { id: "t", type: "text", name: "Text 1", x: 200, y: 200, width: 50, height: 20 },
      ],
    },
    { id: "g2", type: "frame", name: "Frame 2", layout: "none", x: 500, y: 0, width: 100, height: 100, children: [{ id: "e", type: "ellipse", x: 0, y: 0, width: 10, height: 10 }] },
    {
      id: "row", type: "frame", layout: "horizontal", x: 0, y: 500, width: 200, height: 50,
      children: [{ id: "a1", type: "rectangle", width: 20, height: 20 }, { id: "a2", type: "rectangle", width: 20, height: 20 }],
    },
    { id: "grp", type: "group", name: "Group 4", x: 700, y: 50, children: [{ id: "c1", type: "rectangle", x: 0, y: 0 }, { type: "note" } as DocNode, { id: "c2", type: "ellipse", x: 20, y: 5 }] },
    { id: "bool", type: "boolean", operation: "union", x: 900, y: 0, children: [{ id: "b1", type: "rectangle", x: 1, y: 2 }] },
    { id: "inst", type: "ref", ref: "grp", x: 0, y: 900, flipX: true },
  ];
  const boxes: Record<string, Rect> = {
    f: B(100, 100, 300, 300), r1: B(110, 110, 30, 20), r2: B(150, 110, 30, 20), r3: B(110, 180, 30, 20), t: B(300, 300, 50, 20),
    g2: B(500, 0, 100, 100), e: B(500, 0, 10, 10), row: B(0, 500, 200, 50), a1: B(0, 500, 20, 20), a2: B(20, 500, 20, 20),
    grp: B(700, 50, 40, 20), c1: B(700, 50, 10, 10), c2: B(720, 55, 20, 15), bool: B(900, 0, 10, 10), inst: B(0, 900, 40, 20),
  };
  return { page, boxOf: (id) => boxes[id] };
}

const ops = (b: Built): unknown[] => ("ops" in b ? b.ops : [b]);

describe("group and frame selection", () => {
  it("groups three rectangles at their union inside the frame and puts the group back in their place", () => {
    expect(buildGroup(fixture(), ["r3", "r1", "r2"])).toEqual({
      ops: [
        { op: "insert", parent: "f", node: { type: "group", name: "Group 5", x: 10, y: 10 } },
        { op: "move", id: "r1", parent: "$0" },
        { op: "update", id: "r1", props: { x: 0, y: 0 } },
        { op: "move", id: "r2", parent: "$0" },
        { op: "update", id: "r2", props: { x: 40, y: 0 } },
        { op: "move", id: "r3", parent: "$0" },
        { op: "update", id: "r3", props: { x: 0, y: 70 } },
        { op: "move", id: "$0", parent: "f", index: 0 },
      ],
      select: { made: [0] },
    });
  });

  it("frames the selection with no layout and the union's size", () => {
    const b = buildFrameSelection(fixture(), ["r2", "t"]);
    expect(ops(b)).toEqual([
      { op: "insert", parent: "f", node: { type: "frame", name: "Frame 3", layout: "none", width: 200, height: 210, x: 50, y: 10 } },
      { op: "move", id: "r2", parent: "$0" },
      { op: "update", id: "r2", props: { x: 0, y: 0 } },
      { op: "move", id: "t", parent: "$0" },
      { op: "update", id: "t", props: { x: 150, y: 190 } },
      { op: "move", id: "$0", parent: "f", index: 2 },
    ]);
  });

  it("places a group of top-level nodes relative to the page", () => {
    const b = buildGroup(fixture(), ["grp", "g2"]);
    expect(ops(b)).toContainEqual({ op: "insert", parent: "document", node: { type: "group", name: "Group 5", x: 500, y: 0 } });
    expect(ops(b)).toContainEqual({ op: "move", id: "$0", parent: "document", index: 2 });
  });

  it.each<[string, (c: EditContext, ids: string[]) => Built, string[], string]>([
    ["group across two frames", buildGroup, ["r1", "e"], refusals.group],
    ["frame across two frames", buildFrameSelection, ["r1", "e"], refusals.frame],
    ["group of an instance path", buildGroup, ["inst/c1"], refusals.group],
    ["group of an unknown id", buildGroup, ["r1", "nope"], refusals.group],
    ["group without a selection", buildGroup, [], refusals.group],
  ])("refuses %s", (_, build, ids, text) => {
    expect(build(fixture(), ids)).toEqual({ refusal: text });
  });

  it("refuses nodes without a box", () => {
    const c = fixture();
    expect(buildGroup({ page: c.page, boxOf: (id) => (id === "r1" ? undefined : c.boxOf(id)) }, ["r1", "r2"])).toEqual({ refusal: refusals.group });
  });
});

describe("boolean", () => {
  it("combines shapes named by the operation, with the first node's paint", () => {
    const b = buildBoolean(fixture(), ["r2", "r1"], "subtract");
    expect(ops(b)[0]).toEqual({ op: "insert", parent: "f", node: { type: "boolean", name: "Subtract 1", operation: "subtract", fill: "#f00", x: 10, y: 10 } });
    expect(ops(b)).toHaveLength(6);
  });

  it("changes a single boolean's operation in place", () => {
    expect(buildBoolean(fixture(), ["bool"], "exclude")).toEqual({ ops: [{ op: "update", id: "bool", props: { operation: "exclude" } }], select: { ids: ["bool"] } });
  });

  it.each([
    ["a rectangle and a text", ["r1", "t"]],
    ["a single rectangle", ["r1"]],
    ["shapes of two parents", ["r1", "e"]],
  ])("refuses %s", (_, ids) => {
    expect(buildBoolean(fixture(), ids, "union")).toEqual({ refusal: refusals.boolean });
  });
});

describe("ungroup", () => {
  it("releases children with ids into the group's place, adding the group's position, and selects them", () => {
    expect(buildUngroup(fixture(), ["grp", "bool"])).toEqual({
      ops: [
        { op: "move", id: "b1", parent: "document", index: 4 },
        { op: "update", id: "b1", props: { x: 901, y: 2 } },
        { op: "delete", id: "bool" },
        { op: "move", id: "c1", parent: "document", index: 3 },
        { op: "update", id: "c1", props: { x: 700, y: 50 } },
        { op: "move", id: "c2", parent: "document", index: 4 },
        { op: "update", id: "c2", props: { x: 720, y: 55 } },
        { op: "delete", id: "grp" },
      ],
      select: { ids: ["b1", "c1", "c2"] },
    });
  });

  it("keeps positions out of an auto layout parent", () => {
    const c = fixture();
    (c.page[2].children as DocNode[]).push({ id: "ig", type: "group", x: 5, y: 5, children: [{ id: "k", type: "rectangle", x: 1, y: 1 }] });
    expect(ops(buildUngroup(c, ["ig"]))).toEqual([{ op: "move", id: "k", parent: "row", index: 2 }, { op: "delete", id: "ig" }]);
  });

  it("does nothing for other nodes", () => {
    expect(ops(buildUngroup(fixture(), ["r1", "f"]))).toEqual([]);
  });
});

describe("z-order", () => {
  it.each<[string, string[], "forward" | "front" | "backward" | "back", object[]]>([
    ["forward of the top-most child sends nothing", ["t"], "forward", []],
    ["backward of the bottom-most child sends nothing", ["r1"], "backward", []],
    ["forward by one", ["r2"], "forward", [{ op: "move", id: "r2", parent: "f", index: 2 }]],
    ["backward by one", ["r3"], "backward", [{ op: "move", id: "r3", parent: "f", index: 1 }]],
    ["front keeps the order of two nodes", ["r1", "r2"], "front", [{ op: "move", id: "r2", parent: "f", index: 3 }, { op: "move", id: "r1", parent: "f", index: 2 }]],
    ["back keeps the order of two nodes", ["r3", "t"], "back", [{ op: "move", id: "r3", parent: "f", index: 0 }, { op: "move", id: "t", parent: "f", index: 1 }]],
    ["forward with the top-most selected keeps the order", ["r3", "t"], "forward", []],
    ["backward with the bottom-most selected keeps the order", ["r1", "r2"], "backward", []],
    ["per parent", ["r1", "g2"], "front", [{ op: "move", id: "g2", parent: "document", index: 5 }, { op: "move", id: "r1", parent: "f", index: 3 }]],
  ])("%s", (_, ids, dir, want) => {
    expect(ops(buildZOrder(fixture(), ids, dir))).toEqual(want);
  });
});

describe("align", () => {
  it.each<[string, string[], Parameters<typeof buildAlign>[2], object[]]>([
    ["left over three boxes", ["r1", "r2", "r3"], "left", [{ op: "update", id: "r2", props: { x: 10 } }]],
    ["right over three boxes", ["r1", "r2", "r3"], "right", [{ op: "update", id: "r1", props: { x: 50 } }, { op: "update", id: "r3", props: { x: 50 } }]],
    ["horizontal centres", ["r1", "r2", "r3"], "hcentre", [{ op: "update", id: "r1", props: { x: 30 } }, { op: "update", id: "r2", props: { x: 30 } }, { op: "update", id: "r3", props: { x: 30 } }]],
    ["bottom", ["r1", "r2", "r3"], "bottom", [{ op: "update", id: "r1", props: { y: 80 } }, { op: "update", id: "r2", props: { y: 80 } }]],
    ["vertical centres across parents", ["r1", "e"], "vcentre", [{ op: "update", id: "r1", props: { y: -45 } }, { op: "update", id: "e", props: { y: 60 } }]],
    ["skips nodes in auto layouts", ["a1", "r1"], "bottom", [{ op: "update", id: "r1", props: { y: 400 } }]],
    ["skips a node whose parent is selected", ["f", "r1"], "right", []],
    ["one node inside its parent", ["r1"], "right", [{ op: "update", id: "r1", props: { x: 270 } }]],
    ["one node centred in its parent", ["r1"], "vcentre", [{ op: "update", id: "r1", props: { y: 140 } }]],
    ["one top-level node has no parent box", ["g2"], "left", []],
    ["one node in an auto layout", ["a1"], "bottom", []],
  ])("%s", (_, ids, edge, want) => {
    expect(ops(buildAlign(fixture(), ids, edge))).toEqual(want);
  });
});

describe("distribute", () => {
  it.each<[string, string[], "x" | "y", object[]]>([
    ["equal horizontal gaps, the first and last stay", ["t", "r1", "r2"], "x", [{ op: "update", id: "r2", props: { x: 105 } }]],
    ["equal vertical gaps", ["r3", "t", "r1"], "y", [{ op: "update", id: "r3", props: { y: 105 } }]],
    ["two layers change nothing", ["r1", "r2"], "x", []],
    ["layers in an auto layout are left out", ["a1", "r1", "r2"], "x", []],
    ["layers inside a selected one are left out", ["f", "r1", "r2", "r3"], "x", []],
  ])("%s", (_, ids, axis, want) => {
    expect(ops(buildDistribute(fixture(), ids, axis))).toEqual(want);
  });
});

describe("flip, hide and lock", () => {
  it.each<[string, Built, object[]]>([
    ["flip sets true when not all are flipped", buildFlip(fixture(), ["inst", "r1"], "x"), [{ op: "update", id: "inst", props: { flipX: true } }, { op: "update", id: "r1", props: { flipX: true } }]],
    ["flip writes null when all are flipped", buildFlip(fixture(), ["inst"], "x"), [{ op: "update", id: "inst", props: { flipX: null } }]],
    ["flip vertically", buildFlip(fixture(), ["inst"], "y"), [{ op: "update", id: "inst", props: { flipY: true } }]],
    ["hide", buildHide(fixture(), ["r1"]), [{ op: "update", id: "r1", props: { enabled: false } }]],
    ["lock", buildLock(fixture(), ["r1"]), [{ op: "update", id: "r1", props: { locked: true } }]],
  ])("%s", (_, b, want) => {
    expect(ops(b)).toEqual(want);
  });

  it("show and unlock write null when all are set", () => {
    const c = fixture();
    const [r1, r2] = c.page[0].children as DocNode[];
    r1.enabled = false;
    r2.enabled = false;
    r1.locked = true;
    expect(ops(buildHide(c, ["r1", "r2"]))).toEqual([{ op: "update", id: "r1", props: { enabled: null } }, { op: "update", id: "r2", props: { enabled: null } }]);
    expect(ops(buildLock(c, ["r1"]))).toEqual([{ op: "update", id: "r1", props: { locked: null } }]);
    expect(ops(buildLock(c, ["r1", "r2"]))).toEqual([{ op: "update", id: "r1", props: { locked: true } }, { op: "update", id: "r2", props: { locked: true } }]);
  });
});

describe("duplicate, delete, components, detach", () => {
  it("duplicates highest index first; a top-level copy moves right by its width + 40", () => {
    expect(buildDuplicate(fixture(), ["r1", "g2", "r3"])).toEqual({
      ops: [
        { op: "copy", id: "r3", parent: "f", index: 3 },
        { op: "copy", id: "g2", parent: "document", index: 2, props: { x: 640 } },
        { op: "copy", id: "r1", parent: "f", index: 1 },
      ],
      select: { made: "all" },
    });
  });

  it("deletes the selected nodes and clears the selection", () => {
    expect(buildDelete(fixture(), ["r1", "t"])).toEqual({ ops: [{ op: "delete", id: "r1" }, { op: "delete", id: "t" }], select: { ids: [] } });
  });

  it("hides instance paths in their instance instead of deleting", () => {
    expect(buildDelete(fixture(), ["inst/c1", "inst/c2"])).toEqual({
      ops: [{ op: "update", id: "inst/c1", props: { enabled: false } }, { op: "update", id: "inst/c2", props: { enabled: false } }],
      select: { ids: [] },
      toast: refusals.instanceHidden,
    });
  });

  it("makes components of plain nodes only", () => {
    const c = fixture();
    (c.page[0].children as DocNode[])[1].reusable = true;
    expect(ops(buildMakeComponent(c, ["r1", "r2", "inst"]))).toEqual([{ op: "update", id: "r1", props: { reusable: true } }]);
    expect(buildMakeComponent(c, ["r2", "inst"])).toEqual({ refusal: refusals.component });
    expect(ops(buildRemoveComponent(c, ["r1", "r2"]))).toEqual([{ op: "update", id: "r2", props: { reusable: null } }]);
  });

  it("detaches instances and selects the results", () => {
    expect(buildDetach(fixture(), ["inst", "r1"])).toEqual({ ops: [{ op: "detach", id: "inst" }], select: { made: "all" } });
    expect(buildDetach(fixture(), ["r1"])).toEqual({ refusal: refusals.detach });
  });
});

describe("neighbours", () => {
  it.each<[string, string[], Parameters<typeof neighbours>[2], string[] | null]>([
    ["siblings of a child", ["r2"], "siblings", ["r1", "r2", "r3", "t"]],
    ["the top-level nodes without a selection", [], "siblings", ["f", "g2", "row", "grp", "bool", "inst"]],
    ["the first child with an id", ["f"], "child", ["r1"]],
    ["no child of a leaf", ["r1"], "child", null],
    ["the parent", ["r1"], "parent", ["f"]],
    ["no parent of a top-level node", ["f"], "parent", null],
    ["the next sibling", ["r1"], "next", ["r2"]],
    ["the next sibling wraps", ["t"], "next", ["r1"]],
    ["the previous sibling wraps", ["f"], "previous", ["inst"]],
    ["next skips children without ids", ["c1"], "next", ["c2"]],
  ])("%s", (_, sel, which, want) => {
    expect(neighbours(fixture().page, sel, which)).toEqual(want);
  });
});
