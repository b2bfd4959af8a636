// Who touched which node, and which page an agent showed or an undo moved to.
import { create } from "zustand";

export interface Shown {
  docId: string;
  pages: string[];
  actor: string;
  at: number;
}

export interface Followed {
  docId: string;
  pages: string[];
  at: number;
}

export interface PresenceState {
  touched: Record<string, Record<string, string>>;
  shown: Shown | null;
  followed: Followed | null;
  touch(docId: string, nodeIds: string[], actor: string): void;
  forget(docId: string, nodeIds: string[]): void;
  show(docId: string, page: string, actor: string): void;
  follow(docId: string, pages: string[]): void;
}

let stamp = 0;

export const usePresence = create<PresenceState>()((set) => ({
  touched: {},
  shown: null,
  followed: null,
  touch: (docId, nodeIds, actor) =>
    set((s) => {
      const doc = { ...(s.touched[docId] ?? {}) };
      for (const id of nodeIds) doc[id] = actor;
      return { touched: { ...s.touched, [docId]: doc } };
    }),
  forget: (docId, nodeIds) =>
    set((s) => {
      const doc = { ...(s.touched[docId] ?? {}) };
      for (const id of nodeIds) delete doc[id];
      return { touched: { ...s.touched, [docId]: doc } };
    }),
  show: (docId, page, actor) => set({ shown: { docId, pages: [page], actor, at: ++stamp } }),
  follow: (docId, pages) => set({ followed: { docId, pages, at: ++stamp } }),
}));
