// @vitest-environment happy-dom
import { beforeEach, describe, expect, it } from "vitest";
import type { EditOp, EditResult } from "../../daemon/types";
import type { DocNode } from "../../document/expand";
import { lookupNode } from "../../document/lookup";
import { indexTree } from "../../editor/tree";
import type { Rect } from "../../geometry/viewport";
import { Manipulator, type GestureModifiers, type ManipulateEnv } from "./controller";

const R = (x: number, y: number, width: number, height: number): Rect => ({ x, y, width, height });

// A free frame with pinned children, a boolean, an auto layout with padding and a gap, a text, a
// turned rectangle, a locked frame and an instance.
const page = (): DocNode[] => [
  { id: "frame", type: "frame", layout: "none", x: 0, y: 0, width: 400, height: 300, children: [
    { id: "pinR", type: "rectangle", x: 300, y: 10, width: 50, height: 50, constraints: { horizontal: "right", vertical: "top" } },
    { id: "wide", type: "rectangle", x: 10, y: 100, width: 100, height: 50, constraints: { horizontal: "left_right", vertical: "top" } },
    { id: "mid", type: "rectangle", x: 175, y: 200, width: 50, height: 50, constraints: { horizontal: "center", vertical: "top" } },
    { id: "txt", type: "text", x: 10, y: 260, content: "Hi" },
  ] },
  { id: "bool", type: "boolean", x: 1000, y: 0, children: [
    { id: "b1", type: "rectangle", x: 0, y: 0, width: 50, height: 100 },
    { id: "b2", type: "ellipse", x: 50, y: 0, width: 50, height: 100 },
  ] },
  { id: "row", type: "frame", layout: "horizontal", x: 2000, y: 0, width: "fit_content", height: 120, padding: [10, 20], gap: 8, children: [
    { id: "k1", type: "rectangle", width: 40, height: 40 }, { id: "k2", type: "rectangle", width: 40, height: 40 }, { id: "k3", type: "rectangle", width: 40, height: 40 },
  ] },
  { id: "turned", type: "rectangle", x: 3000, y: 0, width: 100, height: 100, rotation: 30, cornerRadius: 6 },
  { id: "locked", type: "frame", layout: "none", locked: true, x: 4000, y: 0, width: 100, height: 100, children: [] },
  { id: "inst", type: "ref", ref: "frame", x: 5000, y: 0 },
];

const boxes: Record<string, Rect> = {
  frame: R(0, 0, 400, 300), pinR: R(300, 10, 50, 50), wide: R(10, 100, 100, 50), mid: R(175, 200, 50, 50), txt: R(10, 260, 30, 20),
  bool: R(1000, 0, 100, 100), b1: R(1000, 0, 50, 100), b2: R(1050, 0, 50, 100),
  row: R(2000, 0, 176, 120), k1: R(2020, 10, 40, 40), k2: R(2068, 10, 40, 40), k3: R(2116, 10, 40, 40),
  turned: R(3000, 0, 100, 100), locked: R(4000, 0, 100, 100), inst: R(5000, 0, 400, 300), "inst/pinR": R(5300, 10, 50, 50),
};

const mods = (extra: Partial<GestureModifiers> = {}): GestureModifiers => ({
  shift: false, alt: false, snap: false, pointer: { x: 0, y: 0 }, free: false, keep: false, ...extra,
});

let doc: Document;
let sent: EditOp[][];

function setup(extra: Partial<ManipulateEnv> = {}) {
  const tree = page();
  const ix = indexTree(tree);
  const env: ManipulateEnv = {
    docId: "d",
    ix,
    lookup: (id) => lookupNode(tree as DocNode[], id),
    boxOf: (id) => boxes[id],
    frames: () => [],
    edit: (ops) => {
      sent.push(ops);
      return Promise.resolve({ ids: [], warnings: null } as EditResult);
    },
    paused: false,
    zoom: 1,
    rendered: () => undefined,
    element: (id) => doc.querySelector(`[data-pid="${id}"]`),
    ...extra,
  };
  return new Manipulator(env);
}

