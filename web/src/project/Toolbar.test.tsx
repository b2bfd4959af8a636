// The toolbar's tooltips, and that the key each one names is the key the command table binds to
// that button's tool.
import { afterEach, describe, expect, it } from "vitest";
import { dispatchKey, type KeyPress } from "../commands/dispatch";
import { mount, type Mounted } from "../properties/testDom";
import { useCanvasView } from "../stores/canvasView";
import { useCommentsUi } from "../stores/commentsUi";
import { Toolbar, toolButtons } from "./Toolbar";

let shown: Mounted | null = null;
afterEach(() => {
  shown?.unmount();
  shown = null;
  useCanvasView.getState().reset();
  useCommentsUi.getState().reset();
});

function titles(): Map<string, string> {
  shown?.unmount();
  shown = mount(<Toolbar onOpenAgents={() => {}} />);
  return new Map([...shown.host.querySelectorAll("button")].map((b) => [b.getAttribute("aria-label")!, b.title]));
}

// A press of the letter's key, as typed outside any field.
function press(letter: string): KeyPress {
  return {
    key: letter.toLowerCase(), code: `Key${letter}`, metaKey: false, ctrlKey: false, altKey: false, shiftKey: false,
    target: document.body, defaultPrevented: false, preventDefault: () => {},
  };
}

const letterOf = (title: string) => /\((\w)\)$/.exec(title)?.[1] ?? "";

describe("the toolbar's tooltips", () => {
  it("read as they always have", () => {
    expect([...titles().values()]).toEqual([
      "Select tool (V)", "Frame (F)", "Rectangle (R)", "Ellipse (O)", "Line (L)", "Pen (P)", "Text (T)", "Hand tool (H)", "Comment tool (C)",
      "Open AI panel",
    ]);
  });

  it.each(toolButtons)("$label's letter chooses the $tool tool", ({ tool, label }) => {
    const letter = letterOf(titles().get(label)!);
    // From another tool, so that the key has something to change.
    useCanvasView.getState().setTool(tool === "hand" ? "select" : "hand");
    expect(dispatchKey("project", press(letter), { docId: "d", selectedIds: [] }, false)?.id).toMatch(/^tool\./);
    expect(useCanvasView.getState().tool).toBe(tool);
  });

  it("the comment tool's letter turns comment mode on", () => {
    const letter = letterOf(titles().get("Comment tool")!);
    expect(dispatchKey("comments", press(letter), {}, false)?.id).toBe("comment_tool");
    expect(useCommentsUi.getState().commenting).toBe(true);
  });
});
