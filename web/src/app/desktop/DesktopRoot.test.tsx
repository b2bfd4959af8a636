import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { act } from "react";
import { createMemoryRouter, RouterProvider, useParams } from "react-router";
import { setFetch } from "../../daemon/request";
import { render, settle, pageText, type Rendered } from "../../settings/testing";
import { actions } from "../../actions/registry";
import { useShortcutsDialog } from "../../project/ShortcutsDialog";
import { browserNote } from "../../commands/shortcuts";
import { Root } from "../Root";
import { daemonRequest, setUnreachableText } from "../../daemon/request";
import { daemonEndedText, useDaemonState } from "../../desktop/daemonState";
import { FakeBridge, installBridge } from "../../desktop/fakeBridge";
import { daemonUrl, reopenConnectionForTests } from "../../daemon/connection";
import { useWorkspace } from "../../stores/workspace";
import { toast, Toaster } from "sonner";
import { reloadedTitle } from "./DesktopRoot";

function Project() {
  return <div data-testid="project">{useParams().docId}</div>;
}

let bridge: FakeBridge;
let uninstall: () => void;
let shown: Rendered | null = null;
let posted: unknown[];
let router: ReturnType<typeof createMemoryRouter>;

beforeEach(() => {
  bridge = new FakeBridge();
  uninstall = installBridge(bridge);
  bridge.answers["dialog:message"] = () => null;
  posted = [];
  setFetch(async (url, init) => {
    const body = init?.body ? JSON.parse(String(init.body)) : undefined;
    const json = (status: number, v: unknown) => new Response(JSON.stringify(v), { status, headers: { "Content-Type": "application/json" } });
    if (url === "/api/documents" && init?.method === "POST") {
      posted.push(body);
      if (body.path === "/p/Missing.vnt") return json(400, { error: "open /p/Missing.vnt: no such file or directory" });
      const ids: Record<string, string> = { "/p/One.vnt": "0123456789ab", "/p/Three.vnt": "00000000000c" };
      const id = ids[body.path] ?? "ba9876543210";
      const name = body.path.slice(3, -4);
      return json(200, { id, path: body.path, name, revision: 1, dirty: false });
    }
    return json(404, { error: "not found" });
  });
});

afterEach(() => {
  shown?.unmount();
  shown = null;
  uninstall();
  setFetch(null);
  useShortcutsDialog.getState().setOpen(false);
  useDaemonState.setState({ ended: false });
  setUnreachableText(null);
  reopenConnectionForTests();
  useWorkspace.setState({ tabs: [] });
  toast.dismiss();
  document.body.innerHTML = "";
});

// Settles until cond holds: the desktop module loads lazily, as in the program.
async function until(cond: () => boolean): Promise<void> {
  for (let i = 0; i < 100 && !cond(); i++) {
    await settle();
    await act(async () => new Promise((r) => setTimeout(r, 10)));
  }
}

async function mount() {
  router = createMemoryRouter(
    [{ path: "/", element: <Root />, children: [{ index: true, element: <p>home</p> }, { path: "project/:docId", element: <Project /> }] }],
    { initialEntries: ["/"] },
  );
  shown = await render(
    <>
      <RouterProvider router={router} />
      <Toaster />
    </>,
  );
  await settle();
}

