// The canvas's viewport, selection and tool; reset when another document opens.
import { create } from "zustand";

export interface Viewport {
  x: number;
  y: number;
  zoom: number;
}

interface CanvasViewFields {
  viewport: Viewport;
  viewSize: { width: number; height: number } | null;
  fitted: boolean;
  selectedId: string | null;
  selectedIds: string[];
  hoveredId: string | null;
  tool: string;
}

export interface CanvasViewState extends CanvasViewFields {
  set(patch: Partial<CanvasViewFields>): void;
  reset(): void;
}

const initial: CanvasViewFields = {
  viewport: { x: 0, y: 0, zoom: 1 },
  viewSize: null,
  fitted: false,
  selectedId: null,
  selectedIds: [],
  hoveredId: null,
  tool: "select",
};

export const useCanvasView = create<CanvasViewState>()((set) => ({
  ...initial,
  set: (patch) => set(patch),
  reset: () => set({ ...initial }),
}));
