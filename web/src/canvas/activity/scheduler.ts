// Plays the batches of changes that others made to one open document: added elements appear one
// after another, new paths are drawn, touched layers flash and the actor's cursor goes to them.
import type { Batch, Change, Pen } from "../../stores/changeFeed";
import type { Point, Rect } from "../../geometry/viewport";
import { TimerSet, type Clock } from "./clock";
import type { BusyRegistry } from "./busy";
import { noActorColor } from "./colors";
import type { CursorBoard } from "./cursors";
import type { FlashBoard } from "./flashes";

export const waitForBoxes = 1500;
export const itemsPerBatch = 1000;
export const staggerBudget = 2400;
export const stepRange = [16, 220] as const;
export const drawBudget = 24_000;
export const drawRange = [40, 900] as const;
export const flashesPerBatch = 40;

export interface Actor {
  label: string;
  color: string;
  running: boolean;
}

export interface FeedAccess {
  batches(): Batch[];
  take(seq: number): void;
  clear(docId: string): void;
  setPen(pen: Pen | null): void;
}

export interface SchedulerDeps {
  docId: string;
  clock: Clock;
  feed: FeedAccess;
  busy: BusyRegistry;
  flashes: FlashBoard;
  cursors: CursorBoard;
  boxOf(id: string): Rect | undefined;
  identify(actor: string): Actor;
  isDrawable(docId: string, id: string): boolean;
  reveal(docId: string, id: string, drawTime: number, pen?: (point: Point | null) => void): number;
}

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

export interface Plan {
  items: { change: Change; drawn: boolean; start: number }[];
  drawTime: number;
  step: number;
  flashEvery: number;
  total: number;
}

// The timing of one batch from the document's remaining busy time on.
export function planBatch(changes: Change[], hasBox: (id: string) => boolean, drawable: (c: Change) => boolean, startAt: number): Plan {
  const picked = changes.filter((c) => c.kind !== "removed" && hasBox(c.id)).slice(0, itemsPerBatch);
  const drawn = picked.map((c) => c.kind === "added" && drawable(c));
  const nDrawn = drawn.filter(Boolean).length;
  const drawTime = nDrawn > 0 ? clamp(drawBudget / nDrawn, drawRange[0], drawRange[1]) : 0;
  const step = clamp(staggerBudget / Math.max(1, picked.length - nDrawn), stepRange[0], stepRange[1]);
  const flashEvery = Math.max(1, Math.ceil(picked.length / flashesPerBatch));
  let t = startAt;
  const items = picked.map((change, i) => {
    const start = t;
    t += drawn[i] ? drawTime : step;
    return { change, drawn: drawn[i], start };
  });
  return { items, drawTime, step, flashEvery, total: t };
}

// One per open document. Every look takes at most the oldest waiting batch out of the feed before
// it plays, so running it again never plays a batch twice.
export class RevealScheduler {
  private timers: TimerSet;
  private waiting: unknown = null;
  private stopped = false;
  private looking = false;

  constructor(private d: SchedulerDeps) {
    this.timers = new TimerSet(d.clock);
  }

  // The batches or the render boxes changed.
  look(): void {
    // Taking a batch out of the feed can call back in here; the running loop sees the rest.
    if (this.stopped || this.looking) return;
    this.looking = true;
    try {
      this.lookOnce();
    } finally {
      this.looking = false;
    }
  }

  private lookOnce(): void {
    for (;;) {
      const batch = this.d.feed.batches().find((b) => b.docId === this.d.docId);
      if (!batch) return;
      const now = this.d.clock.now();
      const age = now - batch.at;
      const missing = batch.changes.some((c) => c.kind === "added" && !this.d.boxOf(c.id));
      if (missing && age < waitForBoxes) {
        if (this.waiting !== null) this.timers.cancel(this.waiting);
        this.waiting = this.timers.after(waitForBoxes - age, () => {
          this.waiting = null;
          this.look();
        });
        return;
      }
      if (this.waiting !== null) {
        this.timers.cancel(this.waiting);
        this.waiting = null;
      }
      this.d.feed.take(batch.seq);
      if (this.stopped) return;
      this.play(batch);
    }
  }

  stop(): void {
    this.stopped = true;
    this.timers.clear();
    this.waiting = null;
    this.d.feed.clear(this.d.docId);
    this.d.feed.setPen(null);
  }

  private play(batch: Batch): void {
    const { docId, clock } = this.d;
    const who = batch.actor ? this.d.identify(batch.actor) : null;
    const color = who?.color ?? noActorColor;
    const plan = planBatch(
      batch.changes,
      (id) => this.d.boxOf(id) !== undefined,
      (c) => this.d.isDrawable(docId, c.id),
      this.d.busy.remaining(docId, clock.now()),
    );
    const pen = (point: Point | null) =>
      this.d.feed.setPen(point ? { docId, point, color, label: who?.label ?? "Drawing" } : null);
    const at = (ms: number, fn: () => void) => (ms <= 0 ? fn() : void this.timers.after(ms, fn));
    plan.items.forEach((item, i) => {
      at(item.start, () => {
        const { change } = item;
        if (item.drawn) {
          this.d.reveal(docId, change.id, plan.drawTime, pen);
          return;
        }
        this.d.reveal(docId, change.id, 0);
        if (i % plan.flashEvery !== 0) return;
        const rect = this.d.boxOf(change.id);
        if (!rect) return;
        this.d.flashes.add({ id: change.id, rect, color, hold: change.kind === "viewed", thin: change.kind === "added" });
        if (batch.actor && who) {
          const r = () => (clock.random() + clock.random()) / 2;
          const target = { x: rect.x + rect.width * r(), y: rect.y + rect.height * r() };
          this.d.cursors.move(batch.actor, who.label, who.color, who.running, target);
        }
      });
    });
    const anyDrawn = plan.items.some((it) => it.drawn);
    at(plan.total, () => {
      // Whatever is still hidden (nodes that had no box when the batch started) shows now.
      for (const c of batch.changes) if (c.kind === "added") this.d.reveal(docId, c.id, 0);
      if (anyDrawn) this.d.feed.setPen(null);
    });
    this.d.busy.set(docId, clock.now() + plan.total);
  }
}
