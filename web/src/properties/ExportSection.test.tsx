// Export rows in the mounted properties panel: kept per layer and under ":multi", added by the rule of
// the next row, vector rows without a scale, and the buttons that start the exports.
import { act } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setFetch } from "../daemon/request";
import { setFileSaver } from "../export/save";
import { useExportSettings } from "../stores/exportSettings";
import { mountPanel, type Harness } from "./testPanel";
import { byLabel } from "./testDom";
import { toasts } from "../util/testToasts";

vi.mock("sonner", () => import("../util/testToasts"));

let h: Harness | null = null;
let saved: string[] = [];
let sent: unknown[] = [];

beforeEach(() => {
  toasts.length = 0;
  saved = [];
  sent = [];
  act(() => useExportSettings.setState({ byLayer: {} }));
  setFetch(async (url, init) => {
    sent.push({ url, body: JSON.parse(String(init?.body)) });
    const body = JSON.parse(String(init?.body)) as { format: string };
    if (body.format.startsWith("html")) return new Response(JSON.stringify({ html: "<div></div>", warnings: null }));
    return new Response(new Uint8Array([1]));
  });
  setFileSaver({
    saveText: async () => true,
    saveFile: async (name) => {
      saved.push(name);
      return true;
    },
    startBatch: async () => ({ folder: null, save: async (name) => void saved.push(name) }),
  });
  h = mountPanel([
    { id: "a", type: "frame", name: "Card", width: 10, height: 10 },
    { id: "b", type: "frame", name: "card", width: 10, height: 10 },
  ]);
});
afterEach(() => {
  h?.unmount();
  h = null;
  setFetch(null);
  setFileSaver(null);
});

const section = () => byLabel<HTMLElement>(h!.m.host, "Export");
const rows = (key: string) => useExportSettings.getState().byLayer[key];
const settle = () => act(async () => { for (let i = 0; i < 5; i++) await new Promise((r) => setTimeout(r, 0)); });

describe("export rows", () => {
  it("adds rows by the next-row rule, per layer", () => {
    h!.select("a");
    act(() => h!.button("Add export", section()).click());
    act(() => h!.button("Add export", section()).click());
    expect(rows("a")).toEqual([{ format: "png", scale: 1 }, { format: "png", scale: 2 }]);
    h!.choose("Export 2 format", "svg", section());
    expect(section().textContent).toContain("Any size");
    expect(section().querySelector('[aria-label="Export 2 scale"]')).toBeNull();
    act(() => h!.button("Add export", section()).click());
    expect(rows("a")).toEqual([{ format: "png", scale: 1 }, { format: "svg", scale: 2 }, { format: "png", scale: 1 }]);
    h!.choose("Export 3 scale", "0.5", section());
    act(() => h!.button("Remove export 1", section()).click());
    expect(rows("a")).toEqual([{ format: "svg", scale: 2 }, { format: "png", scale: 0.5 }]);
    h!.select("b");
    expect(rows("b")).toBeUndefined();
    expect(section().querySelectorAll(".insp-export-row")).toHaveLength(0);
  });

  it("exports one layer's rows", async () => {
    act(() => useExportSettings.getState().setFor("a", [{ format: "png", scale: 2 }, { format: "jpeg", scale: 1 }]));
    h!.select("a");
    act(() => h!.button("Export 2 files", section()).click());
    await settle();
    expect(saved).toEqual(["Card@2x.png", "Card.jpg"]);
  });

  it("a multi-selection keeps its rows under :multi and exports every layer", async () => {
    h!.select("a", "b");
    act(() => h!.button("Add export", section()).click());
    h!.choose("Export 1 scale", "2", section());
    expect(rows(":multi")).toEqual([{ format: "png", scale: 2 }]);
    act(() => h!.button("Export 2 layers", section()).click());
    await settle();
    expect(saved).toEqual(["Card@2x.png", "card 2@2x.png"]);
    expect(toasts).toContain("Exported 2 files");
  });

  it.each(["html-tailwind", "html-css"])("Export HTML downloads the selection's %s code", async (format) => {
    const clicks: string[] = [];
    const create = vi.spyOn(URL, "createObjectURL").mockReturnValue("blob:x");
    const click = vi.spyOn(HTMLAnchorElement.prototype, "click").mockImplementation(function (this: HTMLAnchorElement) {
      clicks.push(this.download);
    });
    try {
      h!.select("a");
      if (format !== "html-tailwind") h!.choose("HTML format", format, section());
      act(() => h!.button("Export HTML", section()).click());
      await settle();
      expect(sent).toEqual([{ url: "/api/documents/doc1/export", body: { nodes: ["a"], format } }]);
      expect(clicks).toEqual(["Shop-export.html"]);
      expect(toasts).toContain(format === "html-css" ? "Exported HTML + CSS" : "Exported HTML + Tailwind");
    } finally {
      create.mockRestore();
      click.mockRestore();
    }
  });

  it("Copy HTML writes the code of every selected layer to the clipboard", async () => {
    const written: string[] = [];
    Object.defineProperty(navigator, "clipboard", { value: { writeText: async (t: string) => void written.push(t) }, configurable: true });
    h!.select("a", "b");
    act(() => h!.button("Copy HTML", section()).click());
    await settle();
    expect(sent).toEqual([{ url: "/api/documents/doc1/export", body: { nodes: ["a", "b"], format: "html-tailwind" } }]);
    expect(written).toEqual(["<div></div>"]);
    expect(toasts).toContain("Copied HTML + Tailwind");
  });
});
