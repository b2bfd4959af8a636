// The glow over a node being generated, with its sketch, a spinner and "Stop generating".
import type { Sketch } from "../stores/sketch";
import type { Rect } from "../geometry/viewport";

interface SketchPath {
  d?: string;
  fill?: string;
  fillRule?: string;
  evenOdd?: boolean;
  stroke?: string;
  strokeWidth?: number;
  opacity?: number;
  transform?: string;
}

export function GenerationOverlay({ screen, sketch, label, onStop }: { screen: Rect; sketch?: Sketch; label: string; onStop?: () => void }) {
  const side = Math.max(screen.width, screen.height);
  const paths = Array.isArray(sketch?.paths) ? (sketch!.paths as SketchPath[]) : [];
  return (
    <div className="generation" style={{ left: screen.x, top: screen.y, width: screen.width, height: screen.height }}>
      <div className="generation-glow" style={{ width: side * 2.2, height: side * 1.2, left: screen.width / 2 - side * 1.1, top: screen.height / 2 - side * 0.6 }} />
      {sketch && paths.length > 0 ? (
        <svg className="generation-sketch" viewBox={typeof sketch.viewBox === "string" ? sketch.viewBox : undefined} preserveAspectRatio="none">
          {paths.map((p, i) => (
            <path key={i} d={p.d} fill={p.fill ?? "none"} fillRule={p.evenOdd || p.fillRule === "evenodd" ? "evenodd" : undefined}
              stroke={p.stroke} strokeWidth={p.strokeWidth} opacity={p.opacity} transform={p.transform} />
          ))}
        </svg>
      ) : null}
      {screen.width >= 60 ? (
        <div className="generation-status">
          <span className="spinner" aria-hidden />
          <span>{label}</span>
          {onStop ? (
            <button className="btn" onPointerDown={(e) => e.stopPropagation()} onClick={onStop}>
              Stop generating
            </button>
          ) : null}
        </div>
      ) : null}
    </div>
  );
}
