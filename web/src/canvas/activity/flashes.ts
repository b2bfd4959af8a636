// Flashes over the layers an agent touched: records with their lifetimes, and their geometry on
// screen.
import type { Rect } from "../../geometry/viewport";
import { TimerSet, type Clock } from "./clock";

export interface Flash {
  key: number;
  id: string; // the node's id
  rect: Rect; // the node's canvas box
  color: string;
  hold: boolean; // the change was "viewed"
  thin: boolean; // the change was "added"
}

export const flashLifetime = { hold: 2000, normal: 900 } as const;
export const scanDelay = 40;

// The live flashes of one canvas; each is removed after its lifetime.
export class FlashBoard {
  private items: Flash[] = [];
  private listeners = new Set<() => void>();
  private timers: TimerSet;
  private next = 1;

  constructor(clock: Clock) {
    this.timers = new TimerSet(clock);
  }

  add(f: Omit<Flash, "key">): Flash {
    const flash = { ...f, key: this.next++ };
    this.items = [...this.items, flash];
    this.timers.after(flash.hold ? flashLifetime.hold : flashLifetime.normal, () => {
      this.items = this.items.filter((x) => x !== flash);
      this.emit();
    });
    this.emit();
    return flash;
  }

  list = (): Flash[] => this.items;

  subscribe = (fn: () => void): (() => void) => {
    this.listeners.add(fn);
    return () => this.listeners.delete(fn);
  };

  clear(): void {
    this.timers.clear();
    this.items = [];
    this.emit();
  }

  private emit(): void {
    for (const fn of this.listeners) fn();
  }
}

export interface FlashGeometry {
  outline: Rect; // screen rectangle of the outline
  radius: number;
  scanMs: number; // one sweep of the scan
  scanRuns: number;
  alpha: string; // of the outline colour
}

// Screen placement of a flash at a zoom: 2.5 × zoom outside the screen box, rounded by 3 × zoom
// unless the box is small; the scan sweeps three times, or once and a half for a hold flash over
// a time that grows with the box's height.
export function flashGeometry(f: Flash, screen: Rect, zoom: number): FlashGeometry {
  const pad = 2.5 * zoom;
  const small = Math.min(f.rect.width, f.rect.height) < 20;
  return {
    outline: { x: screen.x - pad, y: screen.y - pad, width: screen.width + 2 * pad, height: screen.height + 2 * pad },
    radius: small ? 0 : 3 * zoom,
    scanMs: f.hold ? Math.min(2000, Math.max(300, (f.rect.height / 350) * 1000)) : 300,
    scanRuns: f.hold ? 1.5 : 3,
    alpha: f.thin ? "99" : "",
  };
}
