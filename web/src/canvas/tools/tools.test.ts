// @vitest-environment happy-dom
// The drawing tools, the pen and point editing as state objects, driven by pointer events against
// a page of one free path and an editor that records what is sent.
import { describe, expect, it } from "vitest";
import type { EditOp, EditResult } from "../../daemon/types";
import type { DocNode } from "../../document/expand";
import { indexTree } from "../../editor/tree";
import type { Rect } from "../../geometry/viewport";
import { DrawTool } from "./draw";
import type { ToolEnv } from "./env";
import { PenTool } from "./penTool";
import { PointEditTool } from "./pointEditTool";
import { TextTool } from "./textTool";
import type { ToolPointer } from "./tool";

const page: DocNode[] = [{ id: "p", type: "path", name: "Path 1", geometry: "M0 0 L100 0 L100 50", width: 100, height: 50 }];
const boxes: Record<string, Rect> = { p: { x: 200, y: 200, width: 100, height: 50 } };

interface Setup {
  env: ToolEnv;
  sent: EditOp[][];
  toasts: string[];
  selected: (string | null)[];
  tool: string;
  // The in-place edits: the ops each was done with.
  inPlace: EditOp[][];
  answer: EditResult | undefined;
}

function setup(tool: string, { paused = false, zoom = 1 } = {}): Setup {
  const s: Setup = { env: null as unknown as ToolEnv, sent: [], toasts: [], selected: [], tool, inPlace: [], answer: { ids: ["new1"] } as EditResult };
  s.env = {
    docId: "d", ix: indexTree(page), page, root: null, viewport: { x: 0, y: 0, zoom }, pageInk: "#ffffff",
    boxOf: (id) => boxes[id],
    edit: async (ops) => {
      s.sent.push(ops);
      return s.answer;
    },
    pauseText: paused ? "Agents are designing" : null,
    editInPlace: () => ({
      done: async (ops, after) => {
        s.inPlace.push(ops);
        after?.(s.answer);
      },
    }),
    select: (id) => s.selected.push(id),
    tool: () => s.tool,
    setTool: (t) => (s.tool = t),
    toast: (t) => s.toasts.push(t),
  };
  return s;
}

// A pointer at canvas point (x, y) with the view at zoom 1 and no offset.
const at = (x: number, y: number, o: Partial<ToolPointer> = {}): ToolPointer => ({
  pointerId: 1, button: 0, screen: { x, y }, canvas: { x, y }, shift: false, alt: false, mod: false, free: false, target: null, cancelled: false, ...o,
});
const settle = () => new Promise((r) => setTimeout(r, 0));

describe("drawing by drag", () => {
  const make = (s: Setup) => {
    const text = new TextTool(() => s.env, () => {}, null);
    return { draw: new DrawTool(() => s.env, () => {}, text), text };
  };

  it.each([
    { name: "a click inserts a rectangle at its click size", tool: "rectangle", moves: [], end: [10, 20], node: { type: "rectangle", x: 10, y: 20, width: 100, height: 100 } },
    { name: "a move within the drag threshold is still a click", tool: "frame", moves: [[12, 21]], end: [12, 21], node: { type: "frame", x: 10, y: 20, width: 100, height: 100 } },
    { name: "a drag sizes the ellipse from the press", tool: "ellipse", moves: [[40, 60]], end: [50, 70], node: { type: "ellipse", x: 10, y: 20, width: 40, height: 50 } },
  ])("$name", async ({ tool, moves, end, node }) => {
    const s = setup(tool);
    const { draw } = make(s);
    expect(draw.pointerDown(at(10, 20))).toBe(true);
    for (const [x, y] of moves) draw.pointerMove(at(x, y));
    expect(draw.state?.dragging).toBe(moves.some(([x, y]) => Math.hypot(x - 10, y - 20) > 3));
    draw.pointerUp(at(end[0], end[1]));
    await settle();
    expect(draw.state).toBeNull();
    expect(s.tool).toBe("select");
    expect(s.sent).toHaveLength(1);
    expect(s.sent[0][0]).toMatchObject({ op: "insert", parent: "document", node });
    expect(s.selected).toEqual(["new1"]);
  });

  it("a line drawn on the page takes the page's ink", async () => {
    const s = setup("line");
    const { draw } = make(s);
    draw.pointerDown(at(0, 0));
    draw.pointerMove(at(50, 0));
    draw.pointerUp(at(50, 0));
    await settle();
    expect(s.sent[0][0]).toMatchObject({ op: "insert", node: { type: "path", name: "Line 1", stroke: "#ffffff" } });
  });

  it("the text tool opens a new text where the drag was, and sends nothing yet", () => {
    const s = setup("text");
    const { draw, text } = make(s);
    draw.pointerDown(at(10, 20));
    draw.pointerMove(at(110, 60));
    draw.pointerUp(at(110, 60));
    expect(s.sent).toEqual([]);
    expect(text.state).toMatchObject({ target: { kind: "new", parent: "document", at: { x: 10, y: 20 }, width: 100 }, rect: { x: 10, y: 20, width: 100, height: 40 } });
    expect(text.state?.committed).toBeFalsy();
  });

  it("a release of another pointer ends the shape without inserting it", async () => {
    const s = setup("rectangle");
    const { draw } = make(s);
    draw.pointerDown(at(10, 20));
    expect(draw.pointerUp(at(10, 20, { pointerId: 2 }))).toBe(true);
    await settle();
    expect(draw.state).toBeNull();
    expect(s.sent).toEqual([]);
    expect(s.tool).toBe("rectangle");
  });

  it.each([
    { name: "the select tool", tool: "select", paused: false, took: false, toasts: [] },
    { name: "a pause while agents design", tool: "rectangle", paused: true, took: true, toasts: ["Agents are designing"] },
  ])("takes no shape under $name", ({ tool, paused, took, toasts }) => {
    const s = setup(tool, { paused });
    const { draw } = make(s);
    expect(draw.pointerDown(at(10, 20))).toBe(took);
    expect(draw.state).toBeNull();
    expect(s.toasts).toEqual(toasts);
  });
});

