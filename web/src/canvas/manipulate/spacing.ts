// Dragging an auto layout's padding and gaps: the new values, the forms the document keeps them
// in, the bands the chrome highlights and how much a hugging frame grows in the preview.
import type { EditOp } from "../../daemon/types";
import type { DocNode } from "../../document/expand";
import type { Rect } from "../../geometry/viewport";
import { isAbsolute, layoutOf } from "../../editor/placement";

export type Side = "top" | "right" | "bottom" | "left";
export const sides: Side[] = ["top", "right", "bottom", "left"];
export type Sides = [number, number, number, number]; // top, right, bottom, left
const opposite: Record<Side, Side> = { top: "bottom", bottom: "top", left: "right", right: "left" };

const num = (v: unknown): number => (typeof v === "number" && Number.isFinite(v) ? v : 0);

// The four sides of a padding value: a number for all; a list of one (all), two (top and bottom,
// right and left), three (top, right and left, bottom) or four; anything else 0.
export function paddingSides(v: unknown): Sides {
  if (typeof v === "number") return [num(v), num(v), num(v), num(v)];
  if (!Array.isArray(v)) return [0, 0, 0, 0];
  const n = v.map(num);
  switch (n.length) {
    case 1:
      return [n[0], n[0], n[0], n[0]];
    case 2:
      return [n[0], n[1], n[0], n[1]];
    case 3:
      return [n[0], n[1], n[2], n[1]];
    case 4:
      return [n[0], n[1], n[2], n[3]];
    default:
      return [0, 0, 0, 0];
  }
}

// A value that names a variable ("$name", alone or inside a list) cannot be dragged.
export const isBound = (v: unknown): boolean =>
  typeof v === "string" || (Array.isArray(v) && v.some((x) => typeof x === "string"));

// One value when all four sides are equal (null when 0), two when top = bottom and right = left,
// else four.
export function paddingValue(p: Sides): number | null | number[] {
  const [t, r, b, l] = p;
  if (t === r && r === b && b === l) return t === 0 ? null : t;
  if (t === b && r === l) return [t, r];
  return [t, r, b, l];
}

export const paddingText = (p: Sides): string => {
  const v = paddingValue(p);
  return v === null ? "0" : Array.isArray(v) ? v.join(" ") : String(v);
};

// The in-flow children of an auto layout (absolutely placed ones take no part).
export const flowChildren = (frame: DocNode): DocNode[] =>
  (Array.isArray(frame.children) ? frame.children : []).filter((c) => !!c && typeof c === "object" && !isAbsolute(c));

export type SpacingPart = "gap" | Side;

export interface SpacingState {
  id: string;
  part: SpacingPart;
  vertical: boolean;
  gaps: number; // number of gaps between in-flow children
  startPadding: Sides;
  padding: Sides;
  startGap: number;
  gap: number;
  box: Rect;
  hugW: boolean;
  hugH: boolean;
}

// A size hugs its content unless it is a positive number or fills its parent.
const hugs = (v: unknown): boolean => !(typeof v === "number" && v > 0) && v !== "fill" && v !== "fill_container";

// null: the frame has no auto layout, or the dragged value is bound to a variable.
export function startSpacing(id: string, frame: DocNode, box: Rect, part: SpacingPart): SpacingState | null {
  const axis = layoutOf(frame);
  if (axis === null) return null;
  if (isBound(part === "gap" ? frame.gap : frame.padding)) return null;
  const p = paddingSides(frame.padding);
  const gap = num(frame.gap);
  return {
    id,
    part,
    vertical: axis === "vertical",
    gaps: Math.max(0, flowChildren(frame).length - 1),
    startPadding: p,
    padding: [...p],
    startGap: gap,
    gap,
    box,
    hugW: hugs(frame.width),
    hugH: hugs(frame.height),
  };
}

// The value for a pointer movement from the press: the gap by the movement along the layout's
// axis; a side by the movement into the frame. Shift sets all four sides, Alt also the opposite.
export function spaceTo(s: SpacingState, dx: number, dy: number, shift: boolean, alt: boolean): number {
  if (s.part === "gap") {
    s.gap = Math.max(0, Math.round(s.startGap + (s.vertical ? dy : dx))) + 0;
    return s.gap;
  }
  const i = sides.indexOf(s.part);
  const move = { top: dy, right: -dx, bottom: -dy, left: dx }[s.part];
  const v = Math.max(0, Math.round(s.startPadding[i] + move)) + 0;
  const next = [...s.startPadding] as Sides;
  if (shift) next.fill(v);
  else {
    next[i] = v;
    if (alt) next[sides.indexOf(opposite[s.part])] = v;
  }
  s.padding = next;
  return v;
}

// The size a hugging frame shows while its padding or gaps change: it grows by the change of the
// padding and of the gaps (times their number) along the matching axes.
export function hugPreview(s: SpacingState): { width?: number; height?: number } {
  const dp = s.padding.map((v, i) => v - s.startPadding[i]);
  const dg = (s.gap - s.startGap) * s.gaps;
  const out: { width?: number; height?: number } = {};
  if (s.hugW) out.width = s.box.width + dp[1] + dp[3] + (s.vertical ? 0 : dg);
  if (s.hugH) out.height = s.box.height + dp[0] + dp[2] + (s.vertical ? dg : 0);
  return out;
}

export function spacingOps(s: SpacingState): EditOp[] {
  if (s.part === "gap") return s.gap === s.startGap ? [] : [{ op: "update", id: s.id, props: { gap: s.gap === 0 ? null : s.gap } }];
  if (s.padding.every((v, i) => v === s.startPadding[i])) return [];
  return [{ op: "update", id: s.id, props: { padding: paddingValue(s.padding) } }];
}

export function spacingBadge(s: SpacingState): string {
  return s.part === "gap" ? `Gap ${s.gap}` : `Padding ${s.padding[sides.indexOf(s.part)]}`;
}

// The band of a padding side inside a box (canvas units, or screen units for a screen box).
export function paddingBand(box: Rect, p: Sides, side: Side, scale = 1): Rect {
  const [t, r, b, l] = p.map((v) => v * scale);
  switch (side) {
    case "top":
      return { x: box.x, y: box.y, width: box.width, height: t };
    case "bottom":
      return { x: box.x, y: box.y + box.height - b, width: box.width, height: b };
    case "left":
      return { x: box.x, y: box.y, width: l, height: box.height };
    case "right":
      return { x: box.x + box.width - r, y: box.y, width: r, height: box.height };
  }
}

// The bands between neighbouring in-flow children along the layout's axis, spanning the frame's
// inner box across it. Boxes in the order of the children.
export function gapBands(box: Rect, p: Sides, vertical: boolean, children: Rect[]): Rect[] {
  const out: Rect[] = [];
  for (let i = 0; i + 1 < children.length; i++) {
    const a = children[i];
    const b = children[i + 1];
    if (vertical) {
      const y = a.y + a.height;
      out.push({ x: box.x + p[3], y, width: Math.max(0, box.width - p[1] - p[3]), height: Math.max(0, b.y - y) });
    } else {
      const x = a.x + a.width;
      out.push({ x, y: box.y + p[0], width: Math.max(0, b.x - x), height: Math.max(0, box.height - p[0] - p[2]) });
    }
  }
  return out;
}
