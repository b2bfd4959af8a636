// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { EditOp, EditResult } from "../../daemon/types";
import type { DocNode } from "../../document/expand";
import { lookupNode } from "../../document/lookup";
import { indexTree } from "../../editor/tree";
import type { Rect } from "../../geometry/viewport";
import { Manipulator, type GestureModifiers, type ManipulateEnv } from "./controller";
import { freeHeld } from "./modifiers";

const R = (x: number, y: number, width: number, height: number): Rect => ({ x, y, width, height });

// A page: an auto-layout row with three children, a free frame with two children, a small empty
// frame, a locked frame and an instance.
const page = (): DocNode[] => [
  { id: "row", type: "frame", layout: "horizontal", children: [
    { id: "a", type: "rectangle" }, { id: "b", type: "rectangle" }, { id: "c", type: "rectangle" },
  ] },
  { id: "free", type: "frame", layout: "none", children: [
    { id: "p", type: "rectangle", x: 10, y: 10 }, { id: "q", type: "rectangle", x: 200, y: 10 },
    { id: "big", type: "rectangle", x: 10, y: 100, width: 300, height: 200 },
  ] },
  { id: "small", type: "frame", layout: "none", children: [] },
  { id: "lockedFrame", type: "frame", layout: "none", locked: true, children: [{ id: "l", type: "rectangle", x: 0, y: 0 }] },
  { id: "inst", type: "ref", ref: "row" },
];

const boxes: Record<string, Rect> = {
  row: R(0, 0, 340, 100), a: R(0, 0, 100, 100), b: R(120, 0, 100, 100), c: R(240, 0, 100, 100),
  free: R(0, 1000, 1000, 1000), p: R(10, 1010, 50, 50), q: R(200, 1010, 50, 50), big: R(10, 1100, 300, 200),
  small: R(3000, 0, 200, 200), lockedFrame: R(5000, 0, 100, 100), l: R(5000, 0, 10, 10),
  inst: R(6000, 0, 340, 100), "inst/a": R(6000, 0, 100, 100),
};

const mods = (pointer: { x: number; y: number }, extra: Partial<GestureModifiers> = {}): GestureModifiers => ({
  shift: false, alt: false, snap: true, pointer, free: false, keep: false, ...extra,
});

let doc: Document;
let sent: EditOp[][];
let answer: EditResult | undefined;
let renders: Map<string, string>;

function setup(extra: Partial<ManipulateEnv> = {}) {
  const tree = page();
  const ix = indexTree(tree);
  const env: ManipulateEnv = {
    docId: "d",
    ix,
    lookup: (id) => lookupNode(tree as DocNode[], id),
    boxOf: (id) => boxes[id],
    frames: () => Object.keys(boxes).filter((id) => !id.includes("/") && ix.node.get(id)?.type === "frame").map((id) => ({ id, box: boxes[id] })),
    edit: (ops) => {
      sent.push(ops);
      return Promise.resolve(answer);
    },
    paused: false,
    zoom: 1,
    rendered: (f) => renders.get(f),
    element: (id) => doc.querySelector(`[data-pid="${id}"]`),
    ...extra,
  };
  return { ctl: new Manipulator(env), env };
}

const styleOf = (id: string) => doc.querySelector(`[data-pid="${id}"]`)!.getAttribute("style");

beforeEach(() => {
  doc = document.implementation.createHTMLDocument("f");
  doc.body.innerHTML = ["a", "b", "c", "p", "q", "big", "l"].map((id) => `<div data-pid="${id}" style="left: 1px"></div>`).join("");
  sent = [];
  answer = { ids: [], warnings: null };
  renders = new Map([["free", "<p>before</p>"]]);
});

afterEach(() => vi.useRealTimers());

