// One top-level frame as the canvas shows it: its live document, or a still image of its last
// render while it is too small to read. A swap keeps the picture on screen until the one replacing
// it has loaded, so the frame never shows blank in between.
import { memo, useCallback, useMemo, useState } from "react";
import { RenderedFrame, shiftStyle, type RenderedFrameProps } from "./RenderedFrame";
import { stillOf } from "./stills";
import { turnStyle } from "./turn";

export type FrameMode = "live" | "still";

export const FrameStill = memo(function FrameStill({ nodeId, html, box, shift, turn, onLoad }: Pick<RenderedFrameProps, "nodeId" | "html" | "box" | "shift" | "turn"> & { onLoad?: () => void }) {
  const src = useMemo(() => stillOf(html, box.width, box.height), [html, box.width, box.height]);
  return (
    <img src={src} alt="" draggable={false} data-still-id={nodeId} onLoad={onLoad}
      style={{ position: "absolute", left: box.x, top: box.y, width: box.width, height: box.height, display: "block", pointerEvents: "none", ...shiftStyle(shift), ...turnStyle(turn, box, shiftStyle(shift)?.transform) }} />
  );
});

export const FrameView = memo(function FrameView({ mode, ...props }: RenderedFrameProps & { mode: FrameMode }) {
  // The picture known to be on screen.
  const [ready, setReady] = useState<FrameMode | null>(null);
  const liveReady = useCallback(() => setReady("live"), []);
  const stillReady = useCallback(() => setReady("still"), []);
  const live = mode === "live" || ready === "live";
  const still = mode === "still" || ready === "still";
  return (
    <>
      {still ? <FrameStill nodeId={props.nodeId} html={props.html} box={props.box} shift={props.shift} turn={props.turn} onLoad={stillReady} /> : null}
      {live ? <RenderedFrame {...props} onReady={liveReady} /> : null}
    </>
  );
});
