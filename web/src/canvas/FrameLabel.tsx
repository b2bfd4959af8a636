// The name (and size) strip above one top-level frame. Its props are plain values, so a canvas
// re-rendering on every pointer move passes over the labels that did not change.
import { memo } from "react";
import { useCanvasView } from "../stores/canvasView";

export interface FrameLabelProps {
  id: string;
  x: number;
  y: number;
  width: number;
  height: number;
  text: string;
  dims: string | null;
  color: string;
  // Pressing the label selects its frame (with the select tool).
  selectable: boolean;
}

export const FrameLabel = memo(function FrameLabel({ id, x, y, width, height, text, dims, color, selectable }: FrameLabelProps) {
  return (
    <div className="frame-label" data-testid="frame-label" data-node-id={id}
      style={{ left: x, top: y, width, height, color }}
      onPointerDown={(e) => {
        if (e.button !== 0 || !selectable) return;
        e.stopPropagation();
        const st = useCanvasView.getState();
        st.markFitted(true);
        if (e.shiftKey) st.toggleSelect(id);
        else st.select(id);
      }}>
      <span className="frame-label-name">{text}</span>
      {dims ? <span className="frame-label-size">{dims}</span> : null}
    </div>
  );
});
