// Prompts sent while an agent works wait here and go out one at a time once it is idle.
import { create } from "zustand";
import type { SendRecord } from "./composer/model";

export interface FollowUp {
  key: string;
  record: SendRecord;
}

export interface Queue {
  entries: FollowUp[];
  // Set after a queued send failed: nothing goes out by itself until the user sends or steers.
  held: boolean;
}

export const emptyQueue: Queue = { entries: [], held: false };

let counter = 0;
export const followUpKey = (): string => `follow-${++counter}`;

export const enqueue = (q: Queue, record: SendRecord): Queue => ({ ...q, entries: [...q.entries, { key: followUpKey(), record }] });

export const remove = (q: Queue, key: string): Queue => ({ ...q, entries: q.entries.filter((e) => e.key !== key) });

export function edit(q: Queue, key: string, prompt: string): Queue {
  const text = prompt.trim();
  if (!text) return q;
  return { ...q, entries: q.entries.map((e) => (e.key === key ? { ...e, record: { ...e.record, prompt: text } } : e)) };
}

// Steering moves the entry to the front and lets the queue run again.
export function toFront(q: Queue, key: string): Queue {
  const e = q.entries.find((x) => x.key === key);
  if (!e) return q;
  return { entries: [e, ...q.entries.filter((x) => x.key !== key)], held: false };
}

// The entry to send now, if any: the queue leaves it out as its send begins.
export function next(q: Queue, running: boolean): { entry: FollowUp; rest: Queue } | null {
  if (running || q.held || q.entries.length === 0) return null;
  return { entry: q.entries[0], rest: { ...q, entries: q.entries.slice(1) } };
}

export const putBack = (q: Queue, entry: FollowUp): Queue => ({ entries: [entry, ...q.entries], held: true });

export const release = (q: Queue): Queue => (q.held ? { ...q, held: false } : q);

// Each document's queue outlives the panel, so that switching sidebar tabs loses nothing.
export const useFollowUpQueues = create<{ queues: Record<string, Queue>; update(docId: string, fn: (q: Queue) => Queue): void }>()(
  (set) => ({
    queues: {},
    update: (docId, fn) =>
      set((s) => {
        const cur = s.queues[docId] ?? emptyQueue;
        const next = fn(cur);
        return next === cur ? s : { queues: { ...s.queues, [docId]: next } };
      }),
  }),
);

export const clearFollowUps = (docId: string): void => useFollowUpQueues.getState().update(docId, () => emptyQueue);
