import { describe, expect, it } from "vitest";
import type { DocNode } from "../document/expand";
import type { EditOp } from "../daemon/types";
import { ctx, clip } from "./clipboardFixture";
import { buildPasteLayers, buildPasteText, markerPrefix, newMarker, withoutIds } from "./paste";

describe("paste of layers", () => {
  it.each<[string, string, string[], EditOp[]]>([
    ["into the page within the document: copies by id, a top-level copy offset by width + 40", "d1", [], [{ op: "copy", id: "f", parent: "document", props: { x: 440 } }]],
    ["into a selected frame: appended", "d1", ["g"], [{ op: "copy", id: "f", parent: "g" }]],
    ["after a selected node that is not a frame", "d1", ["r"], [{ op: "copy", id: "f", parent: "f", index: 1 }]],
    ["after the selected frame when it is the copied one", "d1", ["f"], [{ op: "copy", id: "f", parent: "document", index: 1, props: { x: 440 } }]],
  ])("%s", (_, docId, selection, want) => {
    expect(buildPasteLayers(ctx(), docId, clip("d1", ["f"]), selection)).toEqual({ ops: want, select: { made: "all" } });
  });

  it("inserts the stored nodes without any id into another document, at consecutive places", () => {
    const b = buildPasteLayers(ctx(), "d2", clip("d1", ["f", "g"]), ["r"]);
    expect(b).toEqual({
      ops: [
        { op: "insert", parent: "f", index: 1, node: { type: "frame", layout: "none", x: 100, y: 100, width: 300, height: 200, children: [
          { type: "rectangle", x: 10, y: 10, width: 20, height: 20 }, { type: "rectangle", x: 40, y: 10, width: 20, height: 20 }] } },
        { op: "insert", parent: "f", index: 2, node: { type: "frame", layout: "none", x: 600, y: 0, width: 100, height: 100, children: [{ type: "text", content: "x" }] } },
      ],
      select: { made: "all" },
    });
  });

  it("into another document brings the definitions it lacks first and drops links to frames it lacks", () => {
    const nodes: DocNode[] = [{ id: "card", type: "frame", fill: "$brand", children: [
      { id: "t", type: "text", textStyle: "Heading", content: "Go", reactions: [{ trigger: "click", action: "navigate", destination: "HTToUtdHjo" }] },
    ] }];
    const copied = { ...clip("d1", ["card"], nodes), definitions: {
      variables: { brand: { type: "color", value: "#6942E4" }, ink: { type: "color", value: "#111111" } },
      textStyles: { Heading: { fontSize: 32 } },
    } };
    const target = { variables: { ink: { type: "color", value: "#000000" } }, children: [{ id: "home", type: "frame" }] };
    expect(buildPasteLayers(ctx(), "d2", copied, [], { root: target })).toEqual({
      ops: [
        { op: "variables", variables: { brand: { type: "color", value: "#6942E4" } } },
        { op: "textStyles", textStyles: { Heading: { fontSize: 32 } } },
        { op: "insert", parent: "document", node: { type: "frame", fill: "$brand", children: [{ type: "text", textStyle: "Heading", content: "Go" }] } },
      ],
      select: { made: "all" },
      toast: "Pasted without 1 prototype link: the frame it opens is not in this document.",
    });
    // A link to a frame the target holds stays.
    const linked = structuredClone(nodes);
    (linked[0].children as DocNode[])[0].reactions = [{ trigger: "click", action: "navigate", destination: "home" }];
    const kept = buildPasteLayers(ctx(), "d2", clip("d1", ["card"], linked), [], { root: target });
    expect("ops" in kept && kept.ops).toEqual([
      { op: "insert", parent: "document", node: { type: "frame", fill: "$brand", children: [
        { type: "text", textStyle: "Heading", content: "Go", reactions: [{ trigger: "click", action: "navigate", destination: "home" }] },
      ] } },
    ]);
    expect("toast" in kept).toBe(false);
  });

  it("inserts without ids when a copied node is gone", () => {
    const b = buildPasteLayers(ctx(), "d1", clip("d1", ["gone"], [{ id: "gone", type: "ellipse" }]), []);
    expect(b).toEqual({ ops: [{ op: "insert", parent: "document", node: { type: "ellipse" } }], select: { made: "all" } });
  });

  it("strips ids recursively without touching the stored node", () => {
    const n: DocNode = { id: "a", children: [{ id: "b", children: [{ id: "c", fill: { id: "keep?" } }] }] };
    expect(withoutIds(n)).toEqual({ children: [{ children: [{ fill: { id: "keep?" } }] }] });
    expect(n.id).toBe("a");
  });

  it("makes markers with a random base-36 part", () => {
    const a = newMarker();
    expect(a.startsWith(markerPrefix)).toBe(true);
    expect(a.slice(markerPrefix.length)).toMatch(/^[0-9a-z]{12,}$/);
    expect(newMarker()).not.toBe(a);
  });
});

describe("paste of text", () => {
  it("puts a text at the view centre inside the frame there, with LF line breaks", () => {
    expect(buildPasteText(ctx(), "a\r\nb\rc", { x: 200, y: 150 }, [])).toEqual({
      ops: [{ op: "insert", parent: "f", node: { type: "text", name: "Text 1", fontSize: 16, fontFamily: "Inter", fill: "#000000", content: "a\nb\nc", x: 100, y: 50 } }],
      select: { made: "all" },
    });
  });

  it("goes to the selection's target and its top-left when the centre is outside", () => {
    const b = buildPasteText(ctx(), "hi", { x: 0, y: 0 }, ["g"]);
    expect(b).toMatchObject({ ops: [{ op: "insert", parent: "g", node: { content: "hi", x: 0, y: 0 } }] });
  });

  it("goes to the page when nothing is under the centre", () => {
    expect(buildPasteText(ctx(), "hi", { x: -50, y: 900 }, [])).toMatchObject({ ops: [{ op: "insert", parent: "document", node: { x: -50, y: 900 } }] });
  });
});
