// Recent changes made by others (agents, outside callers), for the canvas to animate.
import { create } from "zustand";

export interface Change {
  id: string;
  kind: string;
}

export interface Batch {
  seq: number;
  docId: string;
  actor: string;
  changes: Change[];
  at: number;
}

export interface Pen {
  docId: string;
  point: { x: number; y: number };
  color: string;
  label: string;
}

export interface ChangeFeedState {
  batches: Batch[];
  pen: Pen | null;
  push(docId: string, changes: Change[], actor: string): void;
  take(seq: number): void;
  clear(docId: string): void;
  setPen(pen: Pen | null): void;
}

const keep = 60;
let counter = 0;

export const useChangeFeed = create<ChangeFeedState>()((set) => ({
  batches: [],
  pen: null,
  push: (docId, changes, actor) =>
    set((s) => ({ batches: [...s.batches, { seq: ++counter, docId, actor, changes, at: Date.now() }].slice(-keep) })),
  take: (seq) => set((s) => ({ batches: s.batches.filter((b) => b.seq !== seq) })),
  clear: (docId) => set((s) => ({ batches: s.batches.filter((b) => b.docId !== docId) })),
  setPen: (pen) => set({ pen }),
}));

// Ids the document's queued batches added: the canvas reveals them.
export function recentlyAdded(batches: Batch[], docId: string): Set<string> {
  const ids = new Set<string>();
  for (const b of batches) {
    if (b.docId !== docId) continue;
    for (const c of b.changes) if (c.kind === "added") ids.add(c.id);
  }
  return ids;
}
