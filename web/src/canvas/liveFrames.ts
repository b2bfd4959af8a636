// Which top-level frames keep a live frame document. Every live document costs the browser work
// on each animation frame, seen or not, so frames far outside the view are not mounted: a frame
// comes alive once it is within `near` screen px of the view and stays alive until it is beyond
// `far`, so that small pans do not mount and unmount the same frames over and over.
import type { Rect } from "./viewport";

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
