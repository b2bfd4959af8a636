// A stand-in for the desktop program's channel in tests: it records every call, answers each
// command through a handler the test sets (a handler may throw the program's text) and emits
// events as the program would.
import type { RawBridge } from "./bridge";

export interface Invoked {
  name: string;
  args?: Record<string, unknown>;
  headers?: Record<string, string>;
}

type Answer = (args: Record<string, unknown> | undefined) => unknown;

export class FakeBridge implements RawBridge {
  readonly desktop = true as const;
  calls: Invoked[] = [];
  answers: Record<string, Answer> = {};
  private listeners = new Map<string, Set<(payload: unknown) => void>>();

  invoke = async (name: string, args?: Record<string, unknown>): Promise<unknown> => {
    this.calls.push({ name, args });
    const answer = this.answers[name];
    if (!answer) throw `Command ${name} not found`;
    return answer(args);
  };

  // The raw bodies sent, in order, as the program's channel received them.
  bodies: BodyInit[] = [];

  invokeRaw = async (name: string, bytes: BodyInit, headers?: Record<string, string>): Promise<unknown> => {
    this.calls.push({ name, headers });
    this.bodies.push(bytes);
    const answer = this.answers[name];
    if (!answer) throw `Command ${name} not found`;
    return answer(undefined);
  };

  listen = (event: string, handler: (payload: unknown) => void): (() => void) => {
    let set = this.listeners.get(event);
    if (!set) this.listeners.set(event, (set = new Set()));
    const entry = (p: unknown) => handler(p);
    set.add(entry);
    return () => void set.delete(entry);
  };

  emit(event: string, payload: unknown): void {
    for (const h of Array.from(this.listeners.get(event) ?? [])) h(payload);
  }

  listening(event: string): number {
    return this.listeners.get(event)?.size ?? 0;
  }

  named(name: string): Invoked[] {
    return this.calls.filter((c) => c.name === name);
  }
}

// Puts the bridge on the page as the program's script does; returns the function that removes it.
export function installBridge(bridge: FakeBridge): () => void {
  Object.defineProperty(window, "__VANTLE_DESKTOP__", { value: bridge, configurable: true, writable: true });
  return () => {
    delete (window as { __VANTLE_DESKTOP__?: unknown }).__VANTLE_DESKTOP__;
  };
}

// Lets pending promise callbacks run.
export async function flush(rounds = 5): Promise<void> {
  for (let i = 0; i < rounds; i++) await new Promise((r) => setTimeout(r, 0));
}
