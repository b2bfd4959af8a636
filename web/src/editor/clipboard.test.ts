// @vitest-environment happy-dom
import { describe, expect, it, vi } from "vitest";
import type { EditOp } from "../daemon/types";
import { page, boxes, clip } from "./clipboardFixture";
import { LayerClipboard, type AssetMover, type ClipboardEditor, type CopyMemory } from "./clipboard";

// A clipboard event with data held in a map.
function event(type: string, data: Record<string, string> = {}, files = 0) {
  const store = { ...data };
  const e = {
    type,
    clipboardData: { getData: (t: string) => store[t] ?? "", setData: (t: string, v: string) => void (store[t] = v), files: { length: files } },
  } as unknown as ClipboardEvent;
  return { e, store };
}

// An editor of the page above: what it sent, toasted and selected, and the copies it holds.
function clipboardEnv(over: Partial<ClipboardEditor> = {}, memory: CopyMemory = { held: null }) {
  const sent: EditOp[][] = [];
  const toasts: string[] = [];
  const selected: string[][] = [];
  const env: ClipboardEditor = {
    docId: "d1", page: page(), boxOf: (id) => boxes[id], selectedIds: ["r", "s"], select: (ids) => void selected.push(ids),
    viewCentre: () => ({ x: 200, y: 150 }),
    edit: async (ops) => { sent.push(ops); return { ids: ["n1"], warnings: null }; },
    pauseText: null, toast: (t) => void toasts.push(t), ...over,
  };
  return { env, sent, toasts, selected, memory, lc: new LayerClipboard(env, memory) };
}

describe("layer clipboard events", () => {
  it("copies the selection, writes the marker and pastes by id after the selected node", async () => {
    const { lc, memory, sent, selected } = clipboardEnv();
    const c = event("copy");
    expect(lc.handle("copy", c.e)).toBe(true);
    expect(c.store["text/plain"]).toBe(memory.held!.marker);
    expect(memory.held!.ids).toEqual(["r", "s"]);
    expect(lc.handle("paste", event("paste", { "text/plain": c.store["text/plain"] }).e)).toBe(true);
    await Promise.resolve();
    expect(sent).toEqual([[{ op: "copy", id: "r", parent: "f", index: 1 }, { op: "copy", id: "s", parent: "f", index: 2 }]]);
    await Promise.resolve();
    expect(selected).toEqual([["n1"]]);
  });

  it("pastes layers copied in another document's editor as stored nodes without ids", async () => {
    const from = clipboardEnv();
    const c = event("copy");
    expect(from.lc.handle("copy", c.e)).toBe(true);
    const into = clipboardEnv({ docId: "d2", selectedIds: [] }, from.memory);
    expect(into.lc.hasLayers()).toBe(true);
    expect(into.lc.handle("paste", event("paste", { "text/plain": c.store["text/plain"] }).e)).toBe(true);
    await Promise.resolve();
    expect(into.sent).toEqual([[
      { op: "insert", parent: "document", node: { type: "rectangle", x: 10, y: 10, width: 20, height: 20 } },
      { op: "insert", parent: "document", node: { type: "rectangle", x: 40, y: 10, width: 20, height: 20 } },
    ]]);
    expect(from.sent).toEqual([]);
  });

  it("brings the images of layers from another document into this one's assets, once per document", async () => {
    const moves: string[] = [];
    const assets: AssetMover = {
      move: async (from, url, to) => {
        moves.push(`${from} ${url} ${to}`);
        if (url.includes("broken")) throw new Error("404 Not Found");
        return `./${to}-assets/${url.slice(url.lastIndexOf("/") + 1)}`;
      },
    };
    const fill = (url: string) => ({ type: "image", url, mode: "cover" });
    const nodes = [
      { id: "a", type: "rectangle", fill: fill("./One-assets/photo.png") },
      { id: "b", type: "rectangle", fills: [fill("./One-assets/photo.png"), fill("./One-assets/broken.png")] },
    ];
    const memory: CopyMemory = { held: clip("d1", ["a", "b"], nodes) };
    const into = clipboardEnv({ docId: "d2", selectedIds: [], root: { children: [] } }, memory);
    const lc = new LayerClipboard(into.env, memory, assets);
    const paste = () => lc.handle("paste", event("paste", { "text/plain": "vantle-layers:x" }).e);

    expect(paste()).toBe(true);
    await vi.waitFor(() => expect(into.sent).toHaveLength(1));
    expect(into.sent[0]).toEqual([
      { op: "insert", parent: "document", node: { type: "rectangle", fill: fill("./d2-assets/photo.png") } },
      { op: "insert", parent: "document", node: { type: "rectangle", fills: [fill("./d2-assets/photo.png"), fill("./One-assets/broken.png")] } },
    ]);
    await vi.waitFor(() => expect(into.toasts).toEqual(["1 image could not be copied into this document."]));
    expect(moves.sort()).toEqual(["d1 ./One-assets/broken.png d2", "d1 ./One-assets/photo.png d2"]);

    // A second paste reuses the copy made for this document and only retries the one that failed.
    expect(paste()).toBe(true);
    await vi.waitFor(() => expect(into.sent).toHaveLength(2));
    expect(into.sent[1]).toEqual(into.sent[0]);
    expect(moves.filter((m) => m.includes("photo"))).toHaveLength(1);
    // Within the document the files are its own already.
    const same = clipboardEnv({ docId: "d1", selectedIds: [] }, memory);
    expect(new LayerClipboard(same.env, memory, assets).handle("paste", event("paste", { "text/plain": "vantle-layers:x" }).e)).toBe(true);
    await Promise.resolve();
    expect(same.sent).toHaveLength(1);
    expect(moves).toHaveLength(3);
  });

  it("cuts: deletes and clears the selection; while paused it deletes nothing and keeps the marker", async () => {
    const paused = clipboardEnv({ pauseText: "Paused while the agent works." });
    const c = event("cut");
    expect(paused.lc.handle("cut", c.e)).toBe(true);
    expect(paused.toasts).toEqual(["Paused while the agent works."]);
    expect(paused.sent).toEqual([]);
    expect(c.store["text/plain"]).toBe(paused.memory.held!.marker);

    const free = clipboardEnv();
    free.lc.handle("cut", event("cut").e);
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
    const { lc } = clipboardEnv({}, { held: clip("d1", ["f"]) });
    expect(lc.handle("paste", event("paste", data, files).e)).toBe(used);
  });

  it("does nothing without a loaded tree, without a selection to copy, or inside a text field", () => {
    expect(clipboardEnv({ page: null }).lc.handle("copy", event("copy").e)).toBe(false);
    expect(clipboardEnv({ selectedIds: [] }).lc.handle("copy", event("copy").e)).toBe(false);
    const input = document.createElement("input");
    document.body.appendChild(input);
    input.focus();
    expect(clipboardEnv().lc.handle("copy", event("copy").e)).toBe(false);
    input.remove();
  });
});

describe("hasLayers", () => {
  it("outside an event tells whether layers are held", () => {
    const { lc, memory } = clipboardEnv();
    expect(lc.hasLayers()).toBe(false);
    memory.held = clip("d1", ["f"]);
    expect(lc.hasLayers()).toBe(true);
  });
});
