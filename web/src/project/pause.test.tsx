// The editor while an agent runs: the main menu's paused entries, and writes and imports that
// show the pause text and never reach the daemon. The sessions answer is faked.
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { MemoryRouter } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setFetch } from "../daemon/request";
import { useStore } from "zustand";
import { Editor } from "../editor/Editor";
import { useAgentPause } from "../editor/editing";
import { useImports } from "./useImports";
import { MainMenu } from "./MainMenu";
import { toasts } from "../util/testToasts";

vi.mock("sonner", () => import("../util/testToasts"));

vi.mock("../daemon/agents", () => ({
  listSessions: async () => ({ sessions: [{ id: "s1", running: true, backend: "claude" }] }),
  listBackends: async () => ({ backends: [{ id: "claude", name: "Claude Code", available: true }] }),
  stopRun: async () => undefined,
}));

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const pauseText = "Claude Code is designing. Wait for it to finish, or stop it to edit.";
let root: Root;
let host: HTMLDivElement;
let requests: string[];
let editor: Editor;
let imports: ReturnType<typeof useImports>;

function Harness() {
  useAgentPause(editor.editing);
  const pause = useStore(editor.editing.store, (s) => s.pause);
  imports = useImports("0123456789ab", undefined, editor);
  return (
    <MainMenu pauseNote={pause?.note ?? null} onSave={() => undefined} onImportFigma={() => undefined}
      onExport={() => undefined} onUndo={() => editor.editing.undo()} onRedo={() => editor.editing.redo()}
      onPresent={() => undefined} />
  );
}

beforeEach(async () => {
  toasts.length = 0;
  requests = [];
  setFetch(async (url, init) => {
    requests.push(`${init?.method ?? "GET"} ${url}`);
    return new Response("{}", { status: 200 });
  });
  host = document.createElement("div");
  document.body.appendChild(host);
  root = createRoot(host);
  const qc = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  editor = new Editor({ docId: "0123456789ab", queryClient: qc, copies: { held: null } });
  await act(async () => {
    root.render(
      <QueryClientProvider client={qc}>
        <MemoryRouter><Harness /></MemoryRouter>
      </QueryClientProvider>,
    );
  });
  await act(async () => {
    await vi.waitFor(() => expect(editor.editing.pause).not.toBeNull());
  });
});

afterEach(async () => {
  await act(async () => root.unmount());
  host.remove();
  setFetch(null);
});

describe("while an agent designs", () => {
  it("disables Import from Figma, Undo and Redo in the main menu with the pause note; Present stays", async () => {
    const trigger = document.querySelector('[aria-label="Main menu"]') as HTMLElement;
    await act(async () => {
      trigger.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true }));
    });
    const items = await vi.waitFor(() => {
      const found = Array.from(document.querySelectorAll('[role="menuitem"]'));
      expect(found.length).toBeGreaterThan(0);
      return found;
    });
    const rows = items.map((el) => [
      el.querySelector(".menu-label")!.firstChild!.textContent,
      el.hasAttribute("data-disabled"),
    ]);
    expect(rows).toEqual([
      ["Back to Home", false],
      ["Save", false],
      ["Import from Figma…", true],
      ["Export project…", false],
      ["Undo", true],
      ["Redo", true],
      ["Present", false],
    ]);
    expect(items[2].textContent).toContain("Paused while Claude Code designs");
  });

  it("shows the pause text for edits, undo, and dropped or chosen files, and sends nothing", async () => {
    await act(async () => {
      expect(await editor.editing.editDocument([{ op: "delete", id: "x" }])).toBeUndefined();
      editor.editing.undo();
      await imports.importFigma(new File(["not figma"], "design.fig"));
    });
    const png = new File([new Uint8Array(8)], "photo.png", { type: "image/png" });
    const drop = { preventDefault() {}, clientX: 0, clientY: 0, dataTransfer: { files: [png], types: ["Files"] } };
    await act(async () => {
      imports.dropHandlers.onDrop(drop as never);
    });
    await vi.waitFor(() => expect(toasts).toHaveLength(4));
    expect(toasts).toEqual([pauseText, pauseText, pauseText, pauseText]);
    expect(requests).toEqual([]);
  });
});