describe("inside the desktop program", () => {
  it("opens the queued documents in order, says why one failed and follows later launches", async () => {
    const queue = [["/p/One.vnt", "/p/Missing.vnt"], ["/p/Two.vnt"]];
    bridge.answers.take_opened_documents = () => queue.shift() ?? [];
    await mount();
    await until(() => bridge.named("dialog:message").length > 0);
    expect(posted).toEqual([{ path: "/p/One.vnt" }, { path: "/p/Missing.vnt" }]);
    expect(router.state.location.pathname).toBe("/project/0123456789ab");
    expect(bridge.named("dialog:message")).toEqual([
      {
        name: "dialog:message",
        args: { title: "Could not open the file", message: "open /p/Missing.vnt: no such file or directory", kind: "error" },
      },
    ]);

    await act(async () => bridge.emit("open-documents", null));
    await until(() => posted.length === 3);
    expect(posted.at(-1)).toEqual({ path: "/p/Two.vnt" });
    expect(router.state.location.pathname).toBe("/project/ba9876543210");
    expect(bridge.named("take_opened_documents")).toHaveLength(2);
  });

  it("gives every document handed over at once its own tab, in order", async () => {
    bridge.answers.take_opened_documents = () => ["/p/One.vnt", "/p/Two.vnt", "/p/Three.vnt"];
    useWorkspace.setState({ tabs: [] });
    await mount();
    await until(() => posted.length === 3 && router.state.location.pathname === "/project/00000000000c");
    expect(useWorkspace.getState().tabs).toEqual([
      { id: "0123456789ab", name: "One", path: "/p/One.vnt" },
      { id: "ba9876543210", name: "Two", path: "/p/Two.vnt" },
      { id: "00000000000c", name: "Three", path: "/p/Three.vnt" },
    ]);
  });

  it.each([
    ["after a reload that followed a failure, says so once", "its web process crashed"],
    ["on an ordinary start, says nothing", null],
  ])("%s", async (_name, reason) => {
    bridge.answers.take_opened_documents = () => [];
    bridge.answers["app:page_reloaded"] = () => reason;
    await mount();
    await until(() => bridge.named("app:page_reloaded").length > 0);
    await until(() => reason === null || pageText().includes(reloadedTitle));
    expect(pageText().includes(reloadedTitle)).toBe(reason !== null);
    if (reason) expect(pageText()).toContain(reason);
    expect(bridge.named("app:page_reloaded")).toHaveLength(1);
  });

  it("shows the window's controls on a screen without a title bar", async () => {
    bridge.answers.take_opened_documents = () => [];
    await mount();
    const chrome = document.querySelector("[role=group][aria-label=Window]");
    expect(chrome).not.toBeNull();
    const labels = Array.from(chrome!.querySelectorAll("button")).map((b) => b.getAttribute("aria-label"));
    expect(labels).toEqual(["Minimize", "Maximize", "Close window"]);
    bridge.answers["window:close"] = () => null;
    await act(async () => (chrome!.querySelector("[aria-label='Close window']") as HTMLElement).click());
    await until(() => bridge.named("window:close").length > 0);
    expect(bridge.named("window:close")).toHaveLength(1);
  });

  it.each([
    ["the daemon ends while the page runs", true],
    ["the page loads after the daemon ended", false],
  ])("%s: every screen says so and offers the restart", async (_name, runningAtFirst) => {
    bridge.answers.take_opened_documents = () => [];
    bridge.answers["app:daemon_running"] = () => runningAtFirst;
    bridge.answers.restart_app = () => null;
    await mount();
    await until(() => bridge.listening("daemon-ended") === 1);
    if (runningAtFirst) {
      expect(pageText()).not.toContain("Vantle needs to restart.");
      await act(async () => bridge.emit("daemon-ended", null));
    }
    await until(() => pageText().includes("Vantle needs to restart."));
    expect(document.querySelector("[role=alert]")?.textContent).toContain("Its background service stopped");
    // Nothing is sent to the old address any more (another program may have its port by
    // now), and the call says why, not the web view's "Load failed".
    let sent = 0;
    setFetch(() => {
      sent++;
      return Promise.reject(new TypeError("Load failed"));
    });
    await expect(daemonRequest("/api/documents")).rejects.toThrow(daemonEndedText);
    expect(sent).toBe(0);
    window.__VANTLE__ = { apiBase: "http://127.0.0.1:9373", token: "secret" };
    try {
      expect(daemonUrl("/api/documents/0123456789ab/thumbnail")).not.toContain("secret");
      expect(daemonUrl("/api/documents/0123456789ab/thumbnail")).not.toContain("127.0.0.1");
    } finally {
      delete window.__VANTLE__;
    }
    const restart = Array.from(document.querySelectorAll("button")).find((b) => b.textContent === "Restart Vantle");
    await act(async () => restart!.click());
    await until(() => bridge.named("restart_app").length > 0);
    expect(bridge.named("restart_app")).toHaveLength(1);
  });

  it("runs menu actions and leaves the menu's keys to the program, but not '?'", async () => {
    bridge.answers.take_opened_documents = () => [];
    await mount();
    await until(() => bridge.listening("menu") === 1);
    const ran: string[] = [];
    const off = actions.register("toggle_left", () => ran.push("toggle_left"));
    try {
      // The program already sent this key as a menu event; the page must not run it again.
      await act(async () => {
        window.dispatchEvent(new KeyboardEvent("keydown", { key: "1", code: "Digit1", ctrlKey: true, altKey: true }));
      });
      expect(ran).toEqual([]);
      await act(async () => bridge.emit("menu", "toggle_left"));
      expect(ran).toEqual(["toggle_left"]);
    } finally {
      off();
    }

    await act(async () => {
      window.dispatchEvent(new KeyboardEvent("keydown", { key: "?", code: "Slash", shiftKey: true }));
    });
    await settle();
    expect(pageText()).toContain("Keyboard shortcuts");
    expect(pageText()).toContain("Close the project tab");
    expect(pageText()).not.toContain(browserNote);
  });
});
