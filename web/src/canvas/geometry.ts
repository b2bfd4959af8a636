// What the mounted canvas knows about its page, for the parts of the editor around it (imports,
// menus, rulers): its element, the page tree and the boxes of the rendered nodes. Only one canvas
// is mounted at a time.
import type { TreeIndex } from "./tree";
import type { Point, Rect } from "./viewport";
import { screenToCanvas } from "./viewport";
import { create } from "zustand";
import { useCanvasView } from "../stores/canvasView";

export interface CanvasGeometry {
  element: HTMLElement | null;
  ix: TreeIndex | null;
  boxOf(id: string): Rect | undefined;
}

export const canvasGeometry: { current: CanvasGeometry | null } = { current: null };

// Counts the changes of the canvas' boxes, so that the panels that show them (the inspector's
// position and size) render again when a new render moves or resizes a layer.
export const useGeometryVersion = create<{ version: number; bump(): void }>()((set) => ({
  version: 0,
  bump: () => set((s) => ({ version: s.version + 1 })),
}));

// A point of the page (client coordinates) in canvas units, or null without a canvas.
export function clientToCanvas(clientX: number, clientY: number): Point | null {
  const el = canvasGeometry.current?.element;
  if (!el) return null;
  const r = el.getBoundingClientRect();
  return screenToCanvas(useCanvasView.getState().viewport, { x: clientX - r.left, y: clientY - r.top });
}

// The canvas point at the middle of the view.
export function viewCentre(): Point {
  const st = useCanvasView.getState();
  const size = st.viewSize ?? { width: 0, height: 0 };
  return screenToCanvas(st.viewport, { x: size.width / 2, y: size.height / 2 });
}