describe("moving", () => {
  it("reorders an auto-layout child within its frame with one move and no x or y", async () => {
    const { ctl } = setup();
    const g = ctl.begin("a", null, ["a"])!;
    ctl.update(g, 150, 5, mods({ x: 200, y: 50 }));
    expect(ctl.getPreview()?.line).not.toBeNull();
    await ctl.finish(g);
    expect(sent).toEqual([[{ op: "move", id: "a", parent: "row", index: 1 }]]);
  });

  it("sends nothing for a flow child dropped back in its place", async () => {
    const { ctl } = setup();
    const g = ctl.begin("b", null, ["b"])!;
    ctl.update(g, 5, 0, mods({ x: 180, y: 50 }));
    await ctl.finish(g);
    expect(sent).toEqual([]);
    expect(styleOf("b")).toBe("left: 1px");
  });

  it("moves a free child out of its frame onto the page with absolute x and y", async () => {
    const { ctl } = setup();
    const g = ctl.begin("p", null, ["p"])!;
    ctl.update(g, 1490, -500.4, mods({ x: 1520, y: 530 }, { snap: false }));
    await ctl.finish(g);
    expect(sent).toEqual([[{ op: "move", id: "p", parent: "document" }, { op: "update", id: "p", props: { x: 1500, y: 510 } }]]);
  });

  it.each([
    ["without the free modifier a smaller frame is refused", false, [{ op: "update", id: "big", props: { x: 2990, y: -1100 } }]],
    ["with it the frame takes the layer", true, [{ op: "move", id: "big", parent: "small" }, { op: "update", id: "big", props: { x: 0, y: 0 } }]],
  ])("300 × 200 onto a 200 × 200 frame: %s", async (_, free, want) => {
    const { ctl } = setup();
    const g = ctl.begin("big", null, ["big"])!;
    // Inside the free frame no target applies; over the small frame it would.
    ctl.update(g, 2990, -1100, mods({ x: 3100, y: 100 }, { free, snap: false }));
    await ctl.finish(g);
    // Refused: the pointer is over no frame that takes it, so it lands on the page.
    expect(sent[0]).toEqual(free ? want : [{ op: "move", id: "big", parent: "document" }, { op: "update", id: "big", props: { x: 3000, y: 0 } }]);
  });

  it("Shift keeps the axis of the larger movement", async () => {
    const { ctl } = setup();
    const g = ctl.begin("p", null, ["p"])!;
    ctl.update(g, 40, 12, mods({ x: 60, y: 1030 }, { shift: true, snap: false }));
    expect(styleOf("p")).toContain("translate: 40px 0px");
    await ctl.finish(g);
    expect(sent).toEqual([[{ op: "update", id: "p", props: { x: 50 } }]]);
  });

  it("snaps to a sibling's edge within 5 screen px and shows a guide", async () => {
    const { ctl } = setup();
    const g = ctl.begin("p", null, ["p"])!;
    ctl.update(g, 187, 32, mods({ x: 220, y: 1042 }));
    expect(ctl.getPreview()?.guides.length).toBeGreaterThan(0);
    await ctl.finish(g);
    expect(sent).toEqual([[{ op: "update", id: "p", props: { x: 200, y: 42 } }]]);
  });

  it("moves two selected free nodes as one gesture", async () => {
    const { ctl } = setup();
    const g = ctl.begin("p", null, ["p", "q"])!;
    ctl.update(g, 0, 500, mods({ x: 30, y: 1530 }, { snap: false }));
    expect(styleOf("q")).toContain("translate: 0px 500px");
    await ctl.finish(g);
    expect(sent).toEqual([[{ op: "update", id: "p", props: { y: 510 } }, { op: "update", id: "q", props: { y: 510 } }]]);
  });

  it.each([
    ["a locked node", "l", {}],
    ["while editing is paused", "p", { paused: true }],
    ["an instance path", "inst/a", {}],
    ["without an edit function", "p", { edit: null }],
    ["a node without a box", "c", { boxOf: (id: string) => (id === "c" ? undefined : boxes[id]) }],
  ])("does not start on %s", (_, id, extra) => {
    const { ctl } = setup(extra as Partial<ManipulateEnv>);
    expect(ctl.begin(id, null, [id])).toBeNull();
  });
});

