// What the mounted canvas knows about its page, for the parts of the editor around it (imports,
// menus, rulers, the properties panel): its element and the boxes of the rendered layers. Only one canvas
// is mounted at a time.
import { createStore } from "zustand/vanilla";
import { screenToCanvas, type Point, type Rect } from "../geometry/viewport";
import type { TreeIndex } from "./tree";
import { useCanvasView } from "../stores/canvasView";
import type { PageTree } from "./pageTree";

export interface CanvasBoxes {
  element: HTMLElement | null;
  boxOf(id: string): Rect | undefined;
}

export class Geometry {
  // Counts the changes of the canvas' boxes, so that the panels that show them (the properties panel's
  // position and size) render again when a new render moves or resizes a layer.
  readonly version = createStore<{ version: number }>()(() => ({ version: 0 }));
  private canvas: CanvasBoxes | null = null;

  constructor(private readonly page: PageTree) {}

  // The canvas tells its boxes; the returned function takes them back (unless another canvas
  // attached since).
  attach(canvas: CanvasBoxes): () => void {
    this.canvas = canvas;
    return () => {
      if (this.canvas === canvas) this.canvas = null;
    };
  }

  get mounted(): boolean {
    return this.canvas !== null;
  }

  get element(): HTMLElement | null {
    return this.canvas?.element ?? null;
  }

  // The page index while a canvas shows the page.
  get ix(): TreeIndex | null {
    return this.canvas ? this.page.ix : null;
  }

  // Bound, so that it can be handed on as a plain function.
  readonly boxOf = (id: string): Rect | undefined => this.canvas?.boxOf(id);

  bump(): void {
    this.version.setState((s) => ({ version: s.version + 1 }));
  }

  // A point of the page (client coordinates) in canvas units, or null without a canvas.
  clientToCanvas(clientX: number, clientY: number): Point | null {
    const el = this.element;
    if (!el) return null;
    const r = el.getBoundingClientRect();
    return screenToCanvas(useCanvasView.getState().viewport, { x: clientX - r.left, y: clientY - r.top });
  }

  // The canvas point at the middle of the view.
  viewCentre(): Point {
    const st = useCanvasView.getState();
    const size = st.viewSize ?? { width: 0, height: 0 };
    return screenToCanvas(st.viewport, { x: size.width / 2, y: size.height / 2 });
  }
}
