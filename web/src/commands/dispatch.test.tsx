import { afterEach, describe, expect, it } from "vitest";
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { useCommentsUi } from "../stores/commentsUi";
import { useCommandKeys } from "./dispatch";
import type { Scopes } from "./scopes";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root | null = null;
const cleanups: (() => void)[] = [];
afterEach(() => {
  act(() => root?.unmount());
  root = null;
  for (const c of cleanups.splice(0)) c();
  document.body.innerHTML = "";
});

function Keys<S extends keyof Scopes>({ scope, ctx, first }: { scope: S; ctx: Scopes[S]; first?: boolean }) {
  useCommandKeys(scope, ctx, first);
  return null;
}

function mount(el: React.ReactElement) {
  const host = document.createElement("div");
  document.body.append(host);
  root = createRoot(host);
  act(() => root!.render(el));
}

// Keys that reach a listener of the window's bubbling phase, as the canvas's.
function later(): string[] {
  const seen: string[] = [];
  const l = (e: KeyboardEvent) => void seen.push(e.key);
  window.addEventListener("keydown", l);
  cleanups.push(() => window.removeEventListener("keydown", l));
  return seen;
}

function send(init: KeyboardEventInit, target: EventTarget = document.body): KeyboardEvent {
  const e = new KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...init });
  act(() => void target.dispatchEvent(e));
  return e;
}

describe("the tools' keys", () => {
  const tools = (over: Partial<Scopes["tools"]>, done: string[]): Scopes["tools"] => ({
    drawing: () => false, editingPoints: () => false,
    finishPen: () => void done.push("finishPen"), penBackspace: () => void done.push("penBackspace"),
    leavePath: () => void done.push("leavePath"), deleteAnchor: () => void done.push("deleteAnchor"),
    editSelected: () => false, ...over,
  });

  it("take Enter on a lone text before anything else, and pass it on otherwise", () => {
    let editable = true;
    const done: string[] = [];
    mount(<Keys scope="tools" ctx={tools({ editSelected: () => editable }, done)} first />);
    const seen = later();
    expect(send({ key: "Enter", code: "Enter" }).defaultPrevented).toBe(true);
    expect(seen).toEqual([]);
    editable = false;
    expect(send({ key: "Enter", code: "Enter" }).defaultPrevented).toBe(false);
    expect(seen).toEqual(["Enter"]);
  });

  const held = { shiftKey: true, metaKey: true };
  it.each([
    ["while a pen path is drawn", { drawing: () => true }, {}, ["Escape", "Delete"], ["finishPen", "penBackspace"]],
    ["while points are edited", { editingPoints: () => true }, {}, ["Enter", "Backspace"], ["leavePath", "deleteAnchor"]],
    ["with modifiers held", { drawing: () => true }, held, ["Enter"], ["finishPen"]],
  ])("take their keys %s", (_, over, mods, keys, want) => {
    const done: string[] = [];
    mount(<Keys scope="tools" ctx={tools(over, done)} first />);
    const seen = later();
    for (const key of keys) send({ key, ...mods });
    expect(done).toEqual(want);
    expect(seen).toEqual([]);
  });

  it("leave keys typed into a field", () => {
    const done: string[] = [];
    mount(<Keys scope="tools" ctx={tools({ drawing: () => true }, done)} first />);
    const field = document.createElement("input");
    document.body.append(field);
    send({ key: "Escape" }, field);
    expect(done).toEqual([]);
  });
});

describe("the comments' keys", () => {
  afterEach(() => useCommentsUi.setState({ commenting: false, hidden: false }));

  it.each([
    ["C switches comment mode", { key: "c", code: "KeyC" }, { commenting: true, hidden: false }],
    ["Shift+C hides the comments", { key: "C", code: "KeyC", shiftKey: true }, { commenting: false, hidden: true }],
    ["Ctrl+C is the clipboard's", { key: "c", code: "KeyC", ctrlKey: true }, { commenting: false, hidden: false }],
  ])("%s", (_, init, want) => {
    mount(<Keys scope="comments" ctx={{}} />);
    send(init);
    const { commenting, hidden } = useCommentsUi.getState();
    expect({ commenting, hidden }).toEqual(want);
  });
});
