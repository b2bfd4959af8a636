// The name (and size) strip above one top-level frame. Its props are plain values, so a canvas
// re-rendering on every pointer move passes over the labels that did not change.
import { memo } from "react";

export interface FrameLabelProps {
  id: string;
  x: number;
  y: number;
  width: number;
  height: number;
  text: string;
  dims: string | null;
  color: string;
}

// A press on the label reaches the canvas, which takes the label's frame as its target: a click
// selects the frame, a drag moves it (see `labelFrameOf`).
export const FrameLabel = memo(function FrameLabel({ id, x, y, width, height, text, dims, color }: FrameLabelProps) {
  return (
    <div className="frame-label" data-testid="frame-label" data-node-id={id}
      style={{ left: x, top: y, width, height, color }}>
      <span className="frame-label-name">{text}</span>
      {dims ? <span className="frame-label-size">{dims}</span> : null}
    </div>
  );
});

// The frame whose label an event target lies on, or null.
export function labelFrameOf(target: EventTarget | null): string | null {
  const el = target instanceof Element ? target.closest(".frame-label") : null;
  return el?.getAttribute("data-node-id") ?? null;
}
