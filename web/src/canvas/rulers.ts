// Ruler ticks along one axis: every 25 canvas units (50 below zoom 0.4); every fourth a long tick
// with its coordinate, every second a medium one.
export interface Tick {
  at: number; // screen position along the ruler
  value: number; // canvas coordinate
  kind: "long" | "medium" | "short";
}

export const rulerSize = 20;
export const rulerBand = "#7C5CFF40";

export const tickStep = (zoom: number) => (zoom < 0.4 ? 50 : 25);

// offset and zoom of the viewport along this axis; length is the ruler's length in screen px.
export function rulerTicks(offset: number, zoom: number, length: number): Tick[] {
  const step = tickStep(zoom);
  const first = Math.floor(-offset / zoom / step);
  const last = Math.ceil((length - offset) / zoom / step);
  const ticks: Tick[] = [];
  for (let n = first; n <= last; n++) {
    const value = n * step || 0;
    const kind = n % 4 === 0 ? "long" : n % 2 === 0 ? "medium" : "short";
    ticks.push({ at: value * zoom + offset, value, kind });
  }
  return ticks;
}
