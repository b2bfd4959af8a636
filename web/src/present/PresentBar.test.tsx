import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { PresentBar, type PresentBarProps } from "./PresentBar";

let host: HTMLDivElement;
let root: Root;

beforeEach(() => {
  (globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;
  host = document.createElement("div");
  document.body.appendChild(host);
  root = createRoot(host);
});

afterEach(async () => {
  await act(async () => root.unmount());
  host.remove();
});

const props = (over: Partial<PresentBarProps> = {}): PresentBarProps => ({
  title: "Shop", flows: [], position: { index: 0, name: "Home", count: 3 }, canGoBack: false,
  fullscreen: { on: false, available: true }, device: "auto", options: { background: "dark", hints: false },
  onOptions: () => undefined, hidden: false, menuContainer: null, onFlow: () => undefined, onBack: () => undefined,
  onRestart: () => undefined, onFullscreen: () => undefined, onExit: () => undefined, ...over,
});

async function openOptions(p: PresentBarProps) {
  await act(async () => root.render(<PresentBar {...p} />));
  const trigger = host.querySelector('[aria-label="View options"]') as HTMLElement;
  await act(async () => {
    trigger.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true }));
  });
  return vi.waitFor(() => {
    const items = Array.from(document.querySelectorAll('[role="menuitemcheckbox"]'));
    expect(items.length).toBe(5);
    return items.map((el) => ({
      label: el.querySelector(".menu-label")!.firstChild!.textContent,
      checked: el.getAttribute("aria-checked") === "true",
      disabled: el.hasAttribute("data-disabled"),
      el: el as HTMLElement,
    }));
  });
}

describe("the player's bar", () => {
  it("disables both device options while editing is paused, with the pause note", async () => {
    const items = await openOptions(props({ pauseNote: "Paused while Codex designs" }));
    expect(items.map(({ label, checked, disabled }) => [label, checked, disabled])).toEqual([
      ["Device frame", true, true],
      ["No device frame", false, true],
      ["Dark background", true, false],
      ["Light background", false, false],
      ["Show hotspot hints", false, false],
    ]);
    expect(items[1].el.textContent).toContain("Paused while Codex designs");
  });

  it("writes the device option when editing is allowed", async () => {
    const onDevice = vi.fn();
    const items = await openOptions(props({ onDevice }));
    expect(items[1].disabled).toBe(false);
    await act(async () => items[1].el.click());
    expect(onDevice).toHaveBeenCalledWith("none");
  });

  it("shows the flows with a prompt when the screen starts none, Back disabled without history", async () => {
    const flows = [{ index: 1, label: "Checkout · Cart" }, { index: 2, label: "Signup · Welcome" }];
    await act(async () => root.render(<PresentBar {...props({ flows })} />));
    const select = host.querySelector('select[aria-label="Flow"]') as HTMLSelectElement;
    expect(Array.from(select.options).map((o) => o.textContent)).toEqual(["Choose a flow", "Checkout · Cart", "Signup · Welcome"]);
    expect(host.querySelector('[data-testid="present-position"]')!.textContent).toBe("Home · 1 / 3");
    const back = host.querySelector('button[aria-label="Back"]') as HTMLButtonElement;
    expect(back.disabled).toBe(true);
    expect(back.title).toBe("Back (Backspace)");
    // On a flow's screen the select shows that flow; a single flow shows no select.
    await act(async () => root.render(<PresentBar {...props({ flows, position: { index: 2, name: "Welcome", count: 3 } })} />));
    expect((host.querySelector('select[aria-label="Flow"]') as HTMLSelectElement).value).toBe("2");
    await act(async () => root.render(<PresentBar {...props({ flows: flows.slice(0, 1) })} />));
    expect(host.querySelector('select[aria-label="Flow"]')).toBeNull();
  });
});
