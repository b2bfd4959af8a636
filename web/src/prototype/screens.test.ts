import { describe, expect, it } from "vitest";
import type { DocNode } from "../document/expand";
import {
  destinationState, destinationsFor, fixedSide, flowNames, flowRename, nextFlowName, overflowWarning, screenKind, type PageScreens,
} from "./screens";

const home: PageScreens = {
  id: "p1", name: "Home",
  children: [
    { id: "s1", type: "frame", name: "Start", children: [{ id: "btn", type: "frame", name: "Button" }] },
    { id: "s2", type: "frame", name: "Next" },
    { id: "comp", type: "frame", name: "Card", reusable: true, children: [{ id: "cbtn", type: "rectangle" }] },
    { id: "set", type: "frame", componentSet: true },
    { id: "note", type: "note" },
    { id: "rect", type: "rectangle" },
    { id: "inst", type: "ref", ref: "comp" },
    { id: "textInst", type: "ref", ref: "t" },
  ],
};
const other: PageScreens = { id: "p2", name: "Settings", children: [{ id: "s3", type: "frame", name: "Prefs" }, { id: "t", type: "text", reusable: true }] };
const pages = [home, other];
const all: DocNode[] = [{ id: "root", type: "document", children: pages.map((p) => ({ id: p.id, type: "page", children: p.children })) }];

describe("screens and destinations", () => {
  it.each([
    ["s1", "screen"], ["comp", "component"], ["set", null], ["note", null], ["rect", null], ["inst", "screen"], ["textInst", null],
  ])("%s is %s", (id, kind) => {
    const node = [...home.children].find((n) => n.id === id)!;
    expect(screenKind(node, all)).toBe(kind);
  });

  const ids = (id: string) => destinationsFor(pages, id, all).map((g) => [g.page.name, g.screens.map((s) => s.id)]);
  it.each([
    ["a button on a screen: its page's other screens", "btn", [["Home", ["s2", "inst"]]]],
    ["a screen itself: the others", "s2", [["Home", ["s1", "inst"]]]],
    ["a button inside a component: every page's screens", "cbtn", [["Home", ["s1", "s2", "inst"]], ["Settings", ["s3"]]]],
    ["a layer of an instance: every page's screens", "inst/cbtn", [["Home", ["s1", "s2", "inst"]], ["Settings", ["s3"]]]],
    ["a screen of another page", "s3", []],
  ])("%s", (_, id, expected) => {
    expect(ids(id)).toEqual(expected);
  });

  it("tells an offered, a far, a missing and an unset destination apart", () => {
    const groups = destinationsFor(pages, "btn", all);
    expect(destinationState(groups, pages, "s2")).toEqual({ kind: "offered", id: "s2" });
    expect(destinationState(groups, pages, "s3")).toEqual({ kind: "elsewhere", id: "s3", label: "Prefs (Settings)" });
    expect(destinationState(groups, pages, "gone")).toEqual({ kind: "missing", id: "gone" });
    expect(destinationState(groups, pages, undefined)).toEqual({ kind: "none" });
  });
});

describe("flows", () => {
  it("names a new flow with the first free number", () => {
    expect(nextFlowName([])).toBe("Flow 1");
    expect(nextFlowName(["Flow 1"])).toBe("Flow 2");
    expect(nextFlowName(["Flow 2", "Onboarding"])).toBe("Flow 1");
    expect(flowNames([{ id: "p", name: "P", children: [{ id: "a", flowStart: "Flow 1" }, { id: "b", flowStart: null }] }])).toEqual(["Flow 1"]);
  });

  it.each([["Flow 1", "  Checkout ", "Checkout"], ["Flow 1", "   ", null], ["Flow 1", " Flow 1", null]])(
    "renames %s with %j to %j", (current, typed, expected) => {
      expect(flowRename(current, typed)).toBe(expected);
    });
});

describe("scrolling members", () => {
  const across = "Hugs its content across, so it never scrolls; give it a fixed or fill width.";
  const down = "Hugs its content down, so it never scrolls; give it a fixed or fill height.";
  const both = "Hugs its content, so it never scrolls; give it a fixed or fill width and height.";
  it.each([
    [{ overflow: "scroll-x", width: "fit_content", height: 100 }, across],
    [{ overflow: "scroll-x", width: 300 }, null],
    [{ overflow: "scroll-y", width: 300 }, down],
    [{ overflow: "scroll-y", width: 300, height: 0 }, down],
    [{ overflow: "scroll-y", height: "$panel" }, null],
    [{ overflow: "scroll-y", height: "fill_container" }, null],
    [{ overflow: "scroll" }, both],
    [{ overflow: "scroll", width: 200 }, down],
    [{ overflow: "scroll", width: 200, height: 300 }, null],
    [{ width: "fit_content" }, null],
  ])("warns a frame %j: %s", (props, warning) => {
    expect(overflowWarning({ id: "f", type: "frame", ...props })).toBe(warning);
  });

  const screen = { x: 0, y: 0, width: 390, height: 2000 };
  it.each([
    [{ vertical: "bottom" }, { x: 0, y: 10, width: 390, height: 60 }, "bottom"],
    [{ vertical: "top" }, { x: 0, y: 1900, width: 390, height: 60 }, "top"],
    [{ vertical: "center" }, { x: 0, y: 1900, width: 390, height: 60 }, "bottom"],
    [undefined, { x: 0, y: 900, width: 390, height: 60 }, "top"],
    [undefined, { x: 0, y: 980, width: 390, height: 60 }, "bottom"],
  ])("a fixed layer with constraints %j at %j sticks to the %s", (constraints, box, side) => {
    expect(fixedSide({ id: "n", constraints }, box, screen)).toBe(side);
  });
});
