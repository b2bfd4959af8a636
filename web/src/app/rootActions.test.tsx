import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setFetch } from "../daemon/request";
import { FakeDaemon, installFake, render, settle, type Rendered } from "../settings/testing";
import { isMac, systemName, thisDevice } from "../util/environment";
import { feedbackAddress, websiteUrl } from "../desktop/links";
import { actions } from "../actions/registry";
import { RootActions } from "./rootActions";
import { act } from "react";

let opened: unknown[][];
let shown: Rendered | null = null;

beforeEach(async () => {
  opened = [];
  vi.spyOn(window, "open").mockImplementation((...args: unknown[]) => {
    opened.push(args);
    return null;
  });
  installFake(new FakeDaemon());
  shown = await render(<RootActions />);
});

afterEach(() => {
  shown?.unmount();
  shown = null;
  setFetch(null);
  vi.restoreAllMocks();
  document.body.innerHTML = "";
});

describe("root actions", () => {
  it.each([
    ["website", websiteUrl],
    ["docs", websiteUrl + "/docs"],
    ["changelog", websiteUrl + "/changelog"],
  ] as const)("%s opens %s in a new window without opener or referrer", (name, url) => {
    expect(actions.run(name)).toBe(true);
    expect(opened).toEqual([[url, "_blank", "noopener,noreferrer"]]);
  });

  it("feedback opens a mail to the maker naming the system", () => {
    actions.run("feedback");
    expect(opened).toHaveLength(1);
    const [url, target, features] = opened[0] as [string, string, string];
    expect([target, features]).toEqual(["_blank", "noopener,noreferrer"]);
    const mail = new URL(url);
    expect(mail.protocol).toBe("mailto:");
    expect(mail.pathname).toBe(feedbackAddress);
    expect(mail.searchParams.get("subject")).toBe("Vantle feedback");
    expect(mail.searchParams.get("body")).toBe(`\n\n--\nVantle (version unknown) on ${systemName()}`);
  });

  it("settings opens the settings screen on General", async () => {
    expect(document.body.textContent).not.toContain("Agents, provider keys and options");
    await act(async () => void actions.run("settings"));
    await settle();
    expect(document.body.textContent).toContain("Agents, provider keys and options, saved as you change them.");
    expect(document.querySelector('[aria-current="page"]')?.textContent).toBe("General");
    expect(opened).toEqual([]);
  });
});

describe("environment", () => {
  it.each([
    ["Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0)", true, "macOS", "this Mac"],
    ["Mozilla/5.0 (iPad; CPU OS 17_0 like Mac OS X)", true, "macOS", "this Mac"],
    ["Mozilla/5.0 (Windows NT 10.0; Win64; x64)", false, "Windows", "this computer"],
    ["Mozilla/5.0 (X11; Linux x86_64)", false, "Linux", "this computer"],
  ])("%s", (ua, mac, system, device) => {
    expect(isMac(ua)).toBe(mac);
    expect(systemName(ua)).toBe(system);
    expect(thisDevice(ua)).toBe(device);
  });
});
