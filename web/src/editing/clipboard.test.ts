import { afterEach, describe, expect, it } from "vitest";
import type { DocNode } from "../document/expand";
import type { EditOp } from "../daemon/types";
import type { Rect } from "../canvas/viewport";
import {
  buildPasteLayers, buildPasteText, copiedLayers, createLayerClipboard, markerPrefix, newMarker, setCopiedLayers, withoutIds, type ClipboardEnv,
} from "./clipboard";

const B = (x: number, y: number, width: number, height: number): Rect => ({ x, y, width, height });

function page(): DocNode[] {
  return [
    { id: "f", type: "frame", layout: "none", x: 100, y: 100, width: 300, height: 200, children: [
      { id: "r", type: "rectangle", x: 10, y: 10, width: 20, height: 20 },
      { id: "s", type: "rectangle", x: 40, y: 10, width: 20, height: 20 },
    ] },
    { id: "g", type: "frame", layout: "none", x: 600, y: 0, width: 100, height: 100, children: [{ id: "k", type: "text", content: "x" }] },
  ];
}
const boxes: Record<string, Rect> = { f: B(100, 100, 300, 200), r: B(110, 110, 20, 20), s: B(140, 110, 20, 20), g: B(600, 0, 100, 100) };
const ctx = () => ({ page: page(), boxOf: (id: string) => boxes[id] });
const clip = (docId: string, ids: string[], nodes?: DocNode[]) => ({
  docId, ids, marker: "vantle-layers:x", nodes: nodes ?? ids.map((id) => structuredClone(ctx().page.find((n) => n.id === id)!)),
});

afterEach(() => setCopiedLayers(null));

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

// A clipboard event with data held in a map.
function event(type: string, data: Record<string, string> = {}, files = 0) {
  const store = { ...data };
  const e = {
    type,
    clipboardData: { getData: (t: string) => store[t] ?? "", setData: (t: string, v: string) => void (store[t] = v), files: { length: files } },
  } as unknown as ClipboardEvent;
  return { e, store };
}

function clipboardEnv(over: Partial<ClipboardEnv> = {}) {
  const sent: EditOp[][] = [];
  const toasts: string[] = [];
  const selected: string[][] = [];
  const env: ClipboardEnv = {
    docId: "d1", page: page(), boxOf: (id) => boxes[id], selection: () => ["r", "s"], select: (ids) => void selected.push(ids),
    viewCentre: () => ({ x: 200, y: 150 }),
    edit: async (ops) => { sent.push(ops); return { ids: ["n1"], warnings: null }; },
    pauseText: null, toast: (t) => void toasts.push(t), ...over,
  };
  return { env, sent, toasts, selected };
}

describe("layer clipboard events", () => {
  it("copies the selection, writes the marker and pastes by id after the selected node", async () => {
    const { env, sent, selected } = clipboardEnv();
    const lc = createLayerClipboard(() => env);
    const c = event("copy");
    expect(lc.handle("copy", c.e)).toBe(true);
    expect(c.store["text/plain"]).toBe(copiedLayers()!.marker);
    expect(copiedLayers()!.ids).toEqual(["r", "s"]);
    expect(lc.handle("paste", event("paste", { "text/plain": c.store["text/plain"] }).e)).toBe(true);
    await Promise.resolve();
    expect(sent).toEqual([[{ op: "copy", id: "r", parent: "f", index: 1 }, { op: "copy", id: "s", parent: "f", index: 2 }]]);
    await Promise.resolve();
    expect(selected).toEqual([["n1"]]);
  });

  it("cuts: deletes and clears the selection; while paused it deletes nothing and keeps the marker", async () => {
    const paused = clipboardEnv({ pauseText: "Paused while the agent works." });
    const c = event("cut");
    expect(createLayerClipboard(() => paused.env).handle("cut", c.e)).toBe(true);
    expect(paused.toasts).toEqual(["Paused while the agent works."]);
    expect(paused.sent).toEqual([]);
    expect(c.store["text/plain"]).toBe(copiedLayers()!.marker);

    const free = clipboardEnv();
    createLayerClipboard(() => free.env).handle("cut", event("cut").e);
    await Promise.resolve();
    expect(free.sent).toEqual([[{ op: "delete", id: "r" }, { op: "delete", id: "s" }]]);
    await Promise.resolve();
    expect(free.selected).toEqual([[]]);
  });

  it.each<[string, Record<string, string>, number, boolean]>([
    ["an empty clipboard pastes the layers", {}, 0, true],
    ["other text pastes as a text layer", { "text/plain": "hello" }, 0, true],
    ["Figma HTML is left to the import", { "text/html": "<span>(figmeta)x</span><span>(figma)y</span>", "text/plain": "" }, 0, false],
    ["files are left to the import", { "text/plain": "x.png" }, 1, false],
    ["blank text is left alone", { "text/plain": "  \n" }, 0, false],
  ])("%s", (_, data, files, used) => {
    setCopiedLayers(clip("d1", ["f"]));
    const { env } = clipboardEnv();
    expect(createLayerClipboard(() => env).handle("paste", event("paste", data, files).e)).toBe(used);
  });

  it("does nothing without a loaded tree, without a selection to copy, or inside a text field", () => {
    expect(createLayerClipboard(() => clipboardEnv({ page: null }).env).handle("copy", event("copy").e)).toBe(false);
    expect(createLayerClipboard(() => clipboardEnv({ selection: () => [] }).env).handle("copy", event("copy").e)).toBe(false);
    const input = document.createElement("input");
    document.body.appendChild(input);
    input.focus();
    expect(createLayerClipboard(() => clipboardEnv().env).handle("copy", event("copy").e)).toBe(false);
    input.remove();
  });
});

describe("hasLayers", () => {
  it("outside an event tells whether layers are held", () => {
    const lc = createLayerClipboard(() => null);
    expect(lc.hasLayers()).toBe(false);
    setCopiedLayers(clip("d1", ["f"]));
    expect(lc.hasLayers()).toBe(true);
  });
});
