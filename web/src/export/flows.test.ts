// @vitest-environment happy-dom
// The export flows against a fake daemon and a recording saver: file names, the toasts of
// progress, success, warnings and failures, cancelled saves and an abandoned folder choice.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setFetch } from "../daemon/request";
import { exportLayer, exportLayers } from "./flows";
import { setFileSaver, type FileSaver } from "./save";

interface Shown {
  kind: string;
  title: string;
  id?: unknown;
  description?: unknown;
  made?: unknown; // the id a new toast was given
}
const shown = vi.hoisted(() => [] as Shown[]);
vi.mock("sonner", () => {
  let next = 0;
  const record = (kind: string) => (title: unknown, opts?: { id?: unknown; description?: unknown }) => {
    const made = opts?.id ?? `t${++next}`;
    shown.push({ kind, title: String(title), id: opts?.id, description: opts?.description, made });
    return made;
  };
  return {
    toast: Object.assign(record("message"), {
      loading: record("loading"), success: record("success"), error: record("error"), warning: record("warning"),
      dismiss: (id: unknown) => shown.push({ kind: "dismiss", title: "", id }),
    }),
  };
});

interface Sent {
  node: string;
  format: string;
  scale: number;
}
let sent: Sent[] = [];
// Per node: an error status and message, or warnings headers.
let answers: Record<string, { status?: number; error?: string; headers?: Record<string, string> }> = {};
let saved: string[] = [];

beforeEach(() => {
  shown.length = 0;
  sent = [];
  answers = {};
  saved = [];
  setFetch(async (_url, init) => {
    const body = JSON.parse(String(init?.body)) as { nodes: string[]; format: string; scale: number };
    sent.push({ node: body.nodes[0], format: body.format, scale: body.scale });
    const a = answers[body.nodes[0]] ?? {};
    if (a.status) return new Response(JSON.stringify({ error: a.error }), { status: a.status });
    return new Response(new Uint8Array([1, 2, 3]), { status: 200, headers: a.headers });
  });
});
afterEach(() => {
  setFetch(null);
  setFileSaver(null);
});

function saver(opts: { cancel?: boolean; folder?: string | null; noFolder?: boolean; folderFails?: string } = {}): FileSaver {
  const s: FileSaver = {
    saveText: async () => true,
    saveFile: async (name) => {
      if (opts.cancel) return false;
      saved.push(name);
      return true;
    },
    startBatch: async () => {
      if (opts.folderFails) throw new Error(opts.folderFails);
      if (opts.noFolder) return null;
      return { folder: opts.folder ?? null, save: async (name) => void saved.push(name) };
    },
  };
  setFileSaver(s);
  return s;
}

const titles = () => shown.map((t) => `${t.kind}: ${t.title}`);
const oneWarning = { "X-Vantle-Warnings": "%5B%22Image+a.png+is+missing%22%5D", "X-Vantle-Warning-Count": "1" };

