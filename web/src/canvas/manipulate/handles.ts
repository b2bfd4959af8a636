// Which handles the selection chrome shows and where, in screen units relative to the selection
// rectangle's top-left corner before its rotation (the chrome turns with the node).
import type { DocNode } from "../../document/expand";
import type { Point, Rect } from "../../geometry/viewport";
import { radiiOf, corners, type Corner } from "./radius";
import { handles as allHandles, type Handle } from "./resize";
import { flowChildren, gapBands, isBound, paddingSides, sides, type Side } from "./spacing";
import { layoutOf } from "../../editor/placement";

export const minHandleSide = 14; // both sides, for any resize handle
export const minSideHandle = 40; // n and s need this width, e and w this height
export const minRadiusSide = 48;
export const minSpacingSide = 64;
export const rotationZone = 16;

const clamp = (v: number, lo: number, hi: number) => Math.min(Math.max(v, lo), hi);

// Resize handles for a selection rectangle of this screen size.
export function resizeHandles(width: number, height: number): Handle[] {
  if (width < minHandleSide || height < minHandleSide) return [];
  return allHandles.filter((h) => {
    if (h === "n" || h === "s") return width >= minSideHandle;
    if (h === "e" || h === "w") return height >= minSideHandle;
    return true;
  });
}

export function handlePoint(h: Handle, width: number, height: number): Point {
  return {
    x: h.includes("w") ? 0 : h.includes("e") ? width : width / 2,
    y: h.startsWith("n") ? 0 : h.startsWith("s") ? height : height / 2,
  };
}

// The square zone just outside a corner where a drag turns the node.
export function rotationZoneRect(c: Corner, width: number, height: number): Rect {
  return {
    x: c.endsWith("w") ? -rotationZone : width,
    y: c.startsWith("n") ? -rotationZone : height,
    width: rotationZone,
    height: rotationZone,
  };
}

export interface RadiusHandle {
  corner: Corner;
  at: Point;
}

// Inside each corner, inset along both sides by clamp(radius × zoom, 12, shorter side/2 − 4).
export function radiusHandles(node: DocNode, width: number, height: number, zoom: number): RadiusHandle[] {
  if (node.type !== "rectangle" && node.type !== "frame") return [];
  const shorter = Math.min(width, height);
  if (shorter < minRadiusSide) return [];
  const radii = radiiOf(node.cornerRadius);
  return corners.map((corner, i) => {
    const inset = clamp(radii[i] * zoom, 12, shorter / 2 - 4);
    return {
      corner,
      at: { x: corner.endsWith("w") ? inset : width - inset, y: corner.startsWith("n") ? inset : height - inset },
    };
  });
}

export interface PaddingHandle {
  side: Side;
  at: Point;
  band: Rect;
}

export interface GapHandle {
  index: number;
  at: Point;
  band: Rect;
}

export interface SpacingHandles {
  padding: PaddingHandle[];
  gaps: GapHandle[];
}

const noSpacing: SpacingHandles = { padding: [], gaps: [] };

// Padding handles on the sides that have padding, inset by clamp(side × zoom/2, 8, shorter/2 − 8);
// gap handles in the middle of each gap between in-flow children (none when the layout spreads
// them itself). Children boxes in canvas units relative to the frame's box.
export function spacingHandles(node: DocNode, width: number, height: number, zoom: number, rotation: number, children: Rect[]): SpacingHandles {
  const axis = layoutOf(node);
  if (node.type !== "frame" || axis === null || rotation !== 0) return noSpacing;
  const shorter = Math.min(width, height);
  if (shorter < minSpacingSide) return noSpacing;
  const box = { x: 0, y: 0, width, height };
  const out: SpacingHandles = { padding: [], gaps: [] };
  if (!isBound(node.padding)) {
    const p = paddingSides(node.padding);
    sides.forEach((side, i) => {
      if (p[i] <= 0) return;
      const inset = clamp((p[i] * zoom) / 2, 8, shorter / 2 - 8);
      const at = {
        top: { x: width / 2, y: inset },
        bottom: { x: width / 2, y: height - inset },
        left: { x: inset, y: height / 2 },
        right: { x: width - inset, y: height / 2 },
      }[side];
      const band = {
        top: { x: 0, y: 0, width, height: p[0] * zoom },
        bottom: { x: 0, y: height - p[2] * zoom, width, height: p[2] * zoom },
        left: { x: 0, y: 0, width: p[3] * zoom, height },
        right: { x: width - p[1] * zoom, y: 0, width: p[1] * zoom, height },
      }[side];
      out.padding.push({ side, at, band });
    });
  }
  const spread = node.justifyContent === "space_between" || node.justifyContent === "space_around";
  if (!isBound(node.gap) && !spread && flowChildren(node).length > 1) {
    const scaled = children.map((c) => ({ x: c.x * zoom, y: c.y * zoom, width: c.width * zoom, height: c.height * zoom }));
    const p = paddingSides(isBound(node.padding) ? 0 : node.padding).map((v) => v * zoom) as [number, number, number, number];
    gapBands(box, p, axis === "vertical", scaled).forEach((band, index) => {
      out.gaps.push({ index, band, at: { x: band.x + band.width / 2, y: band.y + band.height / 2 } });
    });
  }
  return out;
}

export interface ChromeFlags {
  canEdit: boolean;
  pending: boolean;
  locked: boolean;
}

export const resizable = (f: ChromeFlags): boolean => f.canEdit && !f.pending && !f.locked;

export interface BadgeState {
  angle?: number | null;
  radius?: number | null;
  spacing?: string | null; // "Gap <g>" or "Padding <value>"
}

export function badgeText(box: { width: number; height: number }, s: BadgeState): string {
  if (s.angle !== undefined && s.angle !== null) return `${Math.round(s.angle * 100) / 100 + 0}°`;
  if (s.radius !== undefined && s.radius !== null) return `Radius ${s.radius}`;
  if (s.spacing) return s.spacing;
  return `${Math.round(box.width)} × ${Math.round(box.height)}`;
}
