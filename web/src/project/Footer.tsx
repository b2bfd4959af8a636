// Path, pointer position, zoom controls and the stream state.
import { create } from "zustand";
import { actions } from "../actions/registry";
import { useCanvasView } from "../stores/canvasView";
import { useConnection } from "../stores/connection";
import { useDaemonState } from "../desktop/daemonState";
import type { Point } from "../geometry/viewport";

export function pointerText(p: Point | null): string {
  return p ? `X ${Math.round(p.x)}  Y ${Math.round(p.y)}` : "X —  Y —";
}

// The pointer's place on the canvas, kept here so a pointer move redraws only the footer, not the
// whole editor around the canvas.
export const usePointerPosition = create<{ at: Point | null; set(at: Point | null): void }>((set) => ({
  at: null,
  set: (at) => set({ at }),
}));

export function ProjectFooter({ path }: { path: string }) {
  const pointer = usePointerPosition((s) => s.at);
  const zoom = useCanvasView((s) => s.viewport.zoom);
  const connected = useConnection((s) => s.connected);
  // A daemon that has ended is not reconnected to: the restart notice says what to do.
  const daemonEnded = useDaemonState((s) => s.ended);
  return (
    <footer className="project-footer">
      <span className="muted footer-path">Local project · {path}</span>
      <span className="muted" data-testid="pointer-position" style={{ whiteSpace: "pre" }}>{pointerText(pointer)}</span>
      <span className="footer-zoom">
        <button className="btn ghost" onClick={() => actions.run("zoom_out")}>Zoom out</button>
        <span data-testid="zoom-level">{Math.round(zoom * 100)}%</span>
        <button className="btn ghost" onClick={() => actions.run("zoom_in")}>Zoom in</button>
        <button className="btn ghost" onClick={() => actions.run("zoom_fit")}>Fit</button>
      </span>
      {connected || daemonEnded ? null : <span className="footer-reconnecting" role="status">Reconnecting…</span>}
    </footer>
  );
}
