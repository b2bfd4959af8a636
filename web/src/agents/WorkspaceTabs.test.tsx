import { afterEach, describe, expect, it } from "vitest";
import { act } from "react";
import { render, type Rendered } from "../settings/testing";
import { WorkspaceTabs } from "./WorkspaceTabs";

let shown: Rendered | null = null;
afterEach(() => {
  shown?.unmount();
  shown = null;
});

describe("workspace panels tab list", () => {
  it.each([
    ["Agents", "ArrowRight", "Layers"],
    ["Layers", "ArrowRight", "Agents"],
    ["Agents", "ArrowLeft", "Layers"],
    ["Layers", "ArrowUp", "Agents"],
  ] as const)("moves from %s with %s to %s", async (from, key, to) => {
    const picked: string[] = [];
    shown = await render(<WorkspaceTabs tabs={["Agents", "Layers"] as const} current={from} onPick={(t) => picked.push(t)} />);
    const list = document.querySelector('[role="tablist"][aria-label="Workspace panels"]')!;
    await act(async () => void list.querySelector<HTMLElement>('[aria-selected="true"]')!.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true })));
    expect(picked).toEqual([to]);
  });
});
