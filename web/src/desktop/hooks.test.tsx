import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act } from "react";
import { render, settle, type Rendered } from "../settings/testing";
import { alert, confirm, useDialogQueue } from "../stores/dialogQueue";
import { FakeBridge, flush, installBridge } from "./fakeBridge";
import { setWindowFullscreen, useEditorMenus, useWindowFullscreen, windowAction } from "./hooks";

let bridge: FakeBridge;
let uninstall: () => void;
let shown: Rendered | null = null;

beforeEach(() => {
  bridge = new FakeBridge();
  uninstall = installBridge(bridge);
});

afterEach(() => {
  shown?.unmount();
  shown = null;
  uninstall();
  vi.restoreAllMocks();
  useDialogQueue.setState({ queue: [] });
  document.body.innerHTML = "";
});

function Editor() {
  useEditorMenus();
  return null;
}

function Fullscreen() {
  return <p data-testid="fs">{String(useWindowFullscreen())}</p>;
}

describe("editor menus", () => {
  it("are enabled while the view is mounted and disabled after", async () => {
    bridge.answers.set_editor_menus = () => null;
    shown = await render(<Editor />);
    await settle();
    // The wrapper is imported on first use, which can take a while on a busy machine.
    await vi.waitFor(() => expect(bridge.named("set_editor_menus").map((c) => c.args)).toEqual([{ enabled: true }]));
    shown.unmount();
    shown = null;
    await flush();
    await vi.waitFor(() =>
      expect(bridge.named("set_editor_menus").map((c) => c.args)).toEqual([{ enabled: true }, { enabled: false }]),
    );
  });

  it("ignore the program's failures", async () => {
    bridge.answers.set_editor_menus = () => {
      throw "menu item gone";
    };
    const unhandled = vi.fn();
    process.on("unhandledRejection", unhandled);
    try {
      shown = await render(<Editor />);
      shown.unmount();
      shown = null;
      await flush();
    } finally {
      process.off("unhandledRejection", unhandled);
    }
    expect(bridge.named("set_editor_menus")).toHaveLength(2);
    expect(unhandled).not.toHaveBeenCalled();
  });
});

describe("the window", () => {
  it("reads fullscreen at start and on every resize; a failed read is logged", async () => {
    let on = false;
    bridge.answers["window:is_fullscreen"] = () => on;
    shown = await render(<Fullscreen />);
    await settle();
    const text = () => document.querySelector('[data-testid="fs"]')?.textContent;
    expect(text()).toBe("false");
    on = true;
    await act(async () => window.dispatchEvent(new Event("resize")));
    await settle();
    expect(text()).toBe("true");
    expect(bridge.named("window:is_fullscreen")).toHaveLength(2);

    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    bridge.answers["window:is_fullscreen"] = () => {
      throw "the window is not open";
    };
    await act(async () => window.dispatchEvent(new Event("resize")));
    await settle();
    expect(logged).toHaveBeenCalledWith("Could not read fullscreen state", new Error("the window is not open"));
    expect(text()).toBe("true");
  });

  it("sets fullscreen for Present", async () => {
    bridge.answers["window:set_fullscreen"] = () => null;
    expect(await setWindowFullscreen(true)).toBe(true);
    expect(bridge.calls).toEqual([{ name: "window:set_fullscreen", args: { fullscreen: true } }]);
  });

  it.each([
    ["minimize", "window:minimize"],
    ["toggleMaximize", "window:toggle_maximize"],
    ["close", "window:close"],
  ] as const)("%s calls %s and reports a failure", async (act, name) => {
    const reports: string[] = [];
    bridge.answers[name] = () => null;
    await windowAction(act, (t) => reports.push(t));
    expect(reports).toEqual([]);
    bridge.answers[name] = () => {
      throw "the window is not open";
    };
    await windowAction(act, (t) => reports.push(t));
    expect(reports).toEqual(["Window action failed: the window is not open"]);
    expect(bridge.named(name)).toHaveLength(2);
  });
});

describe("confirm and alert", () => {
  it("confirm answers what the native question answered, with its title, kind and labels", async () => {
    for (const answer of [true, false]) {
      bridge.answers["dialog:ask"] = () => answer;
      await expect(confirm({ title: "Delete “A”?", message: "It moves to the Trash.", confirmLabel: "Delete", destructive: true })).resolves.toBe(answer);
    }
    expect(bridge.named("dialog:ask")[0].args).toEqual({
      title: "Delete “A”?",
      message: "It moves to the Trash.",
      kind: "warning",
      okLabel: "Delete",
      cancelLabel: "Cancel",
    });
    expect(useDialogQueue.getState().queue).toEqual([]);
  });

  it("alert shows the native message", async () => {
    bridge.answers["dialog:message"] = () => null;
    await alert({ title: "Could not open the file", message: "gone", kind: "error" });
    expect(bridge.calls).toEqual([{ name: "dialog:message", args: { title: "Could not open the file", message: "gone", kind: "error" } }]);
  });

  it("the in-page dialog asks when the native one cannot be shown", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    bridge.answers["dialog:ask"] = () => {
      throw "no display";
    };
    const answered = confirm({ title: "Delete page" });
    await flush();
    const queued = useDialogQueue.getState().queue;
    expect(queued.map((r) => r.title)).toEqual(["Delete page"]);
    useDialogQueue.getState().answer(queued[0].id, true);
    await expect(answered).resolves.toBe(true);
  });
});
