// The handles on a single selection: eight resize handles, four rotation zones, corner radius
// handles and, for auto layouts, padding and gap handles with their bands. Drawn in screen units
// inside a box that turns with the node; presses are read by the canvas through `data-grip`.
import type { DocNode } from "../../document/expand";
import { rectToScreen, type Rect, type Viewport } from "../../geometry/viewport";
import type { PreviewState } from "./controller";
import type { DistanceLine } from "./distances";
import { handlePoint, radiusHandles, resizeHandles, rotationZoneRect, spacingHandles } from "./handles";
import { corners } from "./radius";
import type { Handle } from "./resize";
import "./handles.css";

const cursors: Record<Handle, string> = {
  nw: "nwse-resize", se: "nwse-resize", ne: "nesw-resize", sw: "nesw-resize", n: "ns-resize", s: "ns-resize", e: "ew-resize", w: "ew-resize",
};

export interface HandlesChromeProps {
  viewport: Viewport;
  id: string;
  box: Rect; // canvas units, with the preview applied
  node: DocNode | null;
  rotation: number; // degrees, with the preview applied
  editable: boolean; // editing allowed, not pending, not locked
  flowBoxes: Rect[]; // the in-flow children's boxes, canvas units relative to the node's box
  preview: PreviewState | null;
}

export function HandlesChrome({ viewport, id, box, node, rotation, editable, flowBoxes, preview }: HandlesChromeProps) {
  if (!editable) return null;
  const r = rectToScreen(viewport, box);
  const w = r.width;
  const h = r.height;
  const zoom = viewport.zoom;
  const spaced = preview?.id === id ? preview.spaced ?? null : null;
  const radii = preview?.id === id ? preview.radii ?? null : null;
  // While a gesture other than spacing or rounding runs, only the resize handles stay; while
  // rounding, the radius handles stay and follow the corners.
  const busy = preview?.id === id && !spaced && !radii;
  const parts = [];
  for (const c of corners) {
    const z = rotationZoneRect(c, w, h);
    parts.push(<div key={"rot" + c} className="rotation-zone" data-grip="turn" data-testid="rotation-zone" data-corner={c}
      style={{ left: z.x, top: z.y, width: z.width, height: z.height }} />);
  }
  if (node && !busy) {
    const live = spaced ? { ...node, padding: spaced.sides, gap: spaced.gap } : node;
    const sp = radii ? { padding: [], gaps: [] } : spacingHandles(live, w, h, zoom, rotation, flowBoxes);
    for (const p of sp.padding) {
      const active = spaced?.part === p.side;
      parts.push(<div key={"pb" + p.side} className={"spacing-band" + (active ? " active" : "")} data-testid="padding-band" data-side={p.side}
        style={{ left: p.band.x, top: p.band.y, width: p.band.width, height: p.band.height }} />);
      parts.push(<div key={"ph" + p.side} className="padding-handle" data-grip="padding" data-testid="padding-handle" data-side={p.side}
        style={{ left: p.at.x, top: p.at.y }} />);
    }
    const vertical = node.layout === "vertical";
    for (const g of sp.gaps) {
      parts.push(<div key={"gb" + g.index} className={"spacing-band" + (spaced?.part === "gap" ? " active" : "")} data-testid="gap-band"
        style={{ left: g.band.x, top: g.band.y, width: g.band.width, height: g.band.height }} />);
      parts.push(<div key={"gh" + g.index} className={"gap-handle " + (vertical ? "vertical" : "horizontal")} data-grip="gap" data-testid="gap-handle"
        data-index={g.index} style={{ left: g.at.x, top: g.at.y }} />);
    }
    for (const rh of radiusHandles(radii ? { ...node, cornerRadius: [...radii] } : node, w, h, zoom)) {
      parts.push(<div key={"rad" + rh.corner} className="radius-handle" data-grip="radius" data-testid="radius-handle" data-corner={rh.corner}
        style={{ left: rh.at.x, top: rh.at.y }} />);
    }
  }
  for (const hd of resizeHandles(w, h)) {
    const at = handlePoint(hd, w, h);
    parts.push(<div key={"rs" + hd} className="resize-handle" data-grip="resize" data-testid="resize-handle" data-handle={hd}
      style={{ left: at.x, top: at.y, cursor: cursors[hd] }} />);
  }
  return (
    <div className="handles-chrome" data-testid="handles-chrome" data-node-id={id}
      style={{ left: r.x, top: r.y, width: w, height: h, transform: rotation ? `rotate(${rotation}deg)` : undefined }}>
      {parts}
    </div>
  );
}

// The distances shown while Alt is held, each with its value.
export function DistanceLines({ viewport, lines }: { viewport: Viewport; lines: DistanceLine[] }) {
  return (
    <>
      {lines.map((l, i) => {
        const a = rectToScreen(viewport, { x: Math.min(l.x1, l.x2), y: Math.min(l.y1, l.y2), width: Math.abs(l.x2 - l.x1), height: Math.abs(l.y2 - l.y1) });
        const vertical = l.x1 === l.x2;
        return (
          <div key={i} className={"distance-line " + (vertical ? "vertical" : "horizontal")} data-testid="distance-line" data-value={l.value}
            style={{ left: a.x, top: a.y, width: vertical ? 0 : a.width, height: vertical ? a.height : 0 }}>
            <span>{l.value}</span>
          </div>
        );
      })}
    </>
  );
}
