// @vitest-environment happy-dom
// The select tool's press modes, driven by event sequences against a recording host.
import { describe, expect, it } from "vitest";
import type { Gesture } from "../manipulate/controller";
import type { Grip, GripGesture } from "../manipulate/grips";
import type { Rect } from "../../geometry/viewport";
import { SelectTool, type SelectHost, type SelectState } from "./select";
import type { ToolPointer } from "./tool";

// The page as the host sees it: "a" a top-level frame with children (x < 100), "b" a layer
// without (100 <= x < 200), nothing further right. "locked" cannot be moved.
const hitAt = (p: { x: number }) => (p.x < 100 ? "a" : p.x < 200 ? "b" : null);
const grip: Grip = { kind: "resize", handle: "se" };
const gripTarget = { grip };

interface Run {
  host: SelectHost;
  ops: string[];
  selection: string[];
}

function recordingHost(selected: string[], zoom = 1): Run {
  const run: Run = { host: null as unknown as SelectHost, ops: [], selection: [...selected] };
  const log = (s: string) => run.ops.push(s);
  const vp = { x: 10, y: 20, zoom };
  run.host = {
    viewport: () => vp,
    selectedIds: () => run.selection,
    primary: () => run.selection[0] ?? null,
    isSelected: (id) => run.selection.includes(id),
    select: (id) => {
      log(`select ${id}`);
      run.selection = id ? [id] : [];
    },
    toggle: (id) => {
      log(`toggle ${id}`);
      run.selection = run.selection.includes(id) ? run.selection.filter((x) => x !== id) : [...run.selection, id];
    },
    selectMany: (ids) => log(`selectMany ${ids.join(",")}`),
    hover: (id) => log(`hover ${id}`),
    hitAt,
    depthOf: (hit, deepest) => (deepest ? `${hit}/deep` : hit),
    deeperOf: (hit) => `${hit}/child`,
    startEditing: (id) => {
      log(`edit ${id}`);
      return id === "b/child";
    },
    labelOf: (t) => (t && "label" in t ? (t as { label: string }).label : null),
    gripOf: (t) => (t && "grip" in t ? (t as { grip: Grip }).grip : null),
    marqueeScope: (id) => id === "a",
    marqueeSelection: (scope, r: Rect, held, shift) => [`${scope}@${r.x},${r.y},${r.width},${r.height}`, ...(shift ? held : [])],
    showMarquee: (r) => log(r ? `marquee ${r.x},${r.y},${r.width},${r.height}` : "marquee off"),
    showPanning: (on) => log(`panning ${on}`),
    setViewport: (v) => log(`viewport ${v.x},${v.y},${v.zoom}`),
    warnPaused: () => log("paused?"),
    keep: () => false,
    beginMove: (id, sel) => {
      log(`begin ${id} [${sel}]`);
      return id === "locked" ? null : ({ id } as Gesture);
    },
    updateMove: (g, dx, dy, m) => log(`move ${g.id} ${dx},${dy}${m.shift ? " shift" : ""}`),
    endMove: (g, cancelled) => log(`${cancelled ? "cancel" : "finish"} ${g.id}`),
    beginGrip: (gr, id, start) => {
      log(`grip ${gr.kind} ${id} from ${start.x},${start.y}`);
      return id === "locked" ? null : ({ kind: "resize", g: { id } } as GripGesture);
    },
    moveGrip: (_g, dx, dy) => log(`grip move ${dx},${dy}`),
    endGrip: (_g, cancelled) => log(`grip ${cancelled ? "cancel" : "finish"}`),
    nudge: (k, sel) => {
      log(`nudge ${k.key} [${sel}]`);
      return k.key.startsWith("Arrow");
    },
  };
  return run;
}

type Ev =
  | { t: "down" | "move" | "up"; x: number; y?: number; shift?: boolean; mod?: boolean; target?: object; id?: number; cancel?: boolean }
  | { t: "pan"; x: number };