const styleOf = (id: string) => doc.querySelector(`[data-pid="${id}"]`)!.getAttribute("style") ?? "";

beforeEach(() => {
  doc = document.implementation.createHTMLDocument("f");
  doc.body.innerHTML = Object.keys(boxes).map((id) => `<div data-pid="${id}" style="left: 1px"></div>`).join("");
  sent = [];
});

describe("resize gesture", () => {
  it("widening a frame by 100 moves, widens and centres its pinned children", async () => {
    const ctl = setup();
    const g = ctl.begin("frame", "e", ["frame"])!;
    ctl.update(g, 100, 0, mods());
    expect(ctl.getPreview()?.resized).toEqual({ id: "frame", box: R(0, 0, 500, 300) });
    expect(styleOf("pinR")).toContain("translate: 100px");
    expect(styleOf("wide")).toContain("width: 200px");
    await ctl.finish(g);
    expect(sent).toEqual([[
      { op: "update", id: "frame", props: { width: 500 } },
      { op: "update", id: "pinR", props: { x: 400, y: 10, width: 50, height: 50 } },
      { op: "update", id: "wide", props: { x: 10, y: 100, width: 200, height: 50 } },
      { op: "update", id: "mid", props: { x: 225, y: 200, width: 50, height: 50 } },
    ]]);
  });

  it("with free held the children stay", async () => {
    const ctl = setup();
    const g = ctl.begin("frame", "e", ["frame"])!;
    ctl.update(g, 100, 0, mods({ free: true }));
    expect(styleOf("pinR")).toBe("left: 1px");
    await ctl.finish(g);
    expect(sent).toEqual([[{ op: "update", id: "frame", props: { width: 500 } }]]);
  });

  it("the w handle with Alt changes the width by twice the movement about the centre", async () => {
    const ctl = setup();
    const g = ctl.begin("frame", "w", ["frame"])!;
    ctl.update(g, -30, 0, mods({ alt: true }));
    expect(ctl.getPreview()?.box).toEqual(R(-30, 0, 460, 300));
    await ctl.finish(g);
    expect(sent[0][0]).toEqual({ op: "update", id: "frame", props: { x: -30, width: 460 } });
  });

  it("a boolean's children scale and the boolean writes only its children", async () => {
    const ctl = setup();
    const g = ctl.begin("bool", "se", ["bool"])!;
    ctl.update(g, 100, -50, mods());
    await ctl.finish(g);
    expect(sent).toEqual([[
      { op: "update", id: "b1", props: { x: 0, y: 0, width: 100, height: 50 } },
      { op: "update", id: "b2", props: { x: 100, y: 0, width: 100, height: 50 } },
    ]]);
  });

  it("a text that gets taller becomes fixed-width-height; the minimum size is 1", async () => {
    const ctl = setup();
    const g = ctl.begin("txt", "s", ["txt"])!;
    ctl.update(g, 0, -500, mods());
    expect(ctl.getPreview()?.box.height).toBe(1);
    await ctl.finish(g);
    expect(sent).toEqual([[{ op: "update", id: "txt", props: { width: 30, height: 1, textGrowth: "fixed-width-height" } }]]);
  });

  it("snaps the moving edge to a sibling unless Shift is held", () => {
    const ctl = setup();
    const g = ctl.begin("wide", "e", ["wide"])!;
    ctl.update(g, 87, 0, mods({ snap: true })); // right edge at 197, the centred child starts at 175, its centre 200
    expect(ctl.getPreview()?.box.width).toBe(190);
    ctl.update(g, 87, 0, mods({ snap: true, shift: true }));
    expect(ctl.getPreview()?.box.width).toBe(187);
  });

  it("an instance may be resized but not moved; a locked node neither", () => {
    const ctl = setup();
    expect(ctl.begin("inst/pinR", null, ["inst/pinR"])).toBeNull();
    expect(ctl.begin("inst/pinR", "e", ["inst/pinR"])).not.toBeNull();
    expect(ctl.begin("locked", "e", ["locked"])).toBeNull();
    expect(ctl.begin("frame", "middle", ["frame"])).toBeNull();
  });

  it("cancel restores the previews of the node and its children", () => {
    const ctl = setup();
    const g = ctl.begin("frame", "e", ["frame"])!;
    ctl.update(g, 100, 0, mods());
    ctl.cancel(g);
    expect(styleOf("pinR")).toBe("left: 1px");
    expect(styleOf("frame")).toBe("left: 1px");
    expect(ctl.getPreview()).toBeNull();
  });
});

