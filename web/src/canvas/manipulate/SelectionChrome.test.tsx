// @vitest-environment happy-dom
import { afterEach, describe, expect, it } from "vitest";
import { mount, type Mounted } from "../../properties/testDom";
import type { Rect } from "../../geometry/viewport";
import { SelectionChrome, turnedBox } from "./SelectionChrome";

let m: Mounted | null = null;
afterEach(() => {
  m?.unmount();
  m = null;
});

const R = (x: number, y: number, width: number, height: number): Rect => ({ x, y, width, height });

describe("the box of a turned layer", () => {
  it.each([
    { angle: 0, want: R(0, 0, 100, 50) },
    { angle: 90, want: R(25, -25, 50, 100) },
    { angle: -90, want: R(25, -25, 50, 100) },
    { angle: 180, want: R(0, 0, 100, 50) },
    // Turned by 45°, a 100 × 50 box reaches (100 + 50)/√2 across and down, about the same centre.
    { angle: 45, want: R(50 - 75 / Math.SQRT2, 25 - 75 / Math.SQRT2, 150 / Math.SQRT2, 150 / Math.SQRT2) },
  ])("at $angle° covers its turned corners", ({ angle, want }) => {
    const got = turnedBox(R(0, 0, 100, 50), angle);
    for (const k of ["x", "y", "width", "height"] as const) expect(got[k]).toBeCloseTo(want[k], 6);
  });

  it("makes the union of several selected layers hold a turned member whole", () => {
    const boxes: Record<string, Rect> = { a: R(0, 0, 100, 20), b: R(200, 0, 20, 20) };
    const rotation: Record<string, number> = { a: 90, b: 0 };
    m = mount(<SelectionChrome viewport={{ x: 0, y: 0, zoom: 1 }} selection={["a", "b"]} boxOf={(id) => boxes[id]}
      rotationOf={(id) => rotation[id]} preview={null} />);
    const box = m.host.querySelector<HTMLElement>('[data-testid="selection-box"]')!;
    // a stands upright: 20 wide and 100 high about its centre (50, 10).
    expect([box.style.left, box.style.top, box.style.width, box.style.height]).toEqual(["40px", "-40px", "180px", "100px"]);
  });
});
