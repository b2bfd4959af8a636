// What every canvas tool receives: pointer events already placed on the canvas, and keys. A tool
// is a small state machine; the canvas view only hands events to it and draws what it shows.
import type { ReactNode } from "react";
import { isMac } from "../../util/environment";
import { freeHeld } from "../manipulate/modifiers";
import { screenToCanvas, type Point } from "../../geometry/viewport";

export interface ToolPointer {
  pointerId: number;
  button: number;
  screen: Point; // relative to the canvas element
  canvas: Point; // in canvas units, at the view of this render
  shift: boolean;
  alt: boolean;
  mod: boolean; // Meta or Control
  free: boolean; // the platform's key for a free drag
  target: EventTarget | null;
  // A pointercancel: the gesture under way is dropped rather than finished.
  cancelled: boolean;
}

// A pointer event of the canvas element at `local` (relative to the element), seen at `viewport`.
export function toolPointer(
  e: { pointerId: number; button: number; shiftKey: boolean; altKey: boolean; metaKey: boolean; ctrlKey: boolean; target: EventTarget | null; type: string },
  local: Point,
  viewport: { x: number; y: number; zoom: number },
): ToolPointer {
  return {
    pointerId: e.pointerId, button: e.button, screen: local, canvas: screenToCanvas(viewport, local), shift: e.shiftKey, alt: e.altKey,
    mod: e.metaKey || e.ctrlKey, free: freeHeld(e, isMac()), target: e.target, cancelled: e.type === "pointercancel",
  };
}

export interface ToolKey {
  key: string;
  shiftKey: boolean;
  mod: boolean;
}

export interface Tool {
  // Each returns true when the tool took the event.
  pointerDown(e: ToolPointer): boolean;
  pointerMove(e: ToolPointer): boolean;
  pointerUp(e: ToolPointer): boolean;
  keyDown?(e: ToolKey): boolean;
  // What the tool draws over the canvas.
  overlay?(): ReactNode;
}
