// The rulers along the top and the left of the canvas, with the selected box as a band.
import { useCanvasView } from "../stores/canvasView";
import { useEditor, useGeometryVersion, usePrimary } from "../editor/context";
import { rulerBand, rulerSize, rulerTicks } from "./rulers";

const tickLength = { long: rulerSize, medium: 8, short: 4 };

function Ruler({ axis, length, offset, zoom, band }: {
  axis: "x" | "y"; length: number; offset: number; zoom: number; band: { from: number; to: number } | null;
}) {
  const ticks = rulerTicks(offset, zoom, length);
  const horizontal = axis === "x";
  return (
    <svg className={`ruler ruler-${axis}`} data-testid={`ruler-${axis}`} aria-hidden="true"
      width={horizontal ? length : rulerSize} height={horizontal ? rulerSize : length}>
      {band ? (
        horizontal
          ? <rect data-testid="ruler-band" x={band.from} y={0} width={band.to - band.from} height={rulerSize} fill={rulerBand} />
          : <rect data-testid="ruler-band" x={0} y={band.from} width={rulerSize} height={band.to - band.from} fill={rulerBand} />
      ) : null}
      {ticks.map((t) => {
        const l = tickLength[t.kind];
        return (
          <g key={t.value}>
            {horizontal
              ? <line x1={t.at} x2={t.at} y1={rulerSize - l} y2={rulerSize} />
              : <line y1={t.at} y2={t.at} x1={rulerSize - l} x2={rulerSize} />}
            {t.kind === "long" ? (
              horizontal
                ? <text x={t.at + 3} y={9}>{t.value}</text>
                : <text x={9} y={t.at - 3} transform={`rotate(-90 9 ${t.at - 3})`}>{t.value}</text>
            ) : null}
          </g>
        );
      })}
    </svg>
  );
}

// The band marks the box of the selected node, when it has one.
export function Rulers() {
  const viewport = useCanvasView((s) => s.viewport);
  const size = useCanvasView((s) => s.viewSize);
  const editor = useEditor();
  const selectedId = usePrimary();
  // The band follows the selected box as new renders move or resize it.
  useGeometryVersion();
  if (!size) return null;
  const selected = selectedId ? (editor.boxOf(selectedId) ?? null) : null;
  const { x, y, zoom } = viewport;
  const bandX = selected ? { from: selected.x * zoom + x, to: (selected.x + selected.width) * zoom + x } : null;
  const bandY = selected ? { from: selected.y * zoom + y, to: (selected.y + selected.height) * zoom + y } : null;
  return (
    <>
      <div className="ruler-corner" />
      <div className="ruler-top"><Ruler axis="x" length={size.width} offset={x} zoom={zoom} band={bandX} /></div>
      <div className="ruler-left"><Ruler axis="y" length={size.height} offset={y} zoom={zoom} band={bandY} /></div>
    </>
  );
}
