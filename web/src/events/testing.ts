// A stand-in for the browser's EventSource and the page's clock, driven by tests.
import { vi } from "vitest";
import type { EventDeps, StreamLike } from "./deps";

export class FakeStream implements StreamLike {
  readyState = 0;
  closed = false;
  onopen: ((ev: Event) => unknown) | null = null;
  onmessage: ((ev: MessageEvent) => unknown) | null = null;
  onerror: ((ev: Event) => unknown) | null = null;
  constructor(readonly url: string) {}
  open(): void {
    this.readyState = 1;
    this.onopen?.(new Event("open"));
  }
  send(value: unknown): void {
    this.onmessage?.(new MessageEvent("message", { data: JSON.stringify(value) }));
  }
  // The browser retrying by itself (CONNECTING) or giving up (CLOSED).
  fail(closedForGood: boolean): void {
    this.readyState = closedForGood ? 2 : 0;
    this.onerror?.(new Event("error"));
  }
  close(): void {
    this.readyState = 2;
    this.closed = true;
  }
}

// Uses Vitest's fake timers for time and frames.
export function fakeDeps(): EventDeps & { streams: FakeStream[] } {
  const streams: FakeStream[] = [];
  return {
    streams,
    openStream(url) {
      const s = new FakeStream(url);
      streams.push(s);
      return s;
    },
    setTimeout: (fn, ms) => setTimeout(fn, ms),
    clearTimeout: (h) => clearTimeout(h as ReturnType<typeof setTimeout>),
    now: () => Date.now(),
    requestFrame: (fn) => setTimeout(fn, 16),
    cancelFrame: (h) => clearTimeout(h as ReturnType<typeof setTimeout>),
  };
}

export function useFakeClock(): void {
  vi.useFakeTimers({ now: new Date("2026-01-01T00:00:00Z") });
}
