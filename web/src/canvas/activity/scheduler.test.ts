import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Batch, Change, Pen } from "../../stores/changeFeed";
import type { Point, Rect } from "../../geometry/viewport";
import { BusyRegistry } from "./busy";
import type { Clock } from "./clock";
import { labelTextColor, luminance, noActorColor } from "./colors";
import { CursorBoard } from "./cursors";
import { FlashBoard, flashGeometry } from "./flashes";
import { planBatch, RevealScheduler, type Actor } from "./scheduler";

const fakeClock = (): Clock => ({
  now: () => Date.now(),
  setTimeout: (fn, ms) => setTimeout(fn, ms),
  clearTimeout: (h) => clearTimeout(h as ReturnType<typeof setTimeout>),
  random: () => 0.5,
});

interface Harness {
  scheduler: RevealScheduler;
  batches: Batch[];
  pens: (Pen | null)[];
  reveals: { id: string; at: number; draw: number }[];
  flashes: FlashBoard;
  cursors: CursorBoard;
  busy: BusyRegistry;
  boxes: Map<string, Rect>;
  push(changes: Change[], actor?: string): Batch;
  onTake?: () => void;
  t0: number;
}

const box = (i: number): Rect => ({ x: i * 100, y: 0, width: 80, height: 40 });

function harness(opts: { drawable?: Set<string>; actors?: Record<string, Actor>; docId?: string } = {}): Harness {
  const docId = opts.docId ?? "d1";
  const clock = fakeClock();
  const t0 = Date.now();
  const h = {
    batches: [] as Batch[],
    pens: [] as (Pen | null)[],
    reveals: [] as { id: string; at: number; draw: number }[],
    flashes: new FlashBoard(clock),
    cursors: new CursorBoard(clock),
    busy: new BusyRegistry(),
    boxes: new Map<string, Rect>(),
    t0,
  } as Harness;
  let seq = 0;
  h.push = (changes, actor = "") => {
    const b = { seq: ++seq, docId, actor, changes, at: Date.now() };
    h.batches.push(b);
    return b;
  };
  h.scheduler = new RevealScheduler({
    docId,
    clock,
    busy: h.busy,
    flashes: h.flashes,
    cursors: h.cursors,
    feed: {
      batches: () => h.batches,
      take: (s) => {
        h.batches = h.batches.filter((b) => b.seq !== s);
        h.onTake?.();
      },
      clear: (d) => (h.batches = h.batches.filter((b) => b.docId !== d)),
      setPen: (p) => h.pens.push(p),
    },
    boxOf: (id) => h.boxes.get(id),
    identify: (actor) => opts.actors?.[actor] ?? { label: "Agent", color: "#9B87FF", running: false },
    isDrawable: (_d, id) => opts.drawable?.has(id) ?? false,
    reveal: (_d, id, draw, pen?: (p: Point | null) => void) => {
      h.reveals.push({ id, at: Date.now() - t0, draw });
      if (pen && draw > 0) pen({ x: 1, y: 2 });
      return draw;
    },
  });
  return h;
}

const added = (ids: string[]): Change[] => ids.map((id) => ({ id, kind: "added" }));
const ids = (prefix: string, n: number) => Array.from({ length: n }, (_, i) => `${prefix}${i}`);

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(1_000_000);
});
afterEach(() => vi.useRealTimers());

