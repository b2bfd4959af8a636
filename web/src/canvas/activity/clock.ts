// Time, timers and chance for the activity module, injected so that tests run it under fake timers
// with a fixed random sequence.
export interface Clock {
  now(): number;
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
  random(): number;
}

export const browserClock: Clock = {
  now: () => Date.now(),
  setTimeout: (fn, ms) => globalThis.setTimeout(fn, ms),
  clearTimeout: (h) => globalThis.clearTimeout(h as ReturnType<typeof setTimeout>),
  random: () => Math.random(),
};

// A set of timers that are cleared together.
export class TimerSet {
  private handles = new Set<unknown>();

  constructor(private clock: Clock) {}

  after(ms: number, fn: () => void): unknown {
    const h = this.clock.setTimeout(() => {
      this.handles.delete(h);
      fn();
    }, Math.max(0, ms));
    this.handles.add(h);
    return h;
  }

  cancel(h: unknown): void {
    if (!this.handles.delete(h)) return;
    this.clock.clearTimeout(h);
  }

  clear(): void {
    for (const h of this.handles) this.clock.clearTimeout(h);
    this.handles.clear();
  }

  get size(): number {
    return this.handles.size;
  }
}
