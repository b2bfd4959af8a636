import { describe, expect, it } from "vitest";
import type { DocNode } from "../document/expand";
import { sizeWrite, sizingOf, sizingWrite } from "./sizing";

const text = (extra: Record<string, unknown> = {}): DocNode => ({ id: "t", type: "text", ...extra });

describe("sizing", () => {
  it.each([
    { name: "auto text hugs both", node: text(), axis: "width", want: "Hug" },
    { name: "fixed-width text: width fixed", node: text({ textGrowth: "fixed-width" }), axis: "width", want: "Fixed" },
    { name: "fixed-width text: height hugs", node: text({ textGrowth: "fixed-width" }), axis: "height", want: "Hug" },
    { name: "fixed-width-height text", node: text({ textGrowth: "fixed-width-height" }), axis: "height", want: "Fixed" },
    { name: "fill keyword", node: { id: "f", type: "frame", width: "fill_container" }, axis: "width", want: "Fill" },
    { name: "other keyword hugs", node: { id: "f", type: "rectangle", width: "fit_content" }, axis: "width", want: "Hug" },
    { name: "frame without a value hugs", node: { id: "f", type: "frame" }, axis: "height", want: "Hug" },
    { name: "rectangle with a number", node: { id: "r", type: "rectangle", width: 10 }, axis: "width", want: "Fixed" },
  ] as const)("mode: $name", ({ node, axis, want }) => expect(sizingOf(node, axis)).toBe(want));

  it.each([
    { name: "Fill", node: { id: "r", type: "rectangle" }, axis: "width", mode: "Fill", want: { width: "fill_container" } },
    { name: "Hug", node: { id: "f", type: "frame" }, axis: "height", mode: "Hug", want: { height: "fit_content" } },
    { name: "Fixed rounds", node: { id: "f", type: "frame" }, axis: "width", mode: "Fixed", want: { width: 121 } },
    { name: "text width Hug", node: text({ textGrowth: "fixed-width" }), axis: "width", mode: "Hug", want: { width: null, height: null, textGrowth: "auto" } },
    { name: "text width Fixed", node: text(), axis: "width", mode: "Fixed", want: { width: 121, textGrowth: "fixed-width" } },
    { name: "text width Fixed keeps fixed-width-height", node: text({ textGrowth: "fixed-width-height" }), axis: "width", mode: "Fixed", want: { width: 121, textGrowth: "fixed-width-height" } },
    { name: "Hug height on fixed-width-height", node: text({ textGrowth: "fixed-width-height" }), axis: "height", mode: "Hug", want: { height: null, textGrowth: "fixed-width" } },
    { name: "Hug height on auto stays auto", node: text(), axis: "height", mode: "Hug", want: { height: null, textGrowth: "auto" } },
    { name: "Fixed height on auto adds the rounded width", node: text(), axis: "height", mode: "Fixed", want: { height: 121, textGrowth: "fixed-width-height", width: 40 } },
    { name: "Fixed height on fixed-width", node: text({ textGrowth: "fixed-width" }), axis: "height", mode: "Fixed", want: { height: 121, textGrowth: "fixed-width-height" } },
  ] as const)("write: $name", ({ node, axis, mode, want }) => {
    expect(sizingWrite(node, axis, mode, 120.6, 39.7)).toEqual(want);
  });

  it("W 200 on an auto-width text writes width and fixed-width", () => {
    expect(sizeWrite(text(), "width", 200, 20)).toEqual({ width: 200, textGrowth: "fixed-width" });
    expect(sizeWrite({ id: "r", type: "rectangle" }, "height", 0, 5)).toEqual({ height: 1 });
  });
});
