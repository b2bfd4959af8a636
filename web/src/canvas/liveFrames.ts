// Which top-level frames keep a live frame document. Every live document costs the browser work
// on each animation frame, seen or not, so frames far outside the view are not mounted: a frame
// comes alive once it is within `near` screen px of the view and stays alive until it is beyond
// `far`, so that small pans do not mount and unmount the same frames over and over.
import type { Rect } from "../geometry/viewport";

export const liveNear = 400;
export const liveFar = 1200;

const within = (r: Rect, view: { width: number; height: number }, margin: number) =>
  r.x + r.width >= -margin && r.y + r.height >= -margin && r.x <= view.width + margin && r.y <= view.height + margin;

// The ids of the live frames, given their screen boxes, the view size (null: not measured yet,
// every frame is live) and the frames live before.
export function liveFrames(
  frames: { id: string; screen: Rect }[], view: { width: number; height: number } | null, before: ReadonlySet<string>,
  near = liveNear, far = liveFar,
): Set<string> {
  const live = new Set<string>();
  for (const f of frames) {
    if (!view || within(f.screen, view, before.has(f.id) ? far : near)) live.add(f.id);
  }
  return live;
}

// Frames too small on screen to read are shown as a still image of their last render, which costs
// the browser nothing per animation frame; a frame gets its live document back once it is large
// enough to read, or while it is being edited. A frame is readable once the view is at half size
// or more, or its longer side is at least `readableSide` screen px; a live frame stays live down to
// `keepLive` of those, so that a zoom about the limit does not swap it back and forth.
export const readableSide = 160;
export const readableZoom = 0.5;
export const keepLive = 0.8;

export function readable(screen: Rect, zoom: number, wasLive: boolean): boolean {
  const k = wasLive ? keepLive : 1;
  return zoom >= readableZoom * k || Math.max(screen.width, screen.height) >= readableSide * k;
}

// The top-level frames being edited: those holding a selected node (instance paths included).
export function editedFrames(selection: readonly string[], parent: ReadonlyMap<string, string | null>): Set<string> {
  const out = new Set<string>();
  for (const sel of selection) {
    let id = sel.split("/")[0];
    for (let up = parent.get(id); up; up = parent.get(id)) id = up;
    out.add(id);
  }
  return out;
}