describe("RevealScheduler timing", () => {
  it("draws 3 paths for 900 ms each, then shows 10 rectangles 220 ms apart, every one flashing", () => {
    const paths = ids("p", 3);
    const rects = ids("r", 10);
    const h = harness({ drawable: new Set(paths) });
    [...paths, ...rects].forEach((id, i) => h.boxes.set(id, box(i)));
    h.push(added([...paths, ...rects]), "s1");
    h.scheduler.look();
    expect(h.batches).toEqual([]);
    vi.advanceTimersByTime(10_000);
    const items = h.reveals.slice(0, 13);
    expect(items.map((r) => r.at)).toEqual([0, 900, 1800, ...rects.map((_, i) => 2700 + 220 * i)]);
    expect(items.map((r) => r.draw)).toEqual([900, 900, 900, ...rects.map(() => 0)]);
    // The end: every added id shown once more without drawing, and the pen cleared.
    expect(h.reveals.slice(13).map((r) => [r.id, r.at, r.draw])).toEqual([...paths, ...rects].map((id) => [id, 4900, 0]));
    expect(h.pens.at(-1)).toBeNull();
    expect(h.pens[0]).toEqual({ docId: "d1", point: { x: 1, y: 2 }, color: "#9B87FF", label: "Agent" });
  });

  it("flashes every rectangle of the small batch in the actor's colour, thin for added ones, each for 900 ms", () => {
    const h = harness();
    const rects = ids("r", 10);
    rects.forEach((id, i) => h.boxes.set(id, box(i)));
    h.push(added(rects), "s1");
    const live: number[] = [];
    h.flashes.subscribe(() => live.push(h.flashes.list().length));
    h.scheduler.look();
    vi.advanceTimersByTime(220 * 9);
    // 10 added, each living 900 ms: at most 5 at once (220 ms apart), the first ones already gone.
    expect(h.flashes.list().map((f) => f.rect.x)).toEqual([500, 600, 700, 800, 900]);
    expect(Math.max(...live)).toBe(5);
    expect(h.flashes.list().every((f) => f.color === "#9B87FF" && f.thin && !f.hold)).toBe(true);
    vi.advanceTimersByTime(900);
    expect(h.flashes.list()).toEqual([]);
  });

  it("spaces 400 rectangles 16 ms apart and flashes 40 of them", () => {
    const h = harness();
    const rects = ids("r", 400);
    rects.forEach((id, i) => h.boxes.set(id, box(i)));
    h.push(added(rects), "s1");
    const flashed: string[] = [];
    const add = h.flashes.add.bind(h.flashes);
    h.flashes.add = (f) => {
      flashed.push(`${f.rect.x}`);
      return add(f);
    };
    h.scheduler.look();
    vi.advanceTimersByTime(400 * 16 + 100);
    expect(h.reveals.slice(0, 400).map((r) => r.at)).toEqual(rects.map((_, i) => i * 16));
    expect(flashed).toEqual(Array.from({ length: 40 }, (_, k) => `${k * 10 * 100}`));
    expect(h.busy.remaining("d1", h.t0)).toBe(6400);
  });

  it("lets a later batch start after the earlier one's busy time", () => {
    const h = harness();
    ["a", "b", "c"].forEach((id, i) => h.boxes.set(id, box(i)));
    h.push(added(["a", "b"]), "s1");
    h.push(added(["c"]), "s1");
    h.scheduler.look();
    vi.advanceTimersByTime(5000);
    const first = h.reveals.filter((r) => r.id === "c")[0];
    expect(first.at).toBe(440); // after a and b, 220 ms each
  });

  it("uses the no-actor colour and moves no cursor for a batch without actor", () => {
    const h = harness();
    h.boxes.set("a", box(0));
    h.push(added(["a"]));
    h.scheduler.look();
    vi.advanceTimersByTime(300);
    expect(h.flashes.list().map((f) => f.color)).toEqual([noActorColor]);
    expect(h.cursors.list()).toEqual([]);
  });
});

describe("planBatch", () => {
  it.each([
    // paths, rectangles → draw time, step, flash spacing
    [3, 10, 900, 220, 1],
    [100, 0, 240, 220, 3],
    [1000, 0, 40, 220, 25],
    [0, 400, 0, 16, 10],
    [0, 41, 0, 58.53658536585366, 2],
    [5, 2000, 900, 16, 25], // only the first 1000 changes count
  ])("%i paths and %i rectangles: draw %d ms, step %d ms, every %i-th flashes", (paths, rects, draw, step, every) => {
    const changes = added([...ids("p", paths), ...ids("r", rects)]);
    const plan = planBatch(changes, () => true, (c) => c.id.startsWith("p"), 0);
    expect([plan.drawTime, plan.step, plan.flashEvery, plan.items.length]).toEqual([draw, step, every, Math.min(1000, paths + rects)]);
  });
});

