// @vitest-environment happy-dom
// The project file and HTML code saved through the desktop program's save dialog: what the program
// is asked to save, and that a cancelled dialog is never reported as an export.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setFetch } from "../daemon/request";
import { exportHtml, exportProject } from "./files";
import { FakeBridge, installBridge } from "../desktop/fakeBridge";

const toasts = vi.hoisted(() => [] as string[]);
vi.mock("sonner", () => {
  const kinds = ["success", "error", "warning", "loading"] as const;
  const make = (kind: string) => (m: unknown, o?: { description?: string }) => {
    toasts.push(`${kind}: ${String(m)}${o?.description ? ` (${o.description})` : ""}`);
    return toasts.length;
  };
  const toast = Object.assign(make("info"), Object.fromEntries(kinds.map((k) => [k, make(k)])), {
    dismiss: (id?: unknown) => toasts.push(`dismiss ${String(id)}`),
  });
  return { toast };
});

const content = '{"type":"document","children":[]}';
let bridge: FakeBridge;
let uninstall: () => void;
const clicked = vi.fn();

beforeEach(() => {
  toasts.length = 0;
  bridge = new FakeBridge();
  uninstall = installBridge(bridge);
  vi.spyOn(HTMLAnchorElement.prototype, "click").mockImplementation(clicked);
  setFetch(async (url, init) => {
    const json = (v: unknown) => new Response(JSON.stringify(v), { headers: { "Content-Type": "application/json" } });
    if (url === "/api/documents/0123456789ab" && (init?.method ?? "GET") === "GET") {
      return json({ info: { id: "0123456789ab", name: "Brand kit", path: "/p/Brand kit.vnt" }, content });
    }
    if (url === "/api/documents/0123456789ab/export") return json({ html: "<div>Hi</div>", warnings: ["Blur is not exported"] });
    return new Response(JSON.stringify({ error: "not found" }), { status: 404 });
  });
});

afterEach(() => {
  uninstall();
  setFetch(null);
  vi.restoreAllMocks();
  clicked.mockReset();
});

describe("text saves inside the desktop program", () => {
  it("the project file goes to the save dialog as <name>.vnt of kind vantle", async () => {
    bridge.answers.save_text_file = () => true;
    await exportProject("0123456789ab");
    expect(bridge.named("save_text_file").map((c) => c.args)).toEqual([
      { fileName: "Brand kit.vnt", contents: content, kind: "vantle" },
    ]);
    expect(toasts).toEqual(["success: Project exported"]);
    expect(clicked).not.toHaveBeenCalled();
  });

  it("HTML code goes to the save dialog as <name>-export.html of kind html", async () => {
    bridge.answers.save_text_file = () => true;
    await exportHtml("0123456789ab", ["f1"], "Brand kit");
    expect(bridge.named("save_text_file").map((c) => c.args)).toEqual([
      { fileName: "Brand kit-export.html", contents: "<div>Hi</div>", kind: "html" },
    ]);
    expect(toasts).toEqual([
      "loading: Exporting HTML…",
      "info: Exporting HTML…", // still, while the save dialog is open
      "success: Exported HTML + CSS",
      "warning: Exported with 1 warning (Blur is not exported)",
    ]);
  });

  it.each([
    ["project", () => exportProject("0123456789ab"), [] as string[]],
    ["HTML", () => exportHtml("0123456789ab", ["f1"], "Brand kit"), ["loading: Exporting HTML…", "info: Exporting HTML…", "dismiss 1"]],
  ])("a cancelled %s save is no export", async (_what, run, want) => {
    bridge.answers.save_text_file = () => false;
    await run();
    expect(bridge.named("save_text_file")).toHaveLength(1);
    expect(toasts).toEqual(want);
    expect(clicked).not.toHaveBeenCalled();
  });

  it.each([
    ["project", () => exportProject("0123456789ab"), ["error: Could not save the file: disk full"]],
    [
      "HTML",
      () => exportHtml("0123456789ab", ["f1"], "Brand kit"),
      ["loading: Exporting HTML…", "info: Exporting HTML…", "error: Export HTML failed: Could not save the file: disk full"],
    ],
  ])("a failed %s save says why", async (_what, run, want) => {
    bridge.answers.save_text_file = () => {
      throw "Could not save the file: disk full";
    };
    await run();
    expect(toasts).toEqual(want);
  });

  it("in a browser the project file is downloaded and counts as exported", async () => {
    uninstall();
    await exportProject("0123456789ab");
    expect(clicked).toHaveBeenCalledTimes(1);
    expect(bridge.calls).toEqual([]);
    expect(toasts).toEqual(["success: Project exported"]);
  });
});
