// @vitest-environment happy-dom
// Layer exports inside the desktop program, with a fake program: one layer through the save
// dialog, several into a folder picked first.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setFetch } from "../../daemon/request";
import { exportLayer, exportLayers } from "../../export/flows";
import { setFileSaver } from "../../export/save";
import { FakeBridge, installBridge } from "../../desktop/fakeBridge";
import { desktopSaver } from "./saver";
import { wrap } from "../../desktop/shell";

const toasts = vi.hoisted(() => [] as string[]);
vi.mock("sonner", () => {
  const kinds = ["success", "error", "warning", "loading"] as const;
  const make = (kind: string) => (m: unknown, o?: { description?: string }) => {
    toasts.push(`${kind}: ${String(m)}${o?.description ? ` (${o.description})` : ""}`);
    return 1;
  };
  const toast = Object.assign(make("info"), Object.fromEntries(kinds.map((k) => [k, make(k)])), {
    dismiss: () => toasts.push("dismiss"),
  });
  return { toast };
});

let bridge: FakeBridge;
let uninstall: () => void;
let exported: { nodes: string[]; format: string; scale: number }[];
// Answers of the export route by node id: warnings header values, or a failure.
let routes: Record<string, { warnings?: string; count?: string; fail?: string }>;
const clicked = vi.fn();

beforeEach(() => {
  toasts.length = 0;
  exported = [];
  routes = {};
  bridge = new FakeBridge();
  uninstall = installBridge(bridge);
  setFileSaver(desktopSaver(wrap(bridge)));
  vi.spyOn(HTMLAnchorElement.prototype, "click").mockImplementation(clicked);
  setFetch(async (_url, init) => {
    const body = JSON.parse(String(init?.body));
    exported.push(body);
    const r = routes[body.nodes[0]] ?? {};
    if (r.fail) return new Response(JSON.stringify({ error: r.fail }), { status: 400, headers: { "Content-Type": "application/json" } });
    const headers: Record<string, string> = { "Content-Type": "image/png" };
    if (r.warnings) headers["X-Vantle-Warnings"] = r.warnings;
    if (r.count) headers["X-Vantle-Warning-Count"] = r.count;
    return new Response(new Uint8Array([137, 80, 78, 71]), { headers });
  });
});

afterEach(() => {
  setFileSaver(null);
  uninstall();
  setFetch(null);
  vi.restoreAllMocks();
  clicked.mockReset();
});

const names = (command: string) => bridge.named(command).map((c) => decodeURIComponent(c.headers?.["x-file-name"] ?? ""));
const kinds = (command: string) => bridge.named(command).map((c) => c.headers?.["x-kind"]);
const card = { id: "a", name: "Card" };
const lower = { id: "b", name: "card" };
const png2x = [{ format: "png", scale: 2 }];

describe("several layers into a picked folder", () => {
  it("names clashing layers apart and says where they went", async () => {
    bridge.answers.pick_export_folder = () => "Brand Exports";
    bridge.answers.save_into_export_folder = () => "saved";
    await exportLayers("0123456789ab", [card, lower], png2x);
    expect(names("save_into_export_folder")).toEqual(["Card@2x.png", "card 2@2x.png"]);
    expect(kinds("save_into_export_folder")).toEqual(["png", "png"]);
    expect(exported).toEqual([
      { nodes: ["a"], format: "png", scale: 2 },
      { nodes: ["b"], format: "png", scale: 2 },
    ]);
    expect(toasts).toEqual([
      "loading: Exporting 1 of 2…",
      "loading: Exporting 1 of 2…",
      "loading: Exporting 2 of 2…",
      "success: Exported 2 files to Brand Exports",
    ]);
    expect(bridge.calls[0].name).toBe("pick_export_folder");
    expect(clicked).not.toHaveBeenCalled();
  });

  it("reports one failed file among saved ones, and every warning", async () => {
    bridge.answers.pick_export_folder = () => "out";
    bridge.answers.save_into_export_folder = () => "ok";
    routes.a = { fail: "node a not found" };
    routes.b = { warnings: encodeURIComponent(JSON.stringify(["Blur is flattened"])).replace(/%20/g, "+"), count: "3" };
    await exportLayers("0123456789ab", [card, lower, { id: "c", name: "Chip" }], png2x);
    expect(names("save_into_export_folder")).toEqual(["card 2@2x.png", "Chip@2x.png"]);
    expect(toasts.slice(-3)).toEqual([
      "success: Exported 2 files to out",
      "error: 1 of 3 files failed to export (Card@2x.png: node a not found)",
      "warning: Exported with 3 warnings (Blur is flattened)",
    ]);
  });

  it.each([
    ["nothing when no folder is picked", () => null, []],
    ["why the folder could not be picked", () => {
      throw "Could not choose a folder: the dialog closed";
    }, ["error: Export failed: Could not choose a folder: the dialog closed"]],
  ])("exports %s", async (_name, pick, want) => {
    bridge.answers.pick_export_folder = pick;
    await exportLayers("0123456789ab", [card, lower], png2x);
    expect(toasts).toEqual(want);
    expect(exported).toEqual([]);
    expect(bridge.named("save_into_export_folder")).toEqual([]);
  });
});

describe("one layer through the save dialog", () => {
  it("saves each row with its name and kind; a cancel dismisses that row's toast and goes on", async () => {
    const answers = [false, true];
    bridge.answers.save_binary_file = () => answers.shift();
    await exportLayer("0123456789ab", { id: "a", name: " Café card " }, [
      { format: "jpeg", scale: 1 },
      { format: "svg", scale: 2 },
    ]);
    expect(bridge.named("save_binary_file").map((c) => c.headers)).toEqual([
      { "x-file-name": "Caf%C3%A9%20card.jpg", "x-kind": "jpeg" },
      { "x-file-name": "Caf%C3%A9%20card.svg", "x-kind": "svg" },
    ]);
    // Each progress toast stops spinning (plain, same text) before its save dialog.
    expect(toasts).toEqual([
      "loading: Exporting Café card.jpg…",
      "info: Exporting Café card.jpg…",
      "dismiss",
      "loading: Exporting Café card.svg…",
      "info: Exporting Café card.svg…",
      "success: Exported Café card.svg",
    ]);
  });

  it("a failed save says which file", async () => {
    bridge.answers.save_binary_file = () => {
      throw "Could not save the file: read-only file system";
    };
    await exportLayer("0123456789ab", card, png2x);
    expect(toasts).toEqual([
      "loading: Exporting Card@2x.png…",
      "info: Exporting Card@2x.png…",
      "error: Export Card@2x.png failed: Could not save the file: read-only file system",
    ]);
  });
});
