// @vitest-environment happy-dom
import { describe, expect, it } from "vitest";
import { afterClose, startsDrag } from "./TitleBar";

const tabs = ["a", "b", "c"].map((id) => ({ id, name: id, path: "/" + id }));

describe("closing tabs", () => {
  it.each([
    { closing: "b", current: "b", want: "/project/c" },
    { closing: "c", current: "c", want: "/project/b" },
    { closing: "a", current: "c", want: null },
  ])("closing $closing while on $current goes to $want", ({ closing, current, want }) => {
    expect(afterClose(tabs, closing, current)).toBe(want);
  });

  it("goes Home after the last tab", () => {
    expect(afterClose([tabs[0]], "a", "a")).toBe("/");
  });
});

describe("moving the window by the bar", () => {
  it("starts on the bar's free space with the main button only", () => {
    const bar = document.createElement("div");
    bar.innerHTML = '<span class="free">x</span><a href="#/">Home</a><button><b>Close</b></button><div data-no-drag><i>-</i></div>';
    const at = (sel: string) => bar.querySelector(sel)!;
    expect(startsDrag({ button: 0, target: bar })).toBe(true);
    expect(startsDrag({ button: 0, target: at(".free") })).toBe(true);
    expect(startsDrag({ button: 2, target: bar })).toBe(false);
    for (const sel of ["a", "button b", "[data-no-drag] i"]) expect(startsDrag({ button: 0, target: at(sel) }), sel).toBe(false);
  });
});
