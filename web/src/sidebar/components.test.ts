// @vitest-environment happy-dom
import { describe, expect, it } from "vitest";
import { indexTree } from "../editor/tree";
import type { Rect } from "../geometry/viewport";
import { componentsOf, filterComponents, placeInstanceOps } from "./components";

const root = {
  children: [
    {
      id: "p1", type: "page", children: [
        { id: "btn", type: "frame", name: "Button", reusable: true, width: 120, height: 40, children: [{ id: "ico", type: "icon", reusable: true }] },
        {
          id: "set", type: "frame", name: "Chip", componentSet: true, children: [
            { id: "v1", type: "frame", name: "State=On", reusable: true }, { id: "v2", type: "frame", name: "State=Off", reusable: true },
          ],
        },
        { id: "plain", type: "rectangle" },
      ],
    },
    { id: "p2", type: "page", children: [{ id: "card", type: "frame", reusable: true }, { type: "frame", reusable: true }] },
  ],
};

describe("component list", () => {
  it("lists reusable nodes in document order, a set as its first variant under the set's name", () => {
    expect(componentsOf(root).map((c) => [c.id, c.label])).toEqual([
      ["btn", "Button"], ["ico", "icon"], ["v1", "Chip"], ["card", "frame"],
    ]);
  });

  it.each([
    ["chi", ["v1"]],
    ["ICON", ["ico"]],
    ["frame", ["btn", "v1", "card"]],
    ["", ["btn", "ico", "v1", "card"]],
    ["nothing", []],
  ])("filters %j on name or type", (search, want) => {
    expect(filterComponents(componentsOf(root), search).map((c) => c.id)).toEqual(want);
  });
});

describe("instance placement", () => {
  // Page: frame F at (100, 100) 400 × 300 without layout holding the component K; row R with auto layout.
  const page = [
    { id: "F", type: "frame", layout: "none", children: [{ id: "K", type: "frame", reusable: true, name: "Kit", width: 50, height: 30 }] },
    { id: "R", type: "frame", layout: "horizontal", children: [{ id: "c1", type: "rectangle" }, { id: "c2", type: "rectangle" }] },
  ];
  const boxes: Record<string, Rect> = {
    F: { x: 100, y: 100, width: 400, height: 300 },
    K: { x: 120, y: 120, width: 60, height: 20 },
    R: { x: 600, y: 0, width: 300, height: 100 },
    c1: { x: 600, y: 0, width: 100, height: 100 },
    c2: { x: 700, y: 0, width: 100, height: 100 },
  };
  const env = { ix: indexTree(page), boxOf: (id: string) => boxes[id] };
  const kit = { id: "K", label: "Kit", type: "frame", node: page[0].children![0] };
  const loose = { id: "L", label: "frame", type: "frame", node: { id: "L", type: "frame", width: 10, height: "x" } };

  it.each([
    ["on the page: centred at the point with its render size", kit, { x: 1000, y: 1000 },
      { op: "insert", parent: "document", node: { type: "ref", ref: "K", name: "Kit", x: 970, y: 990 } }],
    ["over its own parent frame: placed in that frame", kit, { x: 300, y: 300 },
      { op: "insert", parent: "F", node: { type: "ref", ref: "K", name: "Kit", x: 170, y: 190 } }],
    ["over the component itself: on the page", { ...kit, id: "F", node: { name: "Kit" } }, { x: 300, y: 300 },
      { op: "insert", parent: "document", node: { type: "ref", ref: "F", name: "Kit", x: 100, y: 150 } }],
    ["into an auto layout: by index, without a position", kit, { x: 690, y: 50 },
      { op: "insert", parent: "R", index: 1, node: { type: "ref", ref: "K", name: "Kit" } }],
    ["without a render: its own numeric size, else 0, and the name Instance", loose, { x: 5, y: 5 },
      { op: "insert", parent: "document", node: { type: "ref", ref: "L", name: "Instance", x: 0, y: 5 } }],
  ])("%s", (_, comp, at, want) => {
    expect(placeInstanceOps(env, comp, at)).toEqual([want]);
  });
});
