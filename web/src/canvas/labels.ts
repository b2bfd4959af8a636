// Where frame labels go: a 16 px strip 20 px above each frame's screen box.
import { intersects, type Rect } from "../geometry/viewport";

export interface LabelInput {
  id: string;
  screen: Rect;
  selected: boolean;
  hovered: boolean;
  pending: boolean;
}

export const labelHeight = 16;
export const labelGap = 20;
const minWidth = 48;

export function labelRect(screen: Rect): Rect {
  return { x: screen.x, y: screen.y - labelGap, width: screen.width, height: labelHeight };
}

// Selected and hovered frames always get a label; others only when wide enough and clear of the
// labels already placed and of other frames (unless that frame overlaps their own). The canvas
// places labels on every render, so frames and placed labels sit in a grid: each candidate looks
// only at what shares its cells, not at every other frame.
export function placeLabels(frames: LabelInput[]): Map<string, Rect> {
  const placed = new Map<string, Rect>();
  const shown = frames.filter((f) => !f.pending);
  const labels = new RectGrid<Rect>();
  for (const f of shown) {
    if (!f.selected && !f.hovered) continue;
    const r = labelRect(f.screen);
    placed.set(f.id, r);
    labels.add(strict(r), r);
  }
  // Zoomed out over many frames, none is wide enough for a label: the grid of frames is not needed.
  const candidates = shown.filter((f) => !placed.has(f.id) && f.screen.width >= minWidth);
  if (candidates.length === 0) return placed;
  const boxes = new RectGrid<LabelInput>();
  for (const f of shown) boxes.add(strict(f.screen), f);
  for (const f of candidates) {
    const r = labelRect(f.screen);
    const sr = strict(r);
    const own = strict(f.screen);
    let clear = !labels.some(sr, (_, box) => intersects(sr, box));
    if (clear) clear = !boxes.some(sr, (g, box) => g.id !== f.id && !intersects(box, own) && intersects(sr, box));
    if (clear) {
      placed.set(f.id, r);
      labels.add(sr, r);
    }
  }
  return placed;
}

// Rectangles bucketed by the cells of a fixed grid they touch; one spanning very many cells is
// kept aside and looked at by every query.
class RectGrid<T> {
  private readonly cells = new Map<string, { box: Rect; item: T }[]>();
  private readonly wide: { box: Rect; item: T }[] = [];
  private static readonly size = 256;
  private static readonly maxCells = 1024;

  add(box: Rect, item: T) {
    const entry = { box, item };
    const c = RectGrid.span(box);
    if ((c.x1 - c.x0 + 1) * (c.y1 - c.y0 + 1) > RectGrid.maxCells) {
      this.wide.push(entry);
      return;
    }
    for (let x = c.x0; x <= c.x1; x++) {
      for (let y = c.y0; y <= c.y1; y++) {
        const key = `${x},${y}`;
        const list = this.cells.get(key);
        if (list) list.push(entry);
        else this.cells.set(key, [entry]);
      }
    }
  }

  // True when test holds for some rectangle sharing a cell with box (or kept aside).
  some(box: Rect, test: (item: T, box: Rect) => boolean): boolean {
    for (const e of this.wide) if (test(e.item, e.box)) return true;
    const c = RectGrid.span(box);
    if ((c.x1 - c.x0 + 1) * (c.y1 - c.y0 + 1) > RectGrid.maxCells) {
      // A query this wide is rare: look at every entry once.
      const seen = new Set<{ box: Rect; item: T }>();
      for (const list of this.cells.values()) {
        for (const e of list) {
          if (seen.has(e)) continue;
          seen.add(e);
          if (test(e.item, e.box)) return true;
        }
      }
      return false;
    }
    for (let x = c.x0; x <= c.x1; x++) {
      for (let y = c.y0; y <= c.y1; y++) {
        const list = this.cells.get(`${x},${y}`);
        if (list) for (const e of list) if (test(e.item, e.box)) return true;
      }
    }
    return false;
  }

  private static span(r: Rect) {
    const s = RectGrid.size;
    return {
      x0: Math.floor(r.x / s),
      y0: Math.floor(r.y / s),
      x1: Math.floor((r.x + r.width) / s),
      y1: Math.floor((r.y + r.height) / s),
    };
  }
}

// Whether a frame's screen box lies in the view or within `margin` of it (with no view size known
// yet, every frame does).
export function nearView(screen: Rect, view: { width: number; height: number } | null, margin = 100): boolean {
  if (!view) return true;
  return screen.x + screen.width >= -margin && screen.y + screen.height >= -margin &&
    screen.x <= view.width + margin && screen.y <= view.height + margin;
}

// Touching edges are not an overlap for labels.
function strict(r: Rect): Rect {
  return { x: r.x + 0.01, y: r.y + 0.01, width: Math.max(0, r.width - 0.02), height: Math.max(0, r.height - 0.02) };
}

export function labelText(name: string | undefined, type: string, placeholder: boolean): string {
  const base = name || type;
  return placeholder ? `Generating: ${base}` : base;
}

export function labelSize(screenWidth: number, box: Rect): string | null {
  if (screenWidth <= 160) return null;
  return `${Math.round(box.width)} × ${Math.round(box.height)}`;
}