function play(run: Run, events: Ev[]): SelectState["kind"] {
  const tool = new SelectTool(run.host);
  for (const ev of events) {
    const y = "y" in ev ? (ev.y ?? 50) : 50;
    const vp = run.host.viewport();
    const p: ToolPointer = {
      pointerId: "id" in ev ? (ev.id ?? 1) : 1, button: 0, screen: { x: ev.x, y },
      canvas: { x: (ev.x - vp.x) / vp.zoom, y: (y - vp.y) / vp.zoom },
      shift: "shift" in ev ? !!ev.shift : false, alt: false, mod: "mod" in ev ? !!ev.mod : false, free: false,
      target: "target" in ev ? (ev.target as EventTarget) ?? null : null, cancelled: "cancel" in ev ? !!ev.cancel : false,
    };
    if (ev.t === "pan") tool.pan(p);
    else if (ev.t === "down") tool.pointerDown(p);
    else if (ev.t === "move") tool.pointerMove(p);
    else tool.pointerUp(p);
  }
  return tool.state.kind;
}

const released = ["panning false", "marquee off"];

describe("the select tool's presses", () => {
  it.each<{ name: string; selected?: string[]; zoom?: number; events: Ev[]; state: SelectState["kind"]; ops: string[] }>([
    {
      name: "a click on an unselected layer selects it at the press and again at the release",
      events: [{ t: "down", x: 150 }, { t: "up", x: 150 }], state: "idle", ops: ["select b", ...released, "select b"],
    },
    {
      name: "Meta or Control picks the deepest layer",
      events: [{ t: "down", x: 150, mod: true }, { t: "up", x: 150 }], state: "idle", ops: ["select b/deep", ...released, "select b/deep"],
    },
    {
      name: "a Shift-click adds an unselected layer at the press only",
      selected: ["x"], events: [{ t: "down", x: 150, shift: true }, { t: "up", x: 150 }], state: "idle", ops: ["toggle b", ...released],
    },
    {
      name: "a Shift-click takes a selected layer out at the release",
      selected: ["b", "x"], events: [{ t: "down", x: 150, shift: true }, { t: "up", x: 150 }], state: "idle", ops: [...released, "toggle b"],
    },
    {
      name: "a click on empty page clears the selection",
      selected: ["b"], events: [{ t: "down", x: 300 }, { t: "up", x: 300 }], state: "idle", ops: [...released, "select null"],
    },
    {
      name: "a click inside an unselected frame with children selects it at the release",
      events: [{ t: "down", x: 50 }, { t: "up", x: 50 }], state: "idle", ops: [...released, "select a"],
    },
    {
      name: "a move within the drag threshold is still a click",
      selected: ["b"], events: [{ t: "down", x: 150 }, { t: "move", x: 153 }, { t: "up", x: 153 }], state: "idle", ops: [...released, "select b"],
    },
    {
      name: "a release of another pointer ends the press without a click",
      events: [{ t: "down", x: 150 }, { t: "up", x: 150, id: 2 }], state: "idle", ops: ["select b", ...released],
    },
    {
      name: "a drag from empty page draws a marquee over the page",
      events: [{ t: "down", x: 300, y: 40 }, { t: "move", x: 320, y: 60 }], state: "marquee",
      ops: ["marquee 300,40,20,20", "selectMany null@290,20,20,20"],
    },
    {
      name: "a Shift drag of a marquee keeps the selection held at the press",
      selected: ["x"], events: [{ t: "down", x: 300, y: 40, shift: true }, { t: "move", x: 320, y: 60, shift: true }, { t: "up", x: 320, y: 60 }], state: "idle",
      ops: ["marquee 300,40,20,20", "selectMany null@290,20,20,20,x", ...released],
    },
    {
      name: "a drag inside an unselected frame with children draws a marquee in it",
      events: [{ t: "down", x: 50, y: 40 }, { t: "move", x: 60, y: 40 }], state: "marquee", ops: ["marquee 50,40,10,0", "selectMany a@40,20,10,0"],
    },
    {
      name: "a drag of a layer moves the selection in canvas units and finishes at the release",
      selected: ["b", "x"], zoom: 2,
      events: [{ t: "down", x: 150 }, { t: "move", x: 160 }, { t: "move", x: 170, y: 54, shift: true }, { t: "up", x: 170 }], state: "idle",
      ops: ["begin b [b,x]", "move b 5,0", "move b 10,2 shift", ...released, "finish b"],
    },
    {
      name: "a cancelled pointer drops the move",
      selected: ["b"], events: [{ t: "down", x: 150 }, { t: "move", x: 160 }, { t: "up", x: 160, cancel: true }], state: "idle",
      ops: ["begin b [b]", "move b 10,0", ...released, "cancel b"],
    },
    {
      name: "a frame's label targets the frame even over empty page, and a drag moves it",
      events: [{ t: "down", x: 300, target: { label: "a" } }, { t: "move", x: 310 }], state: "moving", ops: ["select a", "begin a [a]", "move a 10,0"],
    },
    {
      name: "a drag of a layer that cannot move pans from the view at the press",
      selected: ["locked"], events: [{ t: "down", x: 300, target: { label: "locked" } }, { t: "move", x: 310, y: 45 }, { t: "up", x: 310 }], state: "idle",
      ops: ["begin locked [locked]", "panning true", "viewport 20,15,1", ...released],
    },
    {
      name: "a drag from a handle starts its gesture at the press point and ends at the release",
      selected: ["b"], events: [{ t: "down", x: 400, y: 40, target: gripTarget }, { t: "move", x: 410, y: 40 }, { t: "up", x: 410 }], state: "idle",
      ops: ["paused?", "grip resize b from 390,20", "grip move 10,0", ...released, "grip finish"],
    },
    {
      name: "a handle whose gesture cannot start does nothing while dragged",
      selected: ["locked"], events: [{ t: "down", x: 400, target: gripTarget }, { t: "move", x: 420 }, { t: "move", x: 430 }], state: "grip",
      ops: ["paused?", "grip resize locked from 390,30"],
    },
    {
      name: "a handle without a selection is no handle",
      events: [{ t: "down", x: 150, target: gripTarget }], state: "pressing", ops: ["select b"],
    },
    {
      name: "a click on a handle keeps the selection",
      selected: ["b"], events: [{ t: "down", x: 400, target: gripTarget }, { t: "up", x: 400 }], state: "idle", ops: ["paused?", ...released, "select b"],
    },
    {
      name: "a pan press moves the view with the pointer and never clicks",
      events: [{ t: "pan", x: 150 }, { t: "move", x: 100, y: 60 }, { t: "up", x: 100 }], state: "idle",
      ops: ["panning true", "viewport -40,30,1", ...released],
    },
    {
      name: "a move without a press hovers the layer under the pointer",
      events: [{ t: "move", x: 150 }, { t: "move", x: 300 }], state: "idle", ops: ["hover b", "hover null"],
    },
    {
      name: "a pointercancel drops a handle gesture under way",
      selected: ["b"], events: [{ t: "down", x: 400, target: gripTarget }, { t: "move", x: 410 }, { t: "up", x: 410, cancel: true }], state: "idle",
      ops: ["paused?", "grip resize b from 390,30", "grip move 10,0", ...released, "grip cancel"],
    },
  ])("$name", ({ selected = [], zoom, events, state, ops }) => {
    const run = recordingHost(selected, zoom);
    expect(play(run, events)).toBe(state);
    expect(run.ops).toEqual(ops);
  });

  it.each([
    { name: "edits the text or points of the deeper layer when it can", x: 150, ops: ["edit b/child"] },
    { name: "selects the deeper layer otherwise", x: 50, ops: ["edit a/child", "select a/child"] },
    { name: "does nothing over empty page", x: 300, ops: [] },
  ])("a double-click $name", ({ x, ops }) => {
    const run = recordingHost(["b"]);
    new SelectTool(run.host).doubleClick({ x, y: 50 });
    expect(run.ops).toEqual(ops);
  });

  it("hands keys to the nudge with the selection as it is at the key", () => {
    const run = recordingHost(["b"]);
    const tool = new SelectTool(run.host);
    expect(tool.keyDown({ key: "ArrowLeft", shiftKey: false, mod: false })).toBe(true);
    expect(tool.keyDown({ key: "a", shiftKey: false, mod: false })).toBe(false);
    expect(run.ops).toEqual(["nudge ArrowLeft [b]", "nudge a [b]"]);
  });
});
