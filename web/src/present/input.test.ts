// @vitest-environment happy-dom
import { describe, expect, it } from "vitest";
import { canScroll, hotspotAt, keyCommand, movedEnough, scrollsAlong, wheelPixels } from "./input";
import type { Hotspot } from "./model";

const key = (k: string, mods: Partial<{ metaKey: boolean; ctrlKey: boolean; altKey: boolean }> = {}) => ({
  key: k, metaKey: false, ctrlKey: false, altKey: false, ...mods,
});

describe("player keys", () => {
  it.each([
    { k: "ArrowRight", deck: false, button: false, want: "next" },
    { k: "ArrowLeft", deck: true, button: false, want: "previous" },
    { k: "PageDown", deck: true, button: false, want: "next" },
    { k: "PageDown", deck: false, button: false, want: null },
    { k: " ", deck: true, button: false, want: "next" },
    { k: " ", deck: true, button: true, want: null },
    { k: " ", deck: false, button: false, want: null },
    { k: "PageUp", deck: true, button: false, want: "previous" },
    { k: "Backspace", deck: false, button: false, want: "back" },
    { k: "r", deck: false, button: false, want: "restart" },
    { k: "F", deck: false, button: false, want: "fullscreen" },
    { k: "Escape", deck: false, button: false, want: "exit" },
    { k: "x", deck: true, button: false, want: null },
  ])("$k (deck $deck, on a button $button) is $want", ({ k, deck, button, want }) => {
    expect(keyCommand(key(k), deck, button)).toBe(want);
  });

  it.each(["metaKey", "ctrlKey", "altKey"] as const)("nothing with %s held", (mod) => {
    expect(keyCommand(key("ArrowRight", { [mod]: true }), false, false)).toBeNull();
  });
});

describe("hotspots", () => {
  const spots: Hotspot[] = [
    { id: "big", box: { x: 100, y: 100, width: 200, height: 200 }, reactions: [] },
    { id: "small", box: { x: 150, y: 150, width: 20, height: 20 }, reactions: [] },
  ];

  it("without a frame document the last box holding the point wins", () => {
    expect(hotspotAt(null, { x: 55, y: 55 }, spots, { x: 100, y: 100 })?.id).toBe("small");
    expect(hotspotAt(null, { x: 10, y: 10 }, spots, { x: 100, y: 100 })?.id).toBe("big");
    expect(hotspotAt(null, { x: 300, y: 10 }, spots, { x: 100, y: 100 })).toBeNull();
  });

  it("with a document the element under the point and its ancestors decide", () => {
    document.body.innerHTML = '<div data-pid="big"><span data-pid="inner"><b id="b">x</b></span></div><i id="i"></i>';
    const at = (id: string) => ({ elementFromPoint: () => document.getElementById(id) }) as unknown as Document;
    expect(hotspotAt(at("b"), { x: 0, y: 0 }, spots, { x: 0, y: 0 })?.id).toBe("big");
    expect(hotspotAt(at("i"), { x: 55, y: 55 }, spots, { x: 100, y: 100 })).toBeNull();
  });
});

describe("scrolling", () => {
  const el = { scrollLeft: 0, scrollTop: 100, scrollWidth: 400, scrollHeight: 1000, clientWidth: 400, clientHeight: 500 };

  it.each([
    { axis: "y", delta: 10, want: true },
    { axis: "y", delta: -10, want: true },
    { axis: "x", delta: 10, want: false },
    { axis: "y", delta: 0, want: false },
  ] as const)("along $axis by $delta: $want", ({ axis, delta, want }) => {
    expect(canScroll(el, axis, delta)).toBe(want);
  });

  it("stops at the ends", () => {
    expect(canScroll({ ...el, scrollTop: 500 }, "y", 1)).toBe(false);
    expect(canScroll({ ...el, scrollTop: 0 }, "y", -1)).toBe(false);
  });

  it.each([
    { mark: "x", axis: "x", want: true },
    { mark: "x", axis: "y", want: false },
    { mark: "both", axis: "y", want: true },
    { mark: null, axis: "y", want: false },
  ] as const)("a data-scroll of $mark scrolls along $axis: $want", ({ mark, axis, want }) => {
    expect(scrollsAlong(mark, axis)).toBe(want);
  });

  it.each([
    { mode: 0, want: { x: 3, y: 5 } },
    { mode: 1, want: { x: 48, y: 80 } },
    { mode: 2, want: { x: 2400, y: 4000 } },
  ])("wheel mode $mode moves $want", ({ mode, want }) => {
    expect(wheelPixels({ deltaX: 3, deltaY: 5, deltaMode: mode }, 800)).toEqual(want);
  });

  it("a press becomes a drag from 4 px on", () => {
    expect(movedEnough({ x: 0, y: 0 }, { x: 3, y: 0 })).toBe(false);
    expect(movedEnough({ x: 0, y: 0 }, { x: 0, y: 4 })).toBe(true);
  });
});
