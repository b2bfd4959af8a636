// Which tool a pointer event of the canvas goes to. The drawing tools, the pen, point editing and
// text take a press first (not while Space is held); the middle button, the hand tool, Space and
// any tool that does not select pan; the select tool takes the rest. While a select press is under
// way it takes every move and release; between presses it only hovers, under the select tool.
// Before all of them, and before anything inside the canvas, the comment tool sees each press,
// release and click (the canvas's capture handlers), and each move.
import type { ToolPointer } from "./tool";

// The drawing tools, the pen, point editing and text, as one: each returns true when taken.
export interface FirstTools {
  press(e: ToolPointer): boolean;
  move(e: ToolPointer): boolean;
  release(e: ToolPointer): boolean;
}

export interface SelectLike {
  readonly pressed: boolean;
  pan(e: ToolPointer): void;
  pointerDown(e: ToolPointer): boolean;
  pointerMove(e: ToolPointer): boolean;
  pointerUp(e: ToolPointer): boolean;
}

export interface Held {
  tool: string; // the canvas's current tool
  space: boolean; // Space held
}

export function routeDown(e: ToolPointer, first: FirstTools, select: SelectLike, { tool, space }: Held): void {
  if (e.button === 0 && !space && first.press(e)) return;
  if (e.button === 1 || tool === "hand" || space || tool !== "select") select.pan(e);
  else select.pointerDown(e);
}

export function routeMove(e: ToolPointer, first: FirstTools, select: SelectLike, { tool, space }: Held): void {
  if (!select.pressed) {
    if (first.move(e)) return;
    if (tool !== "select" || space) return;
  }
  select.pointerMove(e);
}

export function routeUp(e: ToolPointer, first: FirstTools, select: SelectLike): void {
  if (!select.pressed && first.release(e)) return;
  select.pointerUp(e);
}
