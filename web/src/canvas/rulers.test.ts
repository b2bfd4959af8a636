import { describe, expect, it } from "vitest";
import { rulerTicks, tickStep } from "./rulers";

describe("ruler ticks", () => {
  it("steps 25 units, 50 below zoom 0.4", () => {
    expect(tickStep(1)).toBe(25);
    expect(tickStep(0.4)).toBe(25);
    expect(tickStep(0.39)).toBe(50);
  });

  it("marks every fourth tick long and every second medium, at screen positions", () => {
    const ticks = rulerTicks(10, 2, 220);
    expect(ticks.map((t) => [t.value, t.at, t.kind])).toEqual([
      [-25, -40, "short"],
      [0, 10, "long"],
      [25, 60, "short"],
      [50, 110, "medium"],
      [75, 160, "short"],
      [100, 210, "long"],
      [125, 260, "short"],
    ]);
  });

  it("counts steps of 50 from zero when zoomed out", () => {
    const kinds = rulerTicks(0, 0.2, 60).map((t) => [t.value, t.kind]);
    expect(kinds).toEqual([[0, "long"], [50, "short"], [100, "medium"], [150, "short"], [200, "long"], [250, "short"], [300, "medium"]]);
  });
});
