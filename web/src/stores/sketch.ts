import { create } from "zustand";

export interface Sketch {
  viewBox?: string;
  paths?: unknown[];
  [key: string]: unknown;
}

export interface SketchState {
  sketches: Record<string, Sketch>;
  put(pendingId: string, sketch: Sketch): void;
  drop(pendingId: string): void;
}

export const useSketches = create<SketchState>()((set) => ({
  sketches: {},
  put: (pendingId, sketch) => set((s) => ({ sketches: { ...s.sketches, [pendingId]: sketch } })),
  drop: (pendingId) =>
    set((s) => {
      if (!(pendingId in s.sketches)) return s;
      const sketches = { ...s.sketches };
      delete sketches[pendingId];
      return { sketches };
    }),
}));
