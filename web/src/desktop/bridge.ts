// Where the page runs: inside the desktop program's window when the program's script has set
// window.__VANTLE_DESKTOP__ with desktop true, else in a browser tab. This file is all of the
// desktop integration a browser loads; the rest (./shell and what uses it) is imported only when
// the program's channel is there.
import type { Desktop } from "./shell";

export type { Desktop } from "./shell";

// The channel as the program's script defines it. A failed call rejects with the error's text.
export interface RawBridge {
  readonly desktop: true;
  invoke(name: string, args?: Record<string, unknown>): Promise<unknown>;
  invokeRaw(name: string, bytes: BodyInit, headers?: Record<string, string>): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): () => void;
}

declare global {
  interface Window {
    __VANTLE_DESKTOP__?: RawBridge;
  }
}

// The program's channel, or null in a browser.
export function desktop(): RawBridge | null {
  if (typeof window === "undefined") return null;
  const raw = window.__VANTLE_DESKTOP__;
  return raw && raw.desktop === true ? raw : null;
}

export function inDesktop(): boolean {
  return desktop() !== null;
}

let loading: { raw: RawBridge; desktop: Promise<Desktop> } | null = null;

// The typed desktop interface, loading its module on first use; null in a browser, where the
// module is never fetched.
export function loadDesktop(): Promise<Desktop | null> {
  const raw = desktop();
  if (!raw) return Promise.resolve(null);
  if (loading?.raw !== raw) {
    loading = { raw, desktop: import("./shell").then((m) => m.wrap(raw)) };
  }
  return loading.desktop;
}

// Calls fn with the typed interface inside the desktop program; in a browser it does nothing
// and resolves undefined.
export async function withDesktop<T>(fn: (d: Desktop) => Promise<T> | T): Promise<T | undefined> {
  const d = await loadDesktop();
  return d ? fn(d) : undefined;
}
