import { describe, expect, it } from "vitest";
import type { DocNode } from "../document/expand";
import { placementOf } from "./placement";

describe("placementOf", () => {
  const frame = (extra: Partial<DocNode> = {}): DocNode => ({ id: "f", type: "frame", ...extra });
  it.each<[string, string, DocNode, DocNode | null, string]>([
    ["an instance path", "i/a", { id: "a" }, frame({ layout: "none" }), "locked"],
    ["a child of the page", "a", { id: "a" }, null, "free"],
    ["an absolute child of an auto layout", "a", { id: "a", layoutPosition: "absolute" }, frame({ layout: "vertical" }), "free"],
    ["a child of a frame without layout (horizontal)", "a", { id: "a" }, frame(), "flow"],
    ["a child of a vertical frame", "a", { id: "a" }, frame({ layout: "vertical" }), "flow"],
    ["a child of a frame with layout none", "a", { id: "a" }, frame({ layout: "none" }), "free"],
    ["a child of a group (no layout by default)", "a", { id: "a" }, { id: "g", type: "group" }, "free"],
    ["a child of a group in auto layout", "a", { id: "a" }, { id: "g", type: "group", layout: "horizontal" }, "flow"],
  ])("%s", (_, id, node, parent, want) => {
    expect(placementOf(id, node, parent)).toBe(want);
  });
});
