// The canvas's side of the handle gestures: which handle a press landed on, and the gesture that
// a drag from it starts, moves and ends.
import type { Point } from "../../geometry/viewport";
import type { Gesture, GestureModifiers, Manipulator } from "./controller";
import type { RadiusGesture, SpacingGesture, TurnGesture } from "./handleGestures";
import { corners, type Corner } from "./radius";
import { isHandle, type Handle } from "./resize";
import { sides, type SpacingPart } from "./spacing";

export type Grip =
  | { kind: "resize"; handle: Handle }
  | { kind: "turn"; corner: Corner }
  | { kind: "radius"; corner: Corner }
  | { kind: "spacing"; part: SpacingPart };

const isCorner = (v: unknown): v is Corner => typeof v === "string" && (corners as string[]).includes(v);

// The handle under a pressed element of the selection chrome, if any.
export function gripOf(target: EventTarget | null): Grip | null {
  const el = target instanceof Element ? target.closest("[data-grip]") : null;
  if (!el) return null;
  const kind = el.getAttribute("data-grip");
  const handle = el.getAttribute("data-handle");
  const corner = el.getAttribute("data-corner");
  const side = el.getAttribute("data-side");
  if (kind === "resize" && isHandle(handle)) return { kind, handle };
  if ((kind === "turn" || kind === "radius") && isCorner(corner)) return { kind, corner };
  if (kind === "padding" && (sides as string[]).includes(side ?? "")) return { kind: "spacing", part: side as SpacingPart };
  if (kind === "gap") return { kind: "spacing", part: "gap" };
  return null;
}

export type GripGesture =
  | { kind: "resize"; g: Gesture }
  | { kind: "turn"; g: TurnGesture }
  | { kind: "radius"; g: RadiusGesture }
  | { kind: "spacing"; g: SpacingGesture };

// start: the press point in canvas units.
export function beginGrip(ctl: Manipulator, grip: Grip, id: string, start: Point, selection: string[]): GripGesture | null {
  switch (grip.kind) {
    case "resize": {
      const g = ctl.begin(id, grip.handle, selection);
      return g ? { kind: "resize", g } : null;
    }
    case "turn": {
      const g = ctl.beginTurn(id, start);
      return g ? { kind: "turn", g } : null;
    }
    case "radius": {
      const g = ctl.beginRadius(id, grip.corner);
      return g ? { kind: "radius", g } : null;
    }
    case "spacing": {
      const g = ctl.beginSpacing(id, grip.part);
      return g ? { kind: "spacing", g } : null;
    }
  }
}

// dx, dy: movement from the press in canvas units; m.pointer the pointer in canvas units.
export function moveGrip(ctl: Manipulator, gg: GripGesture, dx: number, dy: number, m: GestureModifiers): void {
  switch (gg.kind) {
    case "resize":
      return ctl.update(gg.g, dx, dy, m);
    case "turn":
      return ctl.turn(gg.g, m.pointer, m.shift);
    case "radius":
      return ctl.round(gg.g, m.pointer, m.alt);
    case "spacing":
      return ctl.space(gg.g, dx, dy, m.shift, m.alt);
  }
}

export function endGrip(ctl: Manipulator, gg: GripGesture, cancel: boolean): Promise<void> {
  if (gg.kind === "resize") {
    if (cancel) ctl.cancel(gg.g);
    return cancel ? Promise.resolve() : ctl.finish(gg.g);
  }
  if (cancel) {
    ctl.cancelHandle(gg.g);
    return Promise.resolve();
  }
  if (gg.kind === "turn") return ctl.finishTurn(gg.g);
  if (gg.kind === "radius") return ctl.finishRadius(gg.g);
  return ctl.finishSpacing(gg.g);
}
