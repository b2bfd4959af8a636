// The settings screen inside the desktop program: the program's choosers, restart and links.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act } from "react";
import { setFetch } from "../daemon/request";
import { FakeBridge, installBridge } from "../desktop/fakeBridge";
import { feedbackMailto, keyPages } from "../desktop/links";
import { systemName } from "../util/environment";
import { SettingsDialog } from "./SettingsDialog";
import type { SettingsPage } from "./model";
import { button, byLabel, click, FakeDaemon, installFake, pageText, render, settle, type Rendered } from "./testing";

vi.mock("../daemon/agents", () => ({ listBackends: async () => ({ backends: [] }) }));

let fake: FakeDaemon;
let bridge: FakeBridge;
let uninstall: () => void;
let shown: Rendered | null = null;

beforeEach(() => {
  fake = new FakeDaemon();
  installFake(fake);
  bridge = new FakeBridge();
  uninstall = installBridge(bridge);
});

afterEach(() => {
  shown?.unmount();
  shown = null;
  uninstall();
  setFetch(null);
  vi.restoreAllMocks();
  document.body.innerHTML = "";
});

async function open(page: SettingsPage) {
  shown = await render(<SettingsDialog page={page} onClose={() => undefined} />);
}

// Settles until cond holds: the desktop module loads lazily.
async function until(cond: () => boolean): Promise<void> {
  for (let i = 0; i < 100 && !cond(); i++) {
    await settle();
    await act(async () => new Promise((r) => setTimeout(r, 10)));
  }
}

describe("inside the desktop program", () => {
  it.each([
    ["SKILL.md or .zip", false, "/s/brand/SKILL.md"],
    ["Folder", true, "/s/brand"],
  ] as const)("%s installs the path the program's chooser gave", async (label, folder, path) => {
    const opened = vi.spyOn(HTMLInputElement.prototype, "click");
    bridge.answers.pick_skill = () => path;
    await open("Skills");
    await click(button(label));
    await until(() => fake.requests("POST", "/api/agent/skills").length > 0);
    expect(bridge.named("pick_skill").map((c) => c.args)).toEqual([{ folder }]);
    expect(fake.requests("POST", "/api/agent/skills").map((s) => s.body)).toEqual([{ path }]);
    expect(opened).not.toHaveBeenCalled();
  });

  it("a cancelled chooser installs nothing; a failing one says why", async () => {
    bridge.answers.pick_skill = () => null;
    await open("Skills");
    await click(button("Folder"));
    await until(() => bridge.named("pick_skill").length > 0);
    await settle();
    bridge.answers.pick_skill = () => {
      throw "Could not open the folder dialog";
    };
    await click(button("Folder"));
    await until(() => pageText().includes("Could not open the folder dialog"));
    expect(pageText()).toContain("Could not open the folder dialog");
    expect(fake.requests("POST", "/api/agent/skills")).toEqual([]);
  });

  it("the restart banner says Restart and Restart now restarts the program", async () => {
    fake.restart = ["renderer", "max_undo_history"];
    bridge.answers.restart_app = () => null;
    await open("Advanced");
    expect(pageText()).toContain("Restart Vantle to apply: renderer, undo steps.");
    expect(pageText()).not.toContain("Quit and reopen");
    await click(button("Restart now"));
    await until(() => bridge.named("restart_app").length > 0);
    expect(bridge.named("restart_app")).toEqual([{ name: "restart_app", args: undefined }]);
  });

  it("links go to the program's opener, the feedback mail with the app's version", async () => {
    const windowOpen = vi.spyOn(window, "open").mockImplementation(() => null);
    bridge.answers.open_url = () => null;
    bridge.answers["app:version"] = () => "0.1.10";
    await open("Image & Vector");
    await click(button("Get a key", byLabel("OpenAI", document, "[role=group]")));
    await until(() => bridge.named("open_url").length === 1);
    shown?.unmount();
    await open("About");
    await click(button("Send feedback"));
    await until(() => bridge.named("open_url").length === 2);
    expect(bridge.named("open_url").map((c) => c.args)).toEqual([
      { url: keyPages.openai_api_key },
      { url: feedbackMailto("0.1.10", systemName()) },
    ]);
    expect(windowOpen).not.toHaveBeenCalled();
  });
});
