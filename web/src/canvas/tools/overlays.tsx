// What the tools draw over the canvas, in screen px: the drag preview, the pen's path so far with
// its anchors and rubber band, and the anchors and handles of a path being edited.
import type { Point, Rect } from "../../geometry/viewport";
import type { Subpath } from "./pathData";
import { writePath } from "./pathData";

type ToScreen = (p: Point) => Point;

const accent = "var(--vantle-select, #7C5CFF)";

export function DrawPreview({ rect, line, ellipse }: { rect?: Rect | null; line?: { from: Point; to: Point } | null; ellipse?: boolean }) {
  if (line) {
    const minX = Math.min(line.from.x, line.to.x);
    const minY = Math.min(line.from.y, line.to.y);
    return (
      <svg data-testid="draw-preview" className="tools-svg" style={{ left: minX - 2, top: minY - 2, width: Math.abs(line.to.x - line.from.x) + 4, height: Math.abs(line.to.y - line.from.y) + 4 }}>
        <line x1={line.from.x - minX + 2} y1={line.from.y - minY + 2} x2={line.to.x - minX + 2} y2={line.to.y - minY + 2} stroke={accent} strokeWidth={1} />
      </svg>
    );
  }
  if (!rect) return null;
  return (
    <div data-testid="draw-preview" className="tools-draw-preview"
      style={{ left: rect.x, top: rect.y, width: rect.width, height: rect.height, borderRadius: ellipse ? "50%" : 0 }} />
  );
}

// Screen-space path data of subpaths given in canvas units.
function screenPath(subpaths: Subpath[], toScreen: ToScreen): string {
  return writePath(subpaths.map((s) => ({
    closed: s.closed,
    anchors: s.anchors.map((a) => ({ ...toScreen(a), in: a.in ? toScreen(a.in) : a.in, out: a.out ? toScreen(a.out) : a.out })),
  })));
}

const square = 7;

function AnchorGlyph({ p, filled, testId, index }: { p: Point; filled: boolean; testId: string; index: number }) {
  return (
    <rect data-testid={testId} data-index={index} x={p.x - square / 2} y={p.y - square / 2} width={square} height={square}
      fill={filled ? accent : "#FFFFFF"} stroke={accent} strokeWidth={1} />
  );
}

function HandleGlyphs({ anchor, handle, testId }: { anchor: Point; handle: Point | null | undefined; testId: string }) {
  if (!handle) return null;
  return (
    <g>
      <line x1={anchor.x} y1={anchor.y} x2={handle.x} y2={handle.y} stroke={accent} strokeWidth={1} />
      <circle data-testid={testId} cx={handle.x} cy={handle.y} r={3} fill="#FFFFFF" stroke={accent} strokeWidth={1} />
    </g>
  );
}

export function PenOverlay({ subpath, band, toScreen }: { subpath: Subpath; band: { from: Point; to: Point } | null; toScreen: ToScreen }) {
  const last = subpath.anchors.length - 1;
  const lastA = subpath.anchors[last];
  return (
    <svg className="tools-svg tools-full" data-testid="pen-overlay">
      <path d={screenPath([subpath], toScreen)} fill="none" stroke={accent} strokeWidth={1} />
      {band ? (() => {
        const a = toScreen(band.from);
        const b = toScreen(band.to);
        return <line data-testid="pen-rubber-band" x1={a.x} y1={a.y} x2={b.x} y2={b.y} stroke={accent} strokeWidth={1} strokeDasharray="4 3" />;
      })() : null}
      {lastA ? (
        <>
          <HandleGlyphs anchor={toScreen(lastA)} handle={lastA.in ? toScreen(lastA.in) : null} testId="pen-handle" />
          <HandleGlyphs anchor={toScreen(lastA)} handle={lastA.out ? toScreen(lastA.out) : null} testId="pen-handle" />
        </>
      ) : null}
      {subpath.anchors.map((a, i) => <AnchorGlyph key={i} p={toScreen(a)} filled={i === last} testId="pen-anchor" index={i} />)}
    </svg>
  );
}

export function PathEditOverlay({ subpaths, toScreen, picked }: {
  subpaths: Subpath[];
  toScreen: ToScreen;
  picked: { sub: number; anchor: number } | null;
}) {
  return (
    <svg className="tools-svg tools-full" data-testid="path-edit-overlay">
      <path d={screenPath(subpaths, toScreen)} fill="none" stroke={accent} strokeWidth={1} />
      {subpaths.map((s, si) => s.anchors.map((a, ai) => (
        <g key={`${si}-${ai}`}>
          <HandleGlyphs anchor={toScreen(a)} handle={a.in ? toScreen(a.in) : null} testId="path-handle" />
          <HandleGlyphs anchor={toScreen(a)} handle={a.out ? toScreen(a.out) : null} testId="path-handle" />
          <AnchorGlyph p={toScreen(a)} filled={picked?.sub === si && picked.anchor === ai} testId="path-anchor" index={ai} />
        </g>
      )))}
    </svg>
  );
}
