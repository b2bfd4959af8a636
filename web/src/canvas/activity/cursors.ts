// One labelled cursor per actor that wanders to what it just changed: the records, their lifetimes
// and the easing of their drawn position.
import type { Point } from "../../geometry/viewport";
import { TimerSet, type Clock } from "./clock";

export interface Cursor {
  actor: string;
  label: string;
  color: string;
  running: boolean;
  target: Point; // canvas point
  activeAt: number;
  fading: boolean;
}

export const cursorIdle = 5000;
export const cursorRunning = 45_000;
export const cursorFade = 600;
export const cursorTick = 250;

// The cursors of one canvas. While any exist they are checked every 250 ms: a cursor stays while
// its agent runs and was active less than 45 s ago, or was active less than 5 s ago; it then fades
// for 0.6 s and is removed. New activity un-fades it.
export class CursorBoard {
  private items = new Map<string, Cursor>();
  private snapshot: Cursor[] = [];
  private listeners = new Set<() => void>();
  private timers: TimerSet;
  private ticking = false;

  constructor(private clock: Clock) {
    this.timers = new TimerSet(clock);
  }

  move(actor: string, label: string, color: string, running: boolean, target: Point): void {
    this.items.set(actor, { actor, label, color, running, target, activeAt: this.clock.now(), fading: false });
    this.changed();
    this.startTicking();
  }

  // The agent's session started or stopped running.
  setRunning(actor: string, running: boolean): void {
    const c = this.items.get(actor);
    if (!c || c.running === running) return;
    this.items.set(actor, { ...c, running });
    this.check();
  }

  list = (): Cursor[] => this.snapshot;

  subscribe = (fn: () => void): (() => void) => {
    this.listeners.add(fn);
    return () => this.listeners.delete(fn);
  };

  clear(): void {
    this.timers.clear();
    this.ticking = false;
    this.items.clear();
    this.changed();
  }

  private startTicking(): void {
    if (this.ticking) return;
    this.ticking = true;
    const tick = () => {
      this.check();
      if (this.items.size === 0) {
        this.ticking = false;
        return;
      }
      this.timers.after(cursorTick, tick);
    };
    this.timers.after(cursorTick, tick);
  }

  private check(): void {
    const now = this.clock.now();
    let any = false;
    for (const [actor, c] of this.items) {
      const age = now - c.activeAt;
      const life = c.running ? cursorRunning : cursorIdle;
      if (age < life) {
        if (c.fading) {
          this.items.set(actor, { ...c, fading: false });
          any = true;
        }
      } else if (age < life + cursorFade) {
        if (!c.fading) {
          this.items.set(actor, { ...c, fading: true });
          any = true;
        }
      } else {
        this.items.delete(actor);
        any = true;
      }
    }
    if (any) this.changed();
  }

  private changed(): void {
    this.snapshot = Array.from(this.items.values());
    for (const fn of this.listeners) fn();
  }
}

// One easing step toward a target: the share 1 − e^(−rate·dt) of the way, dt in seconds capped at
// 0.1 so that a stalled tab does not jump.
export function easeToward(from: Point, to: Point, dtSeconds: number, rate: number): Point {
  const dt = Math.min(0.1, Math.max(0, dtSeconds));
  const k = 1 - Math.exp(-rate * dt);
  return { x: from.x + (to.x - from.x) * k, y: from.y + (to.y - from.y) * k };
}

export const cursorRate = 9;
export const penRate = 26;
export const cursorStartOffset = 28; // screen px right and below the first target

// The cursor's small wobble at a time (ms), with its own phase.
export function wobble(timeMs: number, phase: number): Point {
  return { x: 1.5 * Math.sin(timeMs / 640 + phase), y: 1.5 * Math.cos(timeMs / 470 + phase) };
}
