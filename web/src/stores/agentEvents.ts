// Agent events per session, in seq order and without repeats (a reconnect replays the past).
import { create } from "zustand";
import type { AgentEvent } from "../daemon/types";

export interface Ask {
  key: string;
  prompt: string;
}

export interface AgentEventState {
  events: Record<string, AgentEvent[]>;
  active: Record<string, string | null>;
  asks: Record<string, Ask[]>;
  scroll: Record<string, "bottom" | number>;
  addMany(sessionId: string, events: AgentEvent[]): void;
  setActive(docId: string, sessionId: string | null): void;
  ask(docId: string, prompt: string): void;
  settleAsk(docId: string, key: string): void;
  keepScroll(sessionId: string, position: "bottom" | number): void;
}

let askCounter = 0;

export function mergeEvents(held: AgentEvent[], incoming: AgentEvent[]): AgentEvent[] {
  const seen = new Set(held.map((e) => e.seq));
  const out = held.slice();
  for (const e of incoming) {
    if (seen.has(e.seq)) continue;
    seen.add(e.seq);
    out.push(e);
  }
  for (let i = 1; i < out.length; i++) {
    if (out[i - 1].seq > out[i].seq) {
      out.sort((a, b) => a.seq - b.seq);
      break;
    }
  }
  return out;
}

export const useAgentEvents = create<AgentEventState>()((set) => ({
  events: {},
  active: {},
  asks: {},
  scroll: {},
  addMany: (sessionId, events) =>
    set((s) => {
      const held = s.events[sessionId] ?? [];
      const merged = mergeEvents(held, events);
      if (merged.length === held.length) return s;
      return { events: { ...s.events, [sessionId]: merged } };
    }),
  setActive: (docId, sessionId) => set((s) => ({ active: { ...s.active, [docId]: sessionId } })),
  ask: (docId, prompt) =>
    set((s) => ({ asks: { ...s.asks, [docId]: [...(s.asks[docId] ?? []), { key: `ask-${++askCounter}`, prompt }] } })),
  settleAsk: (docId, key) =>
    set((s) => ({ asks: { ...s.asks, [docId]: (s.asks[docId] ?? []).filter((a) => a.key !== key) } })),
  keepScroll: (sessionId, position) => set((s) => ({ scroll: { ...s.scroll, [sessionId]: position } })),
}));