describe("commit and hold", () => {
  it("snaps back at once when the edit fails, and forgets the sent position", async () => {
    answer = undefined;
    const { ctl } = setup();
    const g = ctl.begin("p", null, ["p"])!;
    ctl.update(g, 30, 0, mods({ x: 50, y: 1030 }, { snap: false }));
    await ctl.finish(g);
    expect(styleOf("p")).toBe("left: 1px");
    expect(ctl.getPreview()).toBeNull();
    const next = ctl.begin("p", null, ["p"])!;
    ctl.update(next, 1, 0, mods({ x: 50, y: 1030 }, { snap: false }));
    await ctl.finish(next);
    expect(sent[1]).toEqual([{ op: "update", id: "p", props: { x: 11 } }]);
  });

  it("holds a succeeding edit until its frame reloads, then starts the next gesture from the sent position", async () => {
    vi.useFakeTimers();
    const { ctl } = setup();
    const g = ctl.begin("p", null, ["p"])!;
    ctl.update(g, 30, 0, mods({ x: 50, y: 1030 }, { snap: false }));
    await ctl.finish(g);
    ctl.checkRenders();
    expect(styleOf("p")).toContain("translate: 30px");
    expect(ctl.holding).toBe(true);
    // The frame's render read again from before the edit (same markup) is not the edit's render.
    renders.set("free", "<p>before</p>");
    ctl.checkRenders();
    expect(ctl.holding).toBe(true);
    expect(styleOf("p")).toContain("translate: 30px");
    // The new render rewrites the element: restoring leaves it alone (no jump back).
    doc.querySelector('[data-pid="p"]')!.setAttribute("style", "left: 31px");
    renders.set("free", "<p>after</p>");
    ctl.checkRenders();
    expect(ctl.holding).toBe(false);
    expect(styleOf("p")).toBe("left: 31px");
    // The tree has not caught up yet: the next gesture starts from x 40.
    const next = ctl.begin("p", null, ["p"])!;
    ctl.update(next, 5, 0, mods({ x: 50, y: 1030 }, { snap: false }));
    await ctl.finish(next);
    expect(sent[1]).toEqual([{ op: "update", id: "p", props: { x: 45 } }]);
  });

  it("gives up holding after 4 s", async () => {
    vi.useFakeTimers();
    const { ctl } = setup();
    const g = ctl.begin("p", null, ["p"])!;
    ctl.update(g, 30, 0, mods({ x: 50, y: 1030 }, { snap: false }));
    await ctl.finish(g);
    vi.advanceTimersByTime(3999);
    expect(styleOf("p")).toContain("translate");
    vi.advanceTimersByTime(1);
    expect(styleOf("p")).toBe("left: 1px");
  });
});

