// The selection's rectangle with its size badge, or for several layers an outline per member and
// their union; plus what a move shows: snap guides, spacing marks, the insertion line and the
// frame that would receive the drop.
import { rectToScreen, unionRects, type Rect, type Viewport } from "../../geometry/viewport";
import type { PreviewState } from "./controller";
import type { Line } from "./geometry";
import { badgeText } from "./handles";

export interface SelectionChromeProps {
  viewport: Viewport;
  selection: string[];
  boxOf(id: string): Rect | undefined; // with the preview's movement applied
  rotationOf(id: string): number;
  preview: PreviewState | null;
  measuring?: boolean; // distances are shown: no badge
}

export const sizeBadge = (r: Rect): string => `${Math.round(r.width)} × ${Math.round(r.height)}`;

// The box a layer covers once turned by its rotation (degrees) about its centre: the bounds of its
// four turned corners.
export function turnedBox(box: Rect, angle: number): Rect {
  if (!angle) return box;
  const t = (angle * Math.PI) / 180;
  const cos = Math.abs(Math.cos(t));
  const sin = Math.abs(Math.sin(t));
  const width = box.width * cos + box.height * sin;
  const height = box.width * sin + box.height * cos;
  return { x: box.x + (box.width - width) / 2, y: box.y + (box.height - height) / 2, width, height };
}

function ScreenLine({ line, viewport, testId, label }: { line: Line; viewport: Viewport; testId: string; label?: string }) {
  const a = rectToScreen(viewport, { x: line.x1, y: line.y1, width: line.x2 - line.x1, height: line.y2 - line.y1 });
  const vertical = Math.abs(line.x2 - line.x1) < Math.abs(line.y2 - line.y1);
  const style = vertical
    ? { left: a.x, top: Math.min(a.y, a.y + a.height), width: 0, height: Math.abs(a.height) }
    : { left: Math.min(a.x, a.x + a.width), top: a.y, width: Math.abs(a.width), height: 0 };
  return (
    <div className={`manipulate-line ${testId} ${vertical ? "vertical" : "horizontal"}`} data-testid={testId} style={style}>
      {label ? <span className="manipulate-line-label">{label}</span> : null}
    </div>
  );
}

export function SelectionChrome({ viewport, selection, boxOf, rotationOf, preview, measuring = false }: SelectionChromeProps) {
  const boxes = selection.map((id) => ({ id, box: boxOf(id) })).filter((b): b is { id: string; box: Rect } => b.box !== undefined);
  const single = selection.length === 1 ? boxes[0] : undefined;
  // Turned members are drawn turned: the union holds all of each.
  const union = boxes.length > 1 ? unionRects(boxes.map((b) => turnedBox(b.box, rotationOf(b.id)))) : null;
  const parts = [];
  if (single) {
    const r = rectToScreen(viewport, single.box);
    const mine = preview?.id === single.id ? preview : null;
    const angle = typeof mine?.angle === "number" ? mine.angle : rotationOf(single.id);
    const badge = badgeText(single.box, { angle: mine?.angle, radius: mine?.radius, spacing: mine?.spaced?.badge });
    parts.push(
      <div key="box" className="selection-box" data-testid="selection-box" data-node-id={single.id}
        style={{ left: r.x, top: r.y, width: r.width, height: r.height, transform: angle ? `rotate(${angle}deg)` : undefined }}>
        {measuring ? null : <span className="selection-badge" data-testid="selection-badge">{badge}</span>}
      </div>,
    );
  } else if (union) {
    // The members carry the canvas's selection outlines; here only their union.
    const r = rectToScreen(viewport, union);
    parts.push(<div key="union" className="selection-box multi" data-testid="selection-box"
      style={{ left: r.x, top: r.y, width: r.width, height: r.height }} />);
  }
  if (preview) {
    if (preview.into) {
      const r = rectToScreen(viewport, preview.into);
      parts.push(<div key="into" className="drop-target" data-testid="drop-target" style={{ left: r.x, top: r.y, width: r.width, height: r.height }} />);
    }
    preview.guides.forEach((g, i) => parts.push(<ScreenLine key={"g" + i} line={g} viewport={viewport} testId="snap-guide" />));
    preview.marks.forEach((m, i) => parts.push(<ScreenLine key={"s" + i} line={m} viewport={viewport} testId="spacing-mark" label={String(Math.round(m.gap))} />));
    if (preview.line) parts.push(<ScreenLine key="line" line={preview.line} viewport={viewport} testId="insertion-line" />);
  }
  return <>{parts}</>;
}
