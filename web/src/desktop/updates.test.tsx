// Self-update in the page with a fake program: the notice, installing and the About page.
import { afterAll, afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act } from "react";
import { Toaster, toast } from "sonner";
import { AboutPage } from "../settings/pages";
import { button, FakeDaemon, installFake, pageText, render, settle, type Rendered } from "../settings/testing";
import { setFetch } from "../daemon/request";
import { FakeBridge, installBridge } from "./fakeBridge";
import { aboutUpdates, announceOnce, UpdateNotice, useUpdateStore, type InstallState } from "./updates";

let bridge: FakeBridge;
let uninstall: () => void;
let shown: Rendered | null = null;

beforeEach(() => {
  installFake(new FakeDaemon());
  bridge = new FakeBridge();
  uninstall = installBridge(bridge);
  useUpdateStore.setState({ install: { kind: "idle" }, announced: new Set() });
});

afterEach(() => {
  shown?.unmount();
  shown = null;
  toast.dismiss();
  uninstall();
  setFetch(null);
  vi.restoreAllMocks();
  document.body.innerHTML = "";
});

// A dismissed toast is removed by a timer of the toast library 200 ms later, which outlives the
// unmount; it must fire while this file's window still exists.
afterAll(() => new Promise<void>((r) => setTimeout(r, 300)));

// Settles until cond holds: the desktop module loads lazily, as in the program.
async function until(cond: () => boolean): Promise<void> {
  for (let i = 0; i < 100 && !cond(); i++) {
    await settle();
    await act(async () => new Promise((r) => setTimeout(r, 10)));
  }
}

const toastsWith = (text: string) =>
  Array.from(document.querySelectorAll("[data-sonner-toast]")).filter((t) => t.textContent?.includes(text));

describe("the About page's updates", () => {
  const idle: InstallState = { kind: "idle" };
  const quiet = { fetching: false, error: null, checked: false, update: undefined };
  it.each([
    ["installing wins over all", { kind: "installing", version: "0.2.0" }, { ...quiet, fetching: true, update: { version: "0.2.0" } }, "Installing 0.2.0…", "Install and restart", true],
    ["a failed install", { kind: "failed", message: "bad signature" }, { ...quiet, checked: true, update: { version: "0.2.0" } }, "Update failed: bad signature", "Install and restart", false],
    ["a check running", idle, { ...quiet, fetching: true }, "Checking…", "Check for updates", true],
    ["a failed check", idle, { ...quiet, error: new Error("status 404") }, "Could not check: status 404", "Check for updates", false],
    ["a build without updates", idle, { ...quiet, error: new Error("updates are not set up in this build") }, "Updates are not set up in this build of Vantle.", null, false],
    ["a newer version", idle, { ...quiet, checked: true, update: { version: "0.2.0" } }, "Vantle 0.2.0 is available.", "Install and restart", false],
    ["the newest already", idle, { ...quiet, checked: true, update: null }, "Vantle is up to date.", "Check for updates", false],
    ["not checked yet", idle, quiet, "Checked when Vantle opens and every few hours.", "Check for updates", false],
  ] as const)("%s", (_name, install, check, text, buttonLabel, busy) => {
    expect(aboutUpdates(install as InstallState, check)).toEqual({ text, button: buttonLabel, busy });
  });

  it("shows the check's answer and checks again on request", async () => {
    let answer: unknown = null;
    bridge.answers["updater:check"] = () => answer;
    shown = await render(<AboutPage />);
    await until(() => pageText().includes("Vantle is up to date."));
    expect(pageText()).toContain("Vantle is up to date.");

    answer = { version: "0.2.0", notes: "Faster" };
    await act(async () => button("Check for updates").click());
    await until(() => pageText().includes("Vantle 0.2.0 is available."));
    expect(bridge.named("updater:check")).toHaveLength(2);

    // The offered version installs; the fake program has no installer, so the install fails.
    await act(async () => button("Install and restart").click());
    await until(() => pageText().includes("Update failed:"));
    expect(pageText()).toContain("Update failed: Command updater:download_and_install not found");
  });

  it("says why a check failed, and never retries it", async () => {
    bridge.answers["updater:check"] = () => {
      throw "check for updates: status 404";
    };
    shown = await render(<AboutPage />);
    await until(() => pageText().includes("Could not check"));
    expect(pageText()).toContain("Could not check: check for updates: status 404");
    await act(async () => new Promise((r) => setTimeout(r, 100)));
    expect(bridge.named("updater:check")).toHaveLength(1);
  });

  it("is left out in a browser", async () => {
    uninstall();
    shown = await render(<AboutPage />);
    expect(pageText()).not.toContain("Check for updates");
    expect(pageText()).not.toContain("Updates");
  });
});

