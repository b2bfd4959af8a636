// Without the program's channel the page never fetches the desktop module.
import { afterEach, describe, expect, it, vi } from "vitest";
import { createMemoryRouter, RouterProvider } from "react-router";
import { setFetch } from "../daemon/request";
import { render, settle } from "../settings/testing";
import { actions } from "../actions/registry";
import { Root } from "../app/Root";
import { confirm, useDialogQueue } from "../stores/dialogQueue";
import { inDesktop, loadDesktop } from "./bridge";
import { useEditorMenus } from "./hooks";

const loaded = vi.hoisted(() => ({ modules: [] as string[] }));
vi.mock("./shell", async (original) => {
  loaded.modules.push("shell");
  return original();
});
vi.mock("../app/desktop/DesktopRoot", async (original) => {
  loaded.modules.push("DesktopRoot");
  return original();
});

afterEach(() => {
  setFetch(null);
  vi.restoreAllMocks();
  useDialogQueue.setState({ queue: [] });
  document.body.innerHTML = "";
});

function Editor() {
  useEditorMenus();
  return null;
}

describe("in a browser", () => {
  it("loads nothing of the desktop module", async () => {
    setFetch(async () => new Response("{}", { status: 404 }));
    const opened = vi.spyOn(window, "open").mockImplementation(() => null);
    expect(inDesktop()).toBe(false);
    const router = createMemoryRouter([{ path: "/", element: <Root />, children: [{ index: true, element: <Editor /> }] }]);
    const shown = await render(<RouterProvider router={router} />);
    actions.run("feedback");
    actions.run("docs");
    const asked = confirm({ title: "Delete page" });
    await settle();
    expect(await loadDesktop()).toBeNull();
    expect(opened).toHaveBeenCalledTimes(2);
    expect(useDialogQueue.getState().queue).toHaveLength(1);
    useDialogQueue.getState().answer(useDialogQueue.getState().queue[0].id, false);
    await expect(asked).resolves.toBe(false);
    shown.unmount();
    expect(loaded.modules).toEqual([]);
  });

  it("a page object without the desktop flag is not the program", () => {
    (window as { __VANTLE_DESKTOP__?: unknown }).__VANTLE_DESKTOP__ = { desktop: "yes", invoke: () => {} };
    try {
      expect(inDesktop()).toBe(false);
    } finally {
      delete (window as { __VANTLE_DESKTOP__?: unknown }).__VANTLE_DESKTOP__;
    }
  });
});
