// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { useOwnWindowButtons, WindowButtons, WindowChrome } from "./WindowChrome";
import { FakeBridge, installBridge } from "./fakeBridge";

let host: HTMLDivElement;
let root: Root;
let uninstall: () => void;

beforeEach(() => {
  (globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;
  uninstall = installBridge(new FakeBridge());
  host = document.createElement("div");
  document.body.appendChild(host);
  root = createRoot(host);
});

afterEach(async () => {
  await act(async () => root.unmount());
  host.remove();
  uninstall();
});

// A bar that shows the window buttons while it is theirs, as the editor's and Present's do.
function Bar({ name }: { name: string }) {
  const own = useOwnWindowButtons();
  return <div data-bar={name}>{own ? <WindowButtons /> : null}</div>;
}

// Which places show the window buttons: a bar's name, or "screen" for the screen-wide ones.
function holders(): string[] {
  return Array.from(host.querySelectorAll(".window-buttons")).map(
    (b) => b.closest("[data-bar]")?.getAttribute("data-bar") ?? "screen",
  );
}

describe("the window buttons", () => {
  it("are shown once, by the bar laid over the others, and come back as bars go", async () => {
    const show = (bars: string[]) =>
      act(async () =>
        root.render(
          <>
            <WindowChrome />
            {bars.map((b) => <Bar key={b} name={b} />)}
          </>,
        ),
      );
    await show([]);
    expect(holders()).toEqual(["screen"]);
    await show(["editor"]);
    expect(holders()).toEqual(["editor"]);
    // Present opens over the editor: its bar takes them, the editor's hides its own.
    await show(["editor", "present"]);
    expect(holders()).toEqual(["present"]);
    await show(["editor"]);
    expect(holders()).toEqual(["editor"]);
    await show([]);
    expect(holders()).toEqual(["screen"]);
  });
});
