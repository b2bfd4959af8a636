// The canvas's keys: the tool's keys first, then the canvas scope's commands, then Space.
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { testEditor } from "../editor/testEditor";
import type { Editor } from "../editor/Editor";
import { useCanvasView } from "../stores/canvasView";
import { useModifiers } from "./modifiers";
import { useCanvasKeys } from "./useCanvasKeys";
import type { ToolKey } from "./tools/tool";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root;
let host: HTMLDivElement;
let editor: Editor;
let toolKeys: ToolKey[];
let fits: number;
let space: boolean;

function Harness() {
  space = useCanvasKeys(editor, {
    toolKey: (k) => {
      toolKeys.push(k);
      return k.key.startsWith("Arrow");
    },
    fit: () => fits++,
  });
  return null;
}

beforeEach(async () => {
  editor = testEditor();
  toolKeys = [];
  fits = 0;
  useCanvasView.getState().setTool("select");
  host = document.createElement("div");
  document.body.appendChild(host);
  root = createRoot(host);
  await act(async () => root.render(<Harness />));
});

afterEach(async () => {
  await act(async () => root.unmount());
  host.remove();
});

const press = async (type: "keydown" | "keyup", key: string, init: KeyboardEventInit = {}, target: EventTarget = window) => {
  const e = new KeyboardEvent(type, { key, bubbles: true, cancelable: true, ...init });
  await act(async () => void target.dispatchEvent(e));
  return e;
};

describe("the canvas's keys", () => {
  it("hands arrows to the tool, which takes them from the page", async () => {
    const e = await press("keydown", "ArrowLeft", { shiftKey: true, ctrlKey: true });
    expect(toolKeys).toEqual([{ key: "ArrowLeft", shiftKey: true, mod: true }]);
    expect(e.defaultPrevented).toBe(true);
  });

  it("leaves keys typed into a text field alone", async () => {
    const input = document.createElement("input");
    host.appendChild(input);
    await press("keydown", "ArrowLeft", {}, input);
    await press("keydown", " ", {}, input);
    expect(toolKeys).toEqual([]);
    expect(space).toBe(false);
  });

  it("holds Space to pan and to keep a moving layer in its parent, until it is released or the window loses focus", async () => {
    const e = await press("keydown", " ");
    expect(e.defaultPrevented).toBe(true);
    expect([space, useModifiers.getState().keep]).toEqual([true, true]);
    await press("keyup", " ");
    expect([space, useModifiers.getState().keep]).toEqual([false, false]);
    await press("keydown", " ");
    await act(async () => void window.dispatchEvent(new Event("blur")));
    expect([space, useModifiers.getState().keep]).toEqual([false, false]);
  });

  it("fits the page to the view on Shift 1", async () => {
    await press("keydown", "!", { shiftKey: true, code: "Digit1" });
    expect(fits).toBe(1);
  });

  it.each([
    { tool: "rectangle" as const, selection: ["a"], after: "select", selected: ["a"] },
    { tool: "pen" as const, selection: ["a"], after: "select", selected: ["a"] },
    { tool: "select" as const, selection: ["a"], after: "select", selected: [] },
    { tool: "hand" as const, selection: ["a"], after: "hand", selected: [] },
  ])("Escape with the $tool tool: back to $after, selection $selected", async ({ tool, selection, after, selected }) => {
    useCanvasView.getState().setTool(tool);
    editor.selection.selectMany(selection);
    await press("keydown", "Escape");
    expect(useCanvasView.getState().tool).toBe(after);
    expect(editor.selection.ids).toEqual(selected);
  });
});
