// Where frame labels go: a 16 px strip 20 px above each frame's screen box.
import { intersects, type Rect } from "./viewport";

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
// labels already placed and of other frames (unless that frame overlaps their own).
export function placeLabels(frames: LabelInput[]): Map<string, Rect> {
  const placed = new Map<string, Rect>();
  const shown = frames.filter((f) => !f.pending);
  for (const f of shown) if (f.selected || f.hovered) placed.set(f.id, labelRect(f.screen));
  for (const f of shown) {
    if (placed.has(f.id) || f.screen.width < minWidth) continue;
    const r = labelRect(f.screen);
    let clear = true;
    for (const other of placed.values()) if (intersects(strict(r), strict(other))) clear = false;
    for (const g of shown) {
      if (!clear) break;
      if (g.id === f.id || intersects(strict(g.screen), strict(f.screen))) continue;
      if (intersects(strict(r), strict(g.screen))) clear = false;
    }
    if (clear) placed.set(f.id, r);
  }
  return placed;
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