describe("exportLayer", () => {
  it("exports each row in turn, with a warning", async () => {
    saver();
    answers.c = { headers: oneWarning };
    await exportLayer("doc", { id: "c", name: "Card" }, [{ format: "png", scale: 2 }, { format: "jpeg", scale: 1 }]);
    expect(sent).toEqual([{ node: "c", format: "png", scale: 2 }, { node: "c", format: "jpeg", scale: 1 }]);
    expect(saved).toEqual(["Card@2x.png", "Card.jpg"]);
    expect(titles()).toEqual([
      "loading: Exporting Card@2x.png…", "message: Exporting Card@2x.png…", "success: Exported Card@2x.png",
      "warning: Exported with 1 warning",
      "loading: Exporting Card.jpg…", "message: Exporting Card.jpg…", "success: Exported Card.jpg",
      "warning: Exported with 1 warning",
    ]);
    expect(shown[3].description).toBe("Image a.png is missing");
    // The bytes stop the spinner of their progress toast, and the result replaces that toast.
    expect(shown[1].id).toBe(shown[0].made);
    expect(shown[2].id).toBe(shown[0].made);
    expect(shown[6].id).toBe(shown[4].made);
    expect(shown[4].made).not.toBe(shown[0].made);
  });

  it("reports a failure and goes on with the next row", async () => {
    saver();
    answers.x = { status: 400, error: "invalid export: x has no size to export" };
    await exportLayer("doc", { id: "x", name: "" }, [{ format: "svg", scale: 1 }]);
    expect(titles()).toEqual(["loading: Exporting Layer.svg…", "error: Export Layer.svg failed: invalid export: x has no size to export"]);
    expect(saved).toEqual([]);
  });

  it("a cancelled save only dismisses its toast", async () => {
    saver({ cancel: true });
    await exportLayer("doc", { id: "c", name: "Card" }, [{ format: "pdf", scale: 1 }]);
    expect(shown.map((t) => t.kind)).toEqual(["loading", "message", "dismiss"]);
  });

  it("asks to save only once the progress toast no longer spins", async () => {
    const s = saver();
    let spinningAtSave: boolean | null = null;
    s.saveFile = async (name) => {
      const last = shown.filter((t) => t.kind !== "dismiss").at(-1);
      spinningAtSave = last?.kind === "loading";
      saved.push(name);
      return true;
    };
    await exportLayer("doc", { id: "c", name: "Card" }, [{ format: "png", scale: 1 }]);
    expect(saved).toEqual(["Card.png"]);
    expect(spinningAtSave).toBe(false);
  });

  it("goes through the browser's downloads by default", async () => {
    const clicks: string[] = [];
    const create = vi.spyOn(URL, "createObjectURL").mockReturnValue("blob:x");
    const click = vi.spyOn(HTMLAnchorElement.prototype, "click").mockImplementation(function (this: HTMLAnchorElement) {
      clicks.push(this.download);
    });
    try {
      await exportLayer("doc", { id: "c", name: "Card" }, [{ format: "webp", scale: 0.5 }]);
      expect(clicks).toEqual(["Card@0.5x.webp"]);
      expect(titles()).toContain("success: Exported Card@0.5x.webp");
    } finally {
      create.mockRestore();
      click.mockRestore();
    }
  });
});

describe("exportLayers", () => {
  it("names clashing layers apart and sums up", async () => {
    saver();
    await exportLayers("doc", [{ id: "a", name: "Card" }, { id: "b", name: "card" }], [{ format: "png", scale: 2 }]);
    expect(saved).toEqual(["Card@2x.png", "card 2@2x.png"]);
    expect(titles()).toEqual(["loading: Exporting 1 of 2…", "loading: Exporting 1 of 2…", "loading: Exporting 2 of 2…", "success: Exported 2 files"]);
  });

  it("names the folder when there is one", async () => {
    saver({ folder: "/home/me/Exports" });
    await exportLayers("doc", [{ id: "a", name: "A" }], [{ format: "svg", scale: 1 }]);
    expect(titles().at(-1)).toBe("success: Exported 1 file to /home/me/Exports");
  });

  it("reports failures with the first as description, and the warnings", async () => {
    saver();
    answers.b = { status: 404, error: "node not found" };
    answers.a = { headers: { ...oneWarning, "X-Vantle-Warning-Count": "3" } };
    await exportLayers("doc", [{ id: "a", name: "A" }, { id: "b", name: "B" }], [{ format: "png", scale: 1 }]);
    expect(saved).toEqual(["A.png"]);
    const end = shown.slice(-3);
    expect(end.map((t) => `${t.kind}: ${t.title}`)).toEqual([
      "success: Exported 1 file", "error: 1 of 2 files failed to export", "warning: Exported with 3 warnings",
    ]);
    expect(end[1].description).toBe("B.png: node not found");
    expect(end[2].description).toBe("Image a.png is missing");
  });

  it("when every file fails, only the failure remains", async () => {
    saver();
    answers.a = { status: 503, error: "renderer unavailable" };
    await exportLayers("doc", [{ id: "a", name: "A" }], [{ format: "png", scale: 1 }]);
    expect(shown.slice(-2).map((t) => `${t.kind}: ${t.title}`)).toEqual(["dismiss: ", "error: 1 of 1 files failed to export"]);
  });

  it.each([
    ["no place chosen stops", { noFolder: true }, []],
    ["a failed choice is reported", { folderFails: "Could not open the dialog" }, ["error: Export failed: Could not open the dialog"]],
  ])("%s", async (_, opts, want) => {
    saver(opts);
    await exportLayers("doc", [{ id: "a", name: "A" }], [{ format: "png", scale: 1 }]);
    expect(sent).toEqual([]);
    expect(titles()).toEqual(want);
  });
});
