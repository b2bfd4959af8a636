// Viewport arithmetic: screen = canvas × zoom + offset.

export interface Rect {
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface Point {
  x: number;
  y: number;
}

export interface Size {
  width: number;
  height: number;
}

export interface Viewport {
  x: number;
  y: number;
  zoom: number;
}

export const minZoom = 0.02;
export const maxZoom = 64;
export const fitPadding = 64;

const num = (v: unknown): number | null => (typeof v === "number" && Number.isFinite(v) ? v : null);

// Boxes arrive as {x, y, width, height} from the state and as {X, Y, W, H} from the renderer.
export function toRect(raw: unknown): Rect | null {
  if (!raw || typeof raw !== "object") return null;
  const b = raw as Record<string, unknown>;
  const x = num(b.x ?? b.X);
  const y = num(b.y ?? b.Y);
  const width = num(b.width ?? b.w ?? b.W ?? b.Width);
  const height = num(b.height ?? b.h ?? b.H ?? b.Height);
  if (x === null || y === null || width === null || height === null) return null;
  return { x, y, width, height };
}

export const clampZoom = (z: number): number => Math.min(maxZoom, Math.max(minZoom, z));

export function canvasToScreen(vp: Viewport, p: Point): Point {
  return { x: p.x * vp.zoom + vp.x, y: p.y * vp.zoom + vp.y };
}

export function screenToCanvas(vp: Viewport, p: Point): Point {
  return { x: (p.x - vp.x) / vp.zoom, y: (p.y - vp.y) / vp.zoom };
}

export function rectToScreen(vp: Viewport, r: Rect): Rect {
  return { x: r.x * vp.zoom + vp.x, y: r.y * vp.zoom + vp.y, width: r.width * vp.zoom, height: r.height * vp.zoom };
}

// Zooms by a factor about a screen point; the canvas point under it stays under it.
export function zoomAbout(vp: Viewport, p: Point, factor: number): Viewport {
  const zoom = clampZoom(vp.zoom * factor);
  const c = screenToCanvas(vp, p);
  return { zoom, x: p.x - c.x * zoom, y: p.y - c.y * zoom };
}

// Centres a box in the view; never zooms in beyond 100 %.
export function fitBox(b: Rect, s: Size, pad = fitPadding): Viewport {
  const zoom = clampZoom(
    Math.min(
      1,
      Math.max(1, s.width - 2 * pad) / Math.max(1, b.width),
      Math.max(1, s.height - 2 * pad) / Math.max(1, b.height),
    ),
  );
  return {
    zoom,
    x: s.width / 2 - (b.x + b.width / 2) * zoom,
    y: s.height / 2 - (b.y + b.height / 2) * zoom,
  };
}

export function unionRects(rects: Rect[]): Rect | null {
  if (rects.length === 0) return null;
  let x0 = Infinity, y0 = Infinity, x1 = -Infinity, y1 = -Infinity;
  for (const r of rects) {
    x0 = Math.min(x0, r.x);
    y0 = Math.min(y0, r.y);
    x1 = Math.max(x1, r.x + r.width);
    y1 = Math.max(y1, r.y + r.height);
  }
  return { x: x0, y: y0, width: x1 - x0, height: y1 - y0 };
}

export function intersects(a: Rect, b: Rect): boolean {
  return a.x <= b.x + b.width && b.x <= a.x + a.width && a.y <= b.y + b.height && b.y <= a.y + a.height;
}

export function isVisible(vp: Viewport, r: Rect, view: Size): boolean {
  return intersects(rectToScreen(vp, r), { x: 0, y: 0, width: view.width, height: view.height });
}

// Wheel: Control or Meta zooms about the pointer, anything else pans.
export function wheelViewport(
  vp: Viewport,
  e: { deltaX: number; deltaY: number; ctrlKey: boolean; metaKey: boolean },
  p: Point,
): Viewport {
  if (e.ctrlKey || e.metaKey) return zoomAbout(vp, p, Math.exp(-e.deltaY * 0.01));
  return { ...vp, x: vp.x - e.deltaX, y: vp.y - e.deltaY };
}

export function rectFromPoints(a: Point, b: Point): Rect {
  return { x: Math.min(a.x, b.x), y: Math.min(a.y, b.y), width: Math.abs(a.x - b.x), height: Math.abs(a.y - b.y) };
}
