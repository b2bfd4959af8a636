// The canvas's viewport, hover and tool; reset when another document opens.
import { create } from "zustand";
import { fitBox, fitPadding, type Rect, type Viewport } from "../geometry/viewport";

export type Tool = "select" | "hand" | "frame" | "rectangle" | "ellipse" | "line" | "pen" | "text";

interface CanvasViewFields {
  viewport: Viewport;
  viewSize: { width: number; height: number } | null;
  fitted: boolean;
  hoveredId: string | null;
  tool: Tool;
}

export interface CanvasViewState extends CanvasViewFields {
  set(patch: Partial<CanvasViewFields>): void;
  hover(id: string | null): void;
  setTool(tool: Tool): void;
  setViewport(viewport: Viewport): void;
  setViewSize(size: { width: number; height: number } | null): void;
  markFitted(fitted?: boolean): void;
  fitTo(box: Rect): void;
  reset(): void;
}

const initial: CanvasViewFields = {
  viewport: { x: 0, y: 0, zoom: 1 },
  viewSize: null,
  fitted: false,
  hoveredId: null,
  tool: "select",
};

export function createCanvasViewStore() {
  return create<CanvasViewState>()((set, get) => ({
    ...initial,
    set: (patch) => set(patch),
    hover: (hoveredId) => {
      if (get().hoveredId !== hoveredId) set({ hoveredId });
    },
    setTool: (tool) => set({ tool }),
    setViewport: (viewport) => set({ viewport }),
    setViewSize: (viewSize) => set({ viewSize }),
    markFitted: (fitted = true) => set({ fitted }),
    fitTo: (box) => {
      const size = get().viewSize;
      if (!size) return;
      set({ viewport: fitBox(box, size, fitPadding) });
    },
    reset: () => set({ ...initial }),
  }));
}

export const useCanvasView = createCanvasViewStore();