describe("turn, round and space gestures", () => {
  it("turning with Shift snaps to 15° and writes the rotation", async () => {
    const ctl = setup();
    const g = ctl.beginTurn("frame", { x: 400, y: 150 })!; // east of the centre (200, 150)
    ctl.turn(g, { x: 200, y: 350 }, true); // south: +90°
    expect(ctl.getPreview()?.angle).toBe(90);
    expect(styleOf("frame")).toContain("rotate: 90deg");
    await ctl.finishTurn(g);
    expect(sent).toEqual([[{ op: "update", id: "frame", props: { rotation: 90 } }]]);
  });

  it("turning a turned node back to 0 writes null", async () => {
    const ctl = setup();
    const g = ctl.beginTurn("turned", { x: 3100, y: 50 })!;
    ctl.turn(g, { x: 3050 + 50 * Math.cos(-Math.PI / 6), y: 50 + 50 * Math.sin(-Math.PI / 6) }, false);
    await ctl.finishTurn(g);
    expect(sent).toEqual([[{ op: "update", id: "turned", props: { rotation: null } }]]);
  });

  it("rounding one corner with Alt writes four values", async () => {
    const ctl = setup();
    const g = ctl.beginRadius("frame", "nw")!;
    ctl.round(g, { x: 40, y: 40 }, true);
    expect(ctl.getPreview()?.radius).toBe(40);
    await ctl.finishRadius(g);
    expect(sent).toEqual([[{ op: "update", id: "frame", props: { cornerRadius: [40, 0, 0, 0] } }]]);
  });

  it("rounding all corners to 0 writes null", async () => {
    const ctl = setup();
    const g = ctl.beginRadius("turned", "se")!;
    ctl.round(g, { x: 4000, y: 4000 }, false);
    await ctl.finishRadius(g);
    expect(sent).toEqual([[{ op: "update", id: "turned", props: { cornerRadius: null } }]]);
  });

  it("dragging the gap grows a hugging row in the preview and writes the gap", async () => {
    const ctl = setup();
    const g = ctl.beginSpacing("row", "gap")!;
    ctl.space(g, 4, 0, false, false);
    const p = ctl.getPreview()!;
    expect(p.spaced?.badge).toBe("Gap 12");
    expect(p.resized?.box.width).toBe(184);
    expect(styleOf("row")).toContain("gap: 12px");
    await ctl.finishSpacing(g);
    expect(sent).toEqual([[{ op: "update", id: "row", props: { gap: 12 } }]]);
  });

  it("dragging the left padding with Alt keeps two values", async () => {
    const ctl = setup();
    const g = ctl.beginSpacing("row", "left")!;
    ctl.space(g, 10, 0, false, true);
    await ctl.finishSpacing(g);
    expect(sent).toEqual([[{ op: "update", id: "row", props: { padding: [10, 30] } }]]);
  });

  it.each<[string, () => unknown]>([
    ["turning a locked node", () => setup().beginTurn("locked", { x: 0, y: 0 })],
    ["rounding an ellipse", () => setup().beginRadius("b2", "nw")],
    ["spacing a frame without auto layout", () => setup().beginSpacing("frame", "gap")],
    ["spacing a turned node", () => setup().beginSpacing("turned", "gap")],
    ["anything while paused", () => setup({ paused: true }).beginRadius("frame", "nw")],
  ])("refuses %s", (_, make) => {
    expect(make()).toBeNull();
  });
});