describe("editing in place", () => {
  const update: EditOp[] = [{ op: "update", id: "p", props: { content: "New" } }];

  it.each([
    ["nothing to send shows it at once", [] as EditOp[], { ids: [], warnings: null }, false, []],
    ["a failed edit shows it at once", update, undefined, false, [update]],
    ["a sent edit keeps it hidden until its frame reloads", update, { ids: [], warnings: null }, true, [update]],
  ])("hides the element while editing; %s", async (_, ops, result, heldAfter, wantSent) => {
    answer = result as EditResult | undefined;
    const { ctl } = setup();
    const h = ctl.editInPlace("p")!;
    expect(styleOf("p")).toContain("visibility: hidden");
    const after = vi.fn();
    await h.done(ops, after);
    expect(sent).toEqual(wantSent);
    expect(after).toHaveBeenCalledWith(ops.length > 0 ? result : undefined);
    expect(styleOf("p")).toBe(heldAfter ? "left: 1px; visibility: hidden;" : "left: 1px");
    renders.set("free", "<p>after</p>");
    ctl.checkRenders();
    expect(styleOf("p")).toBe("left: 1px");
  });

  it("a second edit of the same element while the first is held leaves it shown in the end", async () => {
    const { ctl } = setup();
    await ctl.editInPlace("p")!.done(update);
    const second = ctl.editInPlace("p")!;
    expect(styleOf("p")).toContain("visibility: hidden");
    await second.done([]);
    expect(styleOf("p")).toBe("left: 1px");
  });

  it.each([
    ["while editing is paused", "p", { paused: true }],
    ["without an edit function", "p", { edit: null }],
    ["a node not on the page", "nowhere", {}],
  ])("is refused %s", (_, id, extra) => {
    const { ctl } = setup(extra as Partial<ManipulateEnv>);
    expect(ctl.editInPlace(id)).toBeNull();
    expect(styleOf("p")).toBe("left: 1px");
  });
});

describe("arrow keys", () => {
  const key = (k: string, shiftKey = false) => ({ key: k, shiftKey, mod: false });

  it.each([
    [false, 10],
    [true, 100],
  ])("ten presses within 350 ms send one update (Shift %s)", async (shift, by) => {
    vi.useFakeTimers();
    const { ctl } = setup();
    for (let i = 0; i < 10; i++) {
      expect(ctl.onKey(key("ArrowRight", shift), ["p"])).toBe(true);
      vi.advanceTimersByTime(30);
    }
    expect(sent).toEqual([]);
    expect(styleOf("p")).toContain(`translate: ${by}px 0px`);
    vi.advanceTimersByTime(350);
    expect(sent).toEqual([[{ op: "update", id: "p", props: { x: 10 + by } }]]);
  });

  it("commits a pending nudge when another key runs", () => {
    const { ctl } = setup();
    ctl.onKey(key("ArrowDown"), ["p", "q"]);
    ctl.onKey(key("Delete"), ["p", "q"]);
    expect(sent).toEqual([[{ op: "update", id: "p", props: { y: 11 } }, { op: "update", id: "q", props: { y: 11 } }]]);
  });

  it.each([
    ["ArrowRight", "a", [[{ op: "move", id: "a", parent: "row", index: 1 }]]],
    ["ArrowLeft", "b", [[{ op: "move", id: "b", parent: "row", index: 0 }]]],
    ["ArrowLeft", "a", []],
    ["ArrowDown", "a", []],
  ])("%s moves the flow child %s one place along its parent's axis", (k, id, want) => {
    const { ctl } = setup();
    expect(ctl.onKey(key(k), [id])).toBe(true);
    expect(sent).toEqual(want);
  });

  it("commits a pending nudge to its own document when another opens", () => {
    const { ctl, env } = setup();
    ctl.onKey(key("ArrowUp"), ["p"]);
    const other: EditOp[][] = [];
    ctl.setEnv({ ...env, docId: "other", edit: (ops) => (other.push(ops), Promise.resolve(answer)) });
    expect(sent).toEqual([[{ op: "update", id: "p", props: { y: 9 } }]]);
    expect(other).toEqual([]);
  });

  it("leaves keys with Mod alone", () => {
    const { ctl } = setup();
    expect(ctl.onKey({ key: "ArrowRight", shiftKey: false, mod: true }, ["p"])).toBe(false);
  });
});

describe("freeHeld", () => {
  it.each([
    [{ metaKey: true, ctrlKey: false }, true, true],
    [{ metaKey: false, ctrlKey: true }, true, false],
    [{ metaKey: false, ctrlKey: true }, false, true],
    [{ metaKey: true, ctrlKey: false }, false, true],
    [{ metaKey: false, ctrlKey: false }, false, false],
  ])("%o on mac %s → %s", (e, mac, want) => {
    expect(freeHeld(e, mac)).toBe(want);
  });
});
