// A mounted properties panel over a one-page document for section tests: the edits it sends, and
// helpers to select layers and drive its fields.
import { act } from "react";
import type { EditOp } from "../daemon/types";
import type { Rect } from "../geometry/viewport";
import type { PageInfo } from "../document/pages";
import { useCanvasView } from "../stores/canvasView";
import { useEditorMode } from "../stores/editorMode";
import { PropertiesPanel } from "./PropertiesPanel";
import { EditorProvider } from "../editor/context";
import { testEditor } from "../editor/testEditor";
import type { Pause } from "../editor/pause";
import { byLabel, key, mount, typeInto, type Mounted } from "./testDom";

export type TestNode = { id: string } & Record<string, unknown>;

export interface Harness {
  m: Mounted;
  sent: EditOp[][];
  select(...ids: string[]): void;
  enter(label: string, value: string, within?: ParentNode): void;
  choose(label: string, value: string, within?: ParentNode): void;
  button(name: string, within?: ParentNode): HTMLButtonElement;
  rerender(children: TestNode[]): void;
  unmount(): void;
}

// children: the page's top-level nodes; every node is given a 100 × 50 box at the origin.
export function mountPanel(children: TestNode[], opts: { variables?: Record<string, unknown>; pauseNote?: string } = {}): Harness {
  const sent: EditOp[][] = [];
  const box: Rect = { x: 0, y: 0, width: 100, height: 50 };
  useCanvasView.getState().reset();
  const editor = testEditor("doc1", {
    pause: opts.pauseNote ? pauseWithNote(opts.pauseNote) : null,
    edit: async (ops) => {
      sent.push(ops);
      return { ids: [], warnings: null };
    },
  });
  editor.geometry.attach({ element: null, boxOf: () => box });
  useEditorMode.getState().setMode("Design");
  const ui = (kids: TestNode[]) => {
    const page: PageInfo = { id: "p1", name: "Home", node: { id: "p1", type: "page" }, children: kids };
    const root = { id: "document", children: [{ id: "p1", type: "page", children: kids }], variables: opts.variables ?? {} };
    return (
      <EditorProvider editor={editor}>
        <PropertiesPanel page={page} root={root} projectName="Shop" />
      </EditorProvider>
    );
  };
  const m = mount(ui(children));
  const host = m.host;
  return {
    m,
    sent,
    select: (...ids) => act(() => {
      if (ids.length === 1) editor.selection.select(ids[0]);
      else editor.selection.selectMany(ids);
    }),
    enter: (label, value, within = host) => {
      const input = byLabel<HTMLInputElement>(within, label);
      typeInto(input, value);
      key(input, "Enter");
    },
    choose: (label, value, within = host) => {
      const el = byLabel<HTMLSelectElement>(within, label);
      act(() => {
        Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, "value")!.set!.call(el, value);
        el.dispatchEvent(new Event("change", { bubbles: true }));
      });
    },
    button: (name, within = host) => {
      const found = [...within.querySelectorAll("button")].find((b) => b.getAttribute("aria-label") === name || b.textContent === name);
      if (!found) throw new Error(`no button ${name}`);
      return found;
    },
    rerender: (kids) => m.render(ui(kids)),
    unmount: () => {
      m.unmount();
    },
  };
}

// A pause while an agent designs, with the note the properties panel shows.
export const pauseWithNote = (note: string): Pause => ({
  name: "Agent", designing: "Agent is designing", text: "Wait for it to finish.", note, backend: "", sessions: ["s1"],
});

// The props of the only update a list of sent edits holds.
export function onlyUpdate(sent: EditOp[][]): Record<string, unknown> {
  if (sent.length !== 1 || sent[0].length !== 1) throw new Error(`expected one edit, got ${JSON.stringify(sent)}`);
  return propsOf(sent[0]);
}

// The props of the first operation of one edit.
export const propsOf = (ops: EditOp[]): Record<string, unknown> => ops[0].props as Record<string, unknown>;