describe("RevealScheduler batches", () => {
  it("plays batches in order when taking one out of the feed calls it again", () => {
    const h = harness();
    ["a", "b"].forEach((id, i) => h.boxes.set(id, box(i)));
    h.push(added(["a"]), "s1");
    h.push(added(["b"]), "s1");
    // A store listener reacting to the batch being taken.
    h.onTake = () => h.scheduler.look();
    h.scheduler.look();
    vi.advanceTimersByTime(1000);
    const first = (id: string) => h.reveals.find((r) => r.id === id)?.at;
    expect([first("a"), first("b")]).toEqual([0, 220]);
  });

  it("waits until a batch is 1500 ms old for a node without a box, then plays what has boxes and shows the rest at the end", () => {
    const h = harness();
    h.boxes.set("a", box(0));
    h.push(added(["a", "late"]), "s1");
    h.scheduler.look();
    vi.advanceTimersByTime(1000);
    h.scheduler.look(); // a re-render before the boxes arrive changes nothing
    vi.advanceTimersByTime(499);
    expect(h.reveals).toEqual([]);
    expect(h.batches).toHaveLength(1);
    vi.advanceTimersByTime(1);
    expect(h.batches).toEqual([]);
    vi.advanceTimersByTime(1000);
    expect(h.reveals.map((r) => [r.id, r.at - 1500])).toEqual([
      ["a", 0],
      ["a", 220],
      ["late", 220],
    ]);
  });

  it("plays at once when the missing box arrives before the wait ends", () => {
    const h = harness();
    h.boxes.set("a", box(0));
    h.push(added(["a", "b"]), "s1");
    h.scheduler.look();
    vi.advanceTimersByTime(400);
    h.boxes.set("b", box(1));
    h.scheduler.look();
    vi.advanceTimersByTime(0);
    expect(h.reveals.map((r) => [r.id, r.at])).toEqual([["a", 400]]);
    vi.advanceTimersByTime(220);
    expect(h.reveals.map((r) => r.id)).toEqual(["a", "b"]);
  });

  it("only flashes a viewed batch, in hold style, and moves the cursor", () => {
    const h = harness();
    h.boxes.set("v", box(0));
    h.push([{ id: "v", kind: "viewed" }], "s1");
    h.scheduler.look();
    vi.advanceTimersByTime(0);
    expect(h.flashes.list()).toMatchObject([{ hold: true, thin: false }]);
    expect(h.reveals.map((r) => [r.id, r.draw])).toEqual([["v", 0]]);
    expect(h.cursors.list().map((c) => c.target)).toEqual([{ x: 40, y: 20 }]);
    vi.advanceTimersByTime(1999);
    expect(h.flashes.list()).toHaveLength(1);
    vi.advanceTimersByTime(1);
    expect(h.flashes.list()).toHaveLength(0);
  });

  it("never replays a batch when it looks again, and leaves removed or box-less changes out", () => {
    const h = harness();
    h.boxes.set("a", box(0));
    h.push([{ id: "a", kind: "updated" }, { id: "gone", kind: "removed" }], "s1");
    h.scheduler.look();
    h.scheduler.look();
    vi.advanceTimersByTime(100);
    h.scheduler.look();
    vi.advanceTimersByTime(5000);
    expect(h.reveals.map((r) => r.id)).toEqual(["a"]);
  });

  it("leaves other documents' batches alone", () => {
    const h = harness();
    h.batches.push({ seq: 99, docId: "other", actor: "", changes: added(["x"]), at: Date.now() });
    h.scheduler.look();
    vi.advanceTimersByTime(3000);
    expect(h.batches.map((b) => b.seq)).toEqual([99]);
    expect(h.reveals).toEqual([]);
  });

  it("stops: clears its timers, drops the document's batches and the pen", () => {
    const h = harness();
    h.boxes.set("a", box(0));
    h.boxes.set("b", box(1));
    h.push(added(["a", "b"]), "s1");
    h.scheduler.look();
    h.push(added(["c"]), "s1");
    h.scheduler.look();
    h.scheduler.stop();
    vi.advanceTimersByTime(5000);
    expect(h.reveals.map((r) => r.id)).toEqual(["a"]); // the first starts at once, nothing after the stop
    expect(h.batches).toEqual([]);
    expect(h.pens).toEqual([null]);
  });
});

