// One screen on the stage: the screen's rendered frame at its shown size, scaled into its place.
// Slots stay mounted while their screen is in play or one step away, so that moving to it shows a
// document that is already loaded.
import { memo, useMemo } from "react";
import { RenderedFrame } from "../canvas/RenderedFrame";
import type { Rect } from "../geometry/viewport";
import { shownSize } from "./layout";
import type { ScreenRender } from "./model";

export type SlotRole = "screen" | "leaving" | "overlay" | "closing" | "ready";

export interface ScreenSlotProps {
  docId: string;
  slotKey: string;
  screenId: string;
  name: string;
  render: ScreenRender;
  role: SlotRole;
  // In the screen area's pixels.
  place: Rect;
  scale: number;
  z: number;
  slotRef(key: string, el: HTMLDivElement | null): void;
}

export const ScreenSlot = memo(function ScreenSlot({ docId, slotKey, screenId, name, render, role, place, scale, z, slotRef }: ScreenSlotProps) {
  const shown = shownSize(render.box);
  const box = useMemo(() => ({ x: 0, y: 0, width: shown.width, height: shown.height }), [shown.width, shown.height]);
  const visible = role !== "ready";
  return (
    <div
      ref={(el) => slotRef(slotKey, el)}
      className="present-slot"
      data-slot={slotKey}
      data-role={role}
      data-screen-id={screenId}
      aria-hidden={visible ? undefined : true}
      style={{
        left: place.x,
        top: place.y,
        width: place.width,
        height: place.height,
        zIndex: z,
        opacity: visible ? undefined : 0,
      }}
    >
      <div className="present-scaler" style={{ width: shown.width, height: shown.height, transform: `scale(${scale})` }}>
        <RenderedFrame docId={docId} nodeId={screenId} name={name} box={box} html={render.html} />
      </div>
    </div>
  );
});