describe("the update notice", () => {
  it("announces each version once per session, whatever the checks answer", async () => {
    expect(announceOnce("0.2.0")).toBe(true);
    expect(announceOnce("0.2.0")).toBe(false);
    expect(announceOnce("0.3.0")).toBe(true);
  });

  it("offers the version at the top right, installs it and restarts", async () => {
    bridge.answers["updater:check"] = () => ({ version: "0.1.11", notes: "" });
    let finish = () => {};
    bridge.answers["updater:download_and_install"] = () => new Promise<null>((r) => (finish = () => r(null)));
    bridge.answers.restart_app = () => null;
    shown = await render(
      <>
        <Toaster />
        <UpdateNotice />
      </>,
    );
    await until(() => toastsWith("Vantle 0.1.11 is available").length > 0);
    const notice = toastsWith("Vantle 0.1.11 is available")[0];
    expect(notice.getAttribute("data-y-position")).toBe("top");
    expect(notice.getAttribute("data-x-position")).toBe("right");
    expect(notice.querySelector("[data-close-button]")).not.toBeNull();

    await act(async () => button("Install and restart", notice).click());
    await until(() => toastsWith("Installing Vantle 0.1.11…").length > 0);
    expect(useUpdateStore.getState().install).toEqual({ kind: "installing", version: "0.1.11" });
    expect(bridge.named("restart_app")).toHaveLength(0);
    finish();
    await until(() => bridge.named("restart_app").length > 0);
    expect(bridge.calls.map((c) => c.name).filter((n) => n !== "updater:check")).toEqual([
      "updater:download_and_install",
      "restart_app",
    ]);
  });

  it("a later check offering the same version shows no second notice", async () => {
    bridge.answers["updater:check"] = () => ({ version: "0.1.11" });
    shown = await render(
      <>
        <Toaster />
        <UpdateNotice />
      </>,
    );
    await until(() => toastsWith("is available").length > 0);
    shown.unmount();
    toast.dismiss();
    shown = await render(
      <>
        <Toaster />
        <UpdateNotice />
      </>,
    );
    await until(() => bridge.named("updater:check").length === 2);
    await settle();
    expect(toastsWith("is available")).toHaveLength(0);
  });

  it("an install that fails says why in the toast and on the About page", async () => {
    bridge.answers["updater:check"] = () => ({ version: "0.1.11" });
    bridge.answers["updater:download_and_install"] = () => {
      throw "download update: the signature does not match";
    };
    shown = await render(
      <>
        <Toaster />
        <UpdateNotice />
        <AboutPage />
      </>,
    );
    await until(() => toastsWith("is available").length > 0);
    await act(async () => button("Install and restart", toastsWith("is available")[0]).click());
    await until(() => toastsWith("Update failed").length > 0);
    expect(toastsWith("Update failed: download update: the signature does not match")).toHaveLength(1);
    expect(document.querySelector("[data-testid=about-updates]")?.textContent).toBe(
      "Update failed: download update: the signature does not match",
    );
    expect(bridge.named("restart_app")).toHaveLength(0);
  });

  it("a failed check shows no toast", async () => {
    bridge.answers["updater:check"] = () => {
      throw "check for updates: status 500";
    };
    shown = await render(
      <>
        <Toaster />
        <UpdateNotice />
      </>,
    );
    await until(() => bridge.named("updater:check").length > 0);
    await settle();
    expect(document.querySelectorAll("[data-sonner-toast]")).toHaveLength(0);
  });
});
