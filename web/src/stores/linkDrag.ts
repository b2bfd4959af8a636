import { create } from "zustand";

// The prototype link being dragged, if any.
export interface LinkDrag {
  fromId: string;
  point: { x: number; y: number };
  targetId: string | null;
}

export interface LinkDragState {
  drag: LinkDrag | null;
  setDrag(drag: LinkDrag | null): void;
}

export const useLinkDrag = create<LinkDragState>()((set) => ({
  drag: null,
  setDrag: (drag) => set({ drag }),
}));
