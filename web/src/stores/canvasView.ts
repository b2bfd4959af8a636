// The canvas's viewport, selection and tool; reset when another document opens.
import { create } from "zustand";
import { fitBox, fitPadding, type Rect } from "../canvas/viewport";

export interface Viewport {
  x: number;
  y: number;
  zoom: number;
}

export type Tool = "select" | "hand" | "frame" | "rectangle" | "ellipse" | "line" | "pen" | "text";

interface CanvasViewFields {
  viewport: Viewport;
  viewSize: { width: number; height: number } | null;
  fitted: boolean;
  selectedId: string | null;
  selectedIds: string[];
  hoveredId: string | null;
  tool: Tool;
}

export interface CanvasViewState extends CanvasViewFields {
  set(patch: Partial<CanvasViewFields>): void;
  select(id: string | null): void;
  toggleSelect(id: string): void;
  selectMany(ids: string[]): void;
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
  selectedId: null,
  selectedIds: [],
  hoveredId: null,
  tool: "select",
};

// The selection list: selectedIds when it holds the primary, else the primary alone.
export function selectionOf(s: Pick<CanvasViewFields, "selectedId" | "selectedIds">): string[] {
  if (s.selectedId === null) return [];
  return s.selectedIds.includes(s.selectedId) ? s.selectedIds : [s.selectedId];
}

export function createCanvasViewStore() {
  return create<CanvasViewState>()((set, get) => ({
    ...initial,
    set: (patch) => set(patch),
    select: (id) => set({ selectedId: id, selectedIds: id === null ? [] : [id] }),
    toggleSelect: (id) => {
      const list = selectionOf(get());
      if (list.includes(id)) {
        const rest = list.filter((x) => x !== id);
        const primary = get().selectedId === id ? (rest[rest.length - 1] ?? null) : get().selectedId;
        set({ selectedIds: rest, selectedId: primary });
      } else {
        set({ selectedIds: [...list, id], selectedId: get().selectedId ?? id });
      }
    },
    selectMany: (ids) => set({ selectedIds: [...ids], selectedId: ids.length ? ids[ids.length - 1] : null }),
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