describe("the pen", () => {
  it("closes the path on its first anchor and inserts it under the page", async () => {
    const s = setup("pen");
    const pen = new PenTool(() => s.env, () => {}, null);
    for (const [x, y] of [[0, 0], [100, 0], [100, 100]]) {
      pen.pointerDown(at(x, y));
      pen.pointerUp();
    }
    pen.pointerMove(at(50, 50));
    expect(pen.state).toMatchObject({ pressing: null, hover: { x: 50, y: 50 } });
    expect(pen.state?.state.anchors).toHaveLength(3);
    pen.pointerDown(at(3, 3));
    await settle();
    expect(pen.state).toBeNull();
    expect(s.tool).toBe("select");
    expect(s.sent[0][0]).toMatchObject({ op: "insert", node: { type: "path", geometry: expect.stringMatching(/Z\s*$/i) } });
  });

  it("a drag while pressed gives the last anchor its handles", () => {
    const s = setup("pen");
    const pen = new PenTool(() => s.env, () => {}, null);
    pen.pointerDown(at(0, 0));
    pen.pointerMove(at(10, 0));
    expect(pen.state?.state.anchors[0]).toEqual({ x: 0, y: 0, out: { x: 10, y: 0 }, in: { x: -10, y: 0 } });
  });

  it("Backspace takes anchors back, and taking the only one drops the pen", () => {
    const s = setup("pen");
    const pen = new PenTool(() => s.env, () => {}, null);
    pen.pointerDown(at(0, 0));
    pen.pointerDown(at(100, 0));
    pen.backspace();
    expect(pen.state?.state.anchors).toEqual([{ x: 0, y: 0 }]);
    pen.backspace();
    expect(pen.state).toBeNull();
    expect(s.tool).toBe("select");
    expect(s.sent).toEqual([]);
  });

  it("finishing leaves the path open", async () => {
    const s = setup("pen");
    const pen = new PenTool(() => s.env, () => {}, null);
    pen.pointerDown(at(0, 0));
    pen.pointerDown(at(100, 0));
    pen.finish(false);
    await settle();
    expect(s.sent[0][0]).toMatchObject({ op: "insert", node: { type: "path", geometry: expect.not.stringMatching(/Z/i) } });
  });
});

describe("point editing", () => {
  const editing = (s: Setup) => {
    const points = new PointEditTool(() => s.env, () => {}, null);
    const r = points.read("p");
    if (!r || "error" in r) throw new Error("the path should be editable");
    points.start(r.edit);
    return points;
  };

  it("drags an anchor and sends one update at the release", async () => {
    const s = setup("select");
    const points = editing(s);
    expect(points.pointerDown(at(300, 200))).toBe(true);
    points.pointerMove(at(310, 190));
    expect(points.state?.subpaths[0].anchors[1]).toMatchObject({ x: 310, y: 190 });
    expect(s.inPlace).toEqual([]);
    points.pointerUp();
    await settle();
    expect(s.inPlace).toHaveLength(1);
    expect(s.inPlace[0][0]).toMatchObject({ op: "update", id: "p", props: { width: 110, height: 60 } });
    expect(points.state).toMatchObject({ pending: false, drag: null, picked: { sub: 0, anchor: 1, part: "anchor" } });
  });

  it("a click on an anchor picks it without sending, and Delete takes it out", async () => {
    const s = setup("select");
    const points = editing(s);
    points.pointerDown(at(200, 200));
    points.pointerUp();
    expect(s.inPlace).toEqual([]);
    points.deletePicked();
    await settle();
    expect(s.inPlace[0][0]).toMatchObject({ op: "update", id: "p" });
    expect(points.state?.subpaths[0].anchors).toHaveLength(2);
  });

  it("a press away from the points leaves point editing and is not taken", () => {
    const s = setup("select");
    const points = editing(s);
    expect(points.pointerDown(at(500, 500))).toBe(false);
    expect(points.state).toBeNull();
  });

  it("a refused change reads the path again", async () => {
    const s = setup("select");
    const points = editing(s);
    s.answer = undefined;
    points.pointerDown(at(300, 200));
    points.pointerMove(at(310, 190));
    points.pointerUp();
    await settle();
    expect(points.state?.subpaths[0].anchors[1]).toMatchObject({ x: 300, y: 200 });
    expect(points.state?.pending).toBe(false);
  });
});
