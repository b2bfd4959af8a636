// @vitest-environment happy-dom
// The comment tool driven by event sequences against comment mode's own store and a canvas whose
// view is offset and zoomed, so that screen and canvas points differ.
import type { CSSProperties, ReactElement } from "react";
import { describe, expect, it } from "vitest";
import { createCommentsUiStore, type CommentDraft } from "../../stores/commentsUi";
import type { Rect } from "../../geometry/viewport";
import { CommentTool } from "./commentTool";
import type { ToolPointer } from "./tool";

// Screen x < 100 is over "a", 100 to 200 over "b", further right over nothing.
const hitAt = (p: { x: number }) => (p.x < 100 ? "a" : p.x < 200 ? "b" : null);
const boxes: Record<string, Rect> = { a: { x: 0, y: 0, width: 40, height: 40 }, b: { x: 60, y: 0, width: 50, height: 50 } };
const viewport = { x: 10, y: 20, zoom: 2 };

// A pin with a label inside: presses on either are the pin's.
const pin = document.createElement("button");
pin.setAttribute("data-comment-ui", "");
const pinLabel = document.createElement("span");
pin.append(pinLabel);

interface Ev {
  t: "down" | "up" | "click" | "move";
  x: number;
  alt?: boolean;
  button?: number;
  onPin?: boolean;
}

interface Before {
  commenting?: boolean;
  openId?: string;
  draft?: CommentDraft;
  draftBody?: string;
}

function setup(before: Before = {}) {
  const store = createCommentsUiStore();
  store.getState().setCommenting(before.commenting ?? true);
  if (before.openId) store.getState().open(before.openId);
  if (before.draft) store.getState().setDraft(before.draft);
  if (before.draftBody) store.getState().setDraftBody(before.draftBody);
  const run = { store, blurred: 0, changed: 0, took: [] as boolean[], hovered: [] as (string | null)[] };
  const tool = new CommentTool(
    () => ({ ui: store.getState, pageId: "p1", viewport, hitAt, boxOf: (id) => boxes[id], blur: () => void run.blurred++ }),
    () => void run.changed++,
  );
  const play = (events: Ev[]) => {
    for (const ev of events) {
      const y = 40;
      const p: ToolPointer = {
        pointerId: 1, button: ev.button ?? 0, screen: { x: ev.x, y }, canvas: { x: (ev.x - viewport.x) / viewport.zoom, y: (y - viewport.y) / viewport.zoom },
        shift: false, alt: ev.alt ?? false, mod: false, free: false, target: ev.onPin ? pinLabel : null, cancelled: false,
      };
      if (ev.t === "down") run.took.push(tool.pointerDown(p));
      else if (ev.t === "up") run.took.push(tool.pointerUp(p));
      else if (ev.t === "click") run.took.push(tool.click(p));
      else {
        run.took.push(tool.pointerMove(p));
        run.hovered.push(tool.hovered);
      }
    }
  };
  return { tool, run, play };
}

const click = (x: number, o: Partial<Ev> = {}): Ev[] => [{ t: "down", x, ...o }, { t: "up", x, ...o }, { t: "click", x, ...o }];
const earlier: CommentDraft = { anchor: { page: "p1", x: 1, y: 2 }, at: { x: 1, y: 2 } };