describe("CursorBoard", () => {
  const at = { x: 1, y: 1 };
  const state = (b: CursorBoard) => b.list().map((c) => (c.fading ? "fading" : "shown")).join() || "gone";

  it("fades a stopped agent's cursor at 5 s and removes it at 5.6 s", () => {
    const b = new CursorBoard(fakeClock());
    b.move("s1", "Agent", "#9B87FF", false, at);
    vi.advanceTimersByTime(4750);
    expect(state(b)).toBe("shown");
    vi.advanceTimersByTime(250);
    expect(state(b)).toBe("fading");
    vi.advanceTimersByTime(500);
    expect(state(b)).toBe("fading");
    vi.advanceTimersByTime(250);
    expect(state(b)).toBe("gone");
  });

  it("keeps a running agent's cursor 45 s and fades it when the agent stops", () => {
    const b = new CursorBoard(fakeClock());
    b.move("s1", "Agent", "#9B87FF", true, at);
    vi.advanceTimersByTime(44_750);
    expect(state(b)).toBe("shown");
    vi.advanceTimersByTime(250);
    expect(state(b)).toBe("fading");
    vi.advanceTimersByTime(1000);
    expect(state(b)).toBe("gone");

    b.move("s1", "Agent", "#9B87FF", true, at);
    vi.advanceTimersByTime(10_000);
    b.setRunning("s1", false);
    expect(state(b)).toBe("gone"); // active 10 s ago, no longer running
  });

  it("un-fades a fading cursor on new activity and moves it to the new target", () => {
    const b = new CursorBoard(fakeClock());
    b.move("s1", "Agent", "#9B87FF", false, at);
    vi.advanceTimersByTime(5250);
    expect(state(b)).toBe("fading");
    b.move("s1", "Agent", "#9B87FF", false, { x: 5, y: 6 });
    expect(state(b)).toBe("shown");
    expect(b.list()[0].target).toEqual({ x: 5, y: 6 });
    vi.advanceTimersByTime(4750);
    expect(state(b)).toBe("shown");
  });

  it("stops ticking once every cursor is gone", () => {
    const b = new CursorBoard(fakeClock());
    b.move("s1", "Agent", "#9B87FF", false, at);
    vi.advanceTimersByTime(6000);
    expect(state(b)).toBe("gone");
    expect(vi.getTimerCount()).toBe(0);
  });
});

describe("colours and flash geometry", () => {
  it.each([
    ["#FFFFFF", "#131316"],
    ["#E58A5F", "#131316"], // 0.647
    ["#9B87FF", "#131316"], // 0.566
    ["#607DFF", "#FFFFFF"], // 0.52
    ["#B3B3B6", "#131316"],
    ["#6942E4", "#FFFFFF"],
    ["#000", "#FFFFFF"],
    ["not a colour", "#FFFFFF"],
  ])("label text on %s is %s", (bg, text) => {
    expect(labelTextColor(bg)).toBe(text);
  });

  it("weighs the channels without the sRGB curve", () => {
    expect(luminance("#808080")).toBeCloseTo(128 / 255, 6);
  });

  it("places the outline outside the screen box, unrounded for small boxes, and times the hold scan by height", () => {
    const f = { key: 1, id: "n", rect: { x: 0, y: 0, width: 100, height: 700 }, color: "#fff", hold: true, thin: false };
    const g = flashGeometry(f, { x: 10, y: 20, width: 200, height: 1400 }, 2);
    expect(g).toEqual({ outline: { x: 5, y: 15, width: 210, height: 1410 }, radius: 6, scanMs: 2000, scanRuns: 1.5, alpha: "" });
    const small = flashGeometry({ ...f, rect: { x: 0, y: 0, width: 100, height: 19 }, hold: false, thin: true }, f.rect, 1);
    expect([small.radius, small.scanMs, small.scanRuns, small.alpha]).toEqual([0, 300, 3, "99"]);
    expect(flashGeometry({ ...f, rect: { x: 0, y: 0, width: 50, height: 70 } }, f.rect, 1).scanMs).toBe(300);
  });
});