describe("the comment tool's presses", () => {
  it.each<{ name: string; before?: Before; events: Ev[]; took: boolean[]; draft: CommentDraft | null; openId?: string | null; blurred: number }>([
    {
      name: "a click on a layer drafts a comment anchored inside its box, and keeps the press, release and click",
      before: { openId: "t1" }, events: click(150), took: [true, true, true], openId: null, blurred: 1,
      draft: { anchor: { page: "p1", node: "b", x: 10, y: 10, at: { x: 70, y: 10 } }, at: { x: 70, y: 10 } },
    },
    {
      name: "with Alt the draft is anchored to the point over a layer",
      events: click(150, { alt: true }), took: [true, true, true], blurred: 1,
      draft: { anchor: { page: "p1", x: 70, y: 10 }, at: { x: 70, y: 10 } },
    },
    {
      name: "over no layer the draft is anchored to the point",
      events: click(250), took: [true, true, true], blurred: 1,
      draft: { anchor: { page: "p1", x: 120, y: 10 }, at: { x: 120, y: 10 } },
    },
    {
      name: "a draft with typed text stays, and the click still goes no further",
      before: { draft: earlier, draftBody: "Looks off" }, events: click(150), took: [true, true, true], blurred: 0, draft: earlier,
    },
    {
      name: "a draft without typed text gives way to the new one",
      before: { draft: earlier, draftBody: "  " }, events: click(250), took: [true, true, true], blurred: 1,
      draft: { anchor: { page: "p1", x: 120, y: 10 }, at: { x: 120, y: 10 } },
    },
    {
      name: "a click on a pin is the pin's",
      before: { openId: "t1" }, events: click(150, { onPin: true }), took: [false, false, false], openId: "t1", blurred: 0, draft: null,
    },
    {
      name: "another button's press, release and click go on",
      events: click(150, { button: 1 }), took: [false, false, false], blurred: 0, draft: null,
    },
    {
      name: "outside comment mode a press closes the open thread and goes on, with its release and click",
      before: { commenting: false, openId: "t1" }, events: click(150), took: [false, false, false], openId: null, blurred: 0, draft: null,
    },
    {
      name: "outside comment mode a click on a pin leaves its thread open",
      before: { commenting: false, openId: "t1" }, events: click(150, { onPin: true }), took: [false, false, false], openId: "t1", blurred: 0, draft: null,
    },
  ])("$name", ({ before, events, took, draft, openId, blurred }) => {
    const { run, play } = setup(before);
    play(events);
    expect(run.took).toEqual(took);
    expect(run.store.getState().draft).toEqual(draft);
    if (openId !== undefined) expect(run.store.getState().openId).toBe(openId);
    expect(run.blurred).toBe(blurred);
  });
});

describe("the comment tool's outline", () => {
  it.each<{ name: string; commenting?: boolean; events: Ev[]; hovered: (string | null)[]; changed: number }>([
    {
      name: "moves outline the layer under the pointer, telling the canvas only of a change",
      events: [{ t: "move", x: 150 }, { t: "move", x: 160 }, { t: "move", x: 50 }, { t: "move", x: 250 }], hovered: ["b", "b", "a", null], changed: 3,
    },
    { name: "Alt outlines nothing", events: [{ t: "move", x: 150 }, { t: "move", x: 150, alt: true }], hovered: ["b", null], changed: 2 },
    { name: "a pin outlines nothing", events: [{ t: "move", x: 150 }, { t: "move", x: 150, onPin: true }], hovered: ["b", null], changed: 2 },
    { name: "outside comment mode nothing is outlined", commenting: false, events: [{ t: "move", x: 150 }], hovered: [null], changed: 0 },
  ])("$name", ({ commenting, events, hovered, changed }) => {
    const { run, play } = setup({ commenting });
    play(events);
    expect(run.hovered).toEqual(hovered);
    expect(run.took.every((t) => !t)).toBe(true);
    expect(run.changed).toBe(changed);
  });

  it("draws the outlined layer's box on the screen, only in comment mode, until the pointer leaves", () => {
    const { tool, run, play } = setup();
    play([{ t: "move", x: 150 }]);
    const el = tool.overlay() as ReactElement<{ "data-node-id": string; "data-testid": string; style: CSSProperties }>;
    expect(el.props["data-testid"]).toBe("comment-hover-outline");
    expect(el.props["data-node-id"]).toBe("b");
    expect(el.props.style).toEqual({ left: 130, top: 20, width: 100, height: 100 });
    run.store.getState().setCommenting(false);
    expect(tool.overlay()).toBeNull();
    run.store.getState().setCommenting(true);
    tool.leave();
    expect(tool.hovered).toBeNull();
    expect(tool.overlay()).toBeNull();
  });
});
