// The properties panel against a small page: what each section writes, read-only while paused, the page
// section and Inspect rows. Boxes come from a fake canvas geometry.
import { act } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { EditOp } from "../daemon/types";
import type { Rect } from "../geometry/viewport";
import { useCanvasView } from "../stores/canvasView";
import { useEditorMode } from "../stores/editorMode";
import type { PageInfo } from "../document/pages";
import { PropertiesPanel } from "./PropertiesPanel";
import { EditorProvider } from "../editor/context";
import { testEditor } from "../editor/testEditor";
import { blur, byLabel, click, key, mount, typeInto, type Mounted } from "./testDom";
import { pauseWithNote } from "./testPanel";
import { toasts } from "../util/testToasts";

vi.mock("sonner", () => import("../util/testToasts"));

const tree = () => [
  {
    id: "f", type: "frame", name: "Card", layout: "none", x: 0, y: 0, width: 100, height: 50,
    children: [
      { id: "r", type: "rectangle", x: 10, y: 10, width: 20, height: 20, constraints: { horizontal: "right" } },
      { id: "t", type: "text", content: "Hi", textStyle: "Heading", x: 40, y: 10 },
    ],
  },
  {
    id: "row", type: "frame", name: "Row", layout: "horizontal", x: 200, y: 0, width: 100, height: 40,
    children: [{ id: "a", type: "rectangle", width: 20, height: 20 }, { id: "b", type: "rectangle", width: 20, height: 20 }],
  },
  { id: "lone", type: "text", content: "Hello", fontSize: 18 },
];

const boxes: Record<string, Rect> = {
  f: { x: 0, y: 0, width: 100, height: 50 },
  r: { x: 10, y: 10, width: 20, height: 20 },
  t: { x: 40, y: 10, width: 30, height: 14 },
  row: { x: 200, y: 0, width: 100, height: 40 },
  a: { x: 200, y: 0, width: 20, height: 20 },
  b: { x: 220, y: 0, width: 20, height: 20 },
  lone: { x: 0, y: 100, width: 50.4, height: 16.2 },
};

const textStyles = { Heading: { fontFamily: "Inter", fontSize: 24 }, "Text style": { fontSize: 12 } };

let m: Mounted | null = null;
let editor = testEditor();
let sent: EditOp[][] = [];
const editDocument = async (ops: EditOp[]) => {
  sent.push(ops);
  return { ids: [], warnings: null };
};

function render(opts: { pauseNote?: string | null; background?: string } = {}) {
  const children = tree();
  const page: PageInfo = { id: "p1", name: "Home", node: { id: "p1", type: "page" }, children, background: opts.background };
  const root = { id: "document", children: [{ id: "p1", type: "page", children }], textStyles, variables: {} };
  if (opts.pauseNote) editor.editing.setAgents(pauseWithNote(opts.pauseNote), []);
  const ui = (
    <EditorProvider editor={editor}>
      <PropertiesPanel page={page} root={root} />
    </EditorProvider>
  );
  if (m) m.render(ui);
  else m = mount(ui);
}

const select = (...ids: string[]) => act(() => {
  if (ids.length === 0) editor.selection.select(null);
  else if (ids.length === 1) editor.selection.select(ids[0]);
  else editor.selection.selectMany(ids);
});

const enter = (label: string, value: string) => {
  const input = byLabel<HTMLInputElement>(m!.host, label);
  typeInto(input, value);
  key(input, "Enter");
};

const choose = (label: string, value: string) => {
  const el = byLabel<HTMLSelectElement>(m!.host, label);
  act(() => {
    Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, "value")!.set!.call(el, value);
    el.dispatchEvent(new Event("change", { bubbles: true }));
  });
};

const flush = () => act(async () => { await Promise.resolve(); });

beforeEach(() => {
  sent = [];
  toasts.length = 0;
  useCanvasView.getState().reset();
  editor = testEditor(undefined, { edit: editDocument });
  editor.geometry.attach({ element: null, boxOf: (id) => boxes[id] });
  useEditorMode.getState().setMode("Design");
});
afterEach(() => {
  m?.unmount();
  m = null;
});

describe("one node", () => {
  it("W 200 on an auto-width text writes the width and fixed-width", () => {
    render();
    select("lone");
    enter("W", "200");
    expect(sent).toEqual([[{ op: "update", id: "lone", props: { width: 200, textGrowth: "fixed-width" } }]]);
  });

  it("Fixed height on an auto text writes height, fixed-width-height and the rounded width", () => {
    render();
    select("lone");
    choose("Height sizing", "Fixed");
    expect(sent).toEqual([[{ op: "update", id: "lone", props: { height: 16, textGrowth: "fixed-width-height", width: 50 } }]]);
  });

  it("a frame's width commit carries its children's constraint follow-ups", () => {
    render();
    select("f");
    enter("W", "150");
    expect(sent).toEqual([[
      { op: "update", id: "f", props: { width: 150 } },
      { op: "update", id: "r", props: { x: 60, y: 10, width: 20, height: 20 } },
    ]]);
  });

  it("Fill and Hug for a child in auto layout", () => {
    render();
    select("a");
    choose("Width sizing", "Fill");
    choose("Height sizing", "Fixed");
    expect(sent).toEqual([
      [{ op: "update", id: "a", props: { width: "fill_container" } }],
      [{ op: "update", id: "a", props: { height: 20 } }],
    ]);
    expect([...byLabel<HTMLSelectElement>(m!.host, "Width sizing").options].map((o) => o.textContent)).toEqual(["Fixed width", "Fill width"]);
  });

  it("padding 8 16 writes a pair and 8 16 4 is refused with its text", () => {
    render();
    select("row");
    enter("Padding", "8 16 4");
    expect(sent).toEqual([]);
    expect(toasts).toContain("Padding takes 1, 2 or 4 numbers.");
    enter("Padding", "8 16");
    expect(sent).toEqual([[{ op: "update", id: "row", props: { padding: [8, 16] } }]]);
  });

  it("constraints without defaults, null when both are default, pins with Shift", () => {
    render();
    select("r");
    choose("Horizontal constraint", "left");
    click(byLabel(m!.host, "Pin bottom"), { shiftKey: true });
    expect(sent).toEqual([
      [{ op: "update", id: "r", props: { constraints: null } }],
      [{ op: "update", id: "r", props: { constraints: { horizontal: "right", vertical: "top_bottom" } } }],
    ]);
  });

  it("corner radius of one or four numbers", () => {
    render();
    select("r");
    enter("Corner radius", "1 2 3 4");
    enter("Corner radius", "1 2");
    expect(sent).toEqual([[{ op: "update", id: "r", props: { cornerRadius: [1, 2, 3, 4] } }]]);
    expect(toasts).toContain("Corner radius takes 1 or 4 numbers.");
  });

  it("a font change of a styled text detaches it with its message", async () => {
    render();
    select("t");
    expect(byLabel(m!.host, "Font size").value).toBe("24");
    enter("Font size", "30");
    await flush();
    expect(sent).toEqual([[{ op: "update", id: "t", props: { textStyle: null, fontFamily: "Inter", fontSize: 30 } }]]);
    expect(toasts).toContain("Detached from “Heading”");
  });

  it("choosing a text style and No style", () => {
    render();
    select("lone");
    choose("Text style", "Heading");
    select("t");
    expect([...byLabel<HTMLSelectElement>(m!.host, "Text style").options].map((o) => o.textContent)).toEqual(["No style", "Heading", "Text style"]);
    choose("Text style", "");
    expect(sent).toEqual([
      [{ op: "update", id: "lone", props: { textStyle: "Heading", fontFamily: null, fontSize: null } }],
      [{ op: "update", id: "t", props: { textStyle: null, fontFamily: "Inter", fontSize: 24 } }],
    ]);
  });

  it("Create text style names the next free style and says so", async () => {
    render();
    select("lone");
    click(byLabel(m!.host, "Create text style"));
    await flush();
    expect(sent[0][0]).toEqual({ op: "textStyles", textStyles: { "Text style 2": { fontSize: 18 } } });
    expect(toasts).toContain("Created “Text style 2”. Rename it under Variables.");
  });

  it("the header shows type and ancestors and renames on double-click", () => {
    render();
    select("r");
    expect(m!.host.querySelector(".insp-path")!.textContent).toBe("rectangle · Card");
    act(() => void m!.host.querySelector(".insp-name")!.dispatchEvent(new MouseEvent("dblclick", { bubbles: true })));
    const input = byLabel(m!.host, "Layer name");
    typeInto(input, "Badge");
    blur(input);
    expect(sent).toEqual([[{ op: "update", id: "r", props: { name: "Badge" } }]]);
  });

  it("is read-only with the pause note while an agent runs", () => {
    render({ pauseNote: "Paused while Claude Code designs" });
    select("lone");
    expect(m!.host.textContent).toContain("Paused while Claude Code designs");
    const w = byLabel(m!.host, "W");
    expect(w.readOnly).toBe(true);
    key(w, "ArrowUp");
    expect(byLabel<HTMLSelectElement>(m!.host, "Height sizing").disabled).toBe(true);
    expect(sent).toEqual([]);
  });
});

describe("nothing or several selected", () => {
  it("the page background writes seven characters and resets", () => {
    render();
    expect(m!.host.textContent).toContain("The editor's default canvas.");
    expect(byLabel(m!.host, "Page background").value).toBe("#0A0A0C");
    enter("Page background", "#123456ff");
    render({ background: "#123456" });
    click([...m!.host.querySelectorAll("button")].find((b) => b.textContent === "Reset background")!);
    expect(sent).toEqual([
      [{ op: "update", id: "p1", props: { background: "#123456" } }],
      [{ op: "update", id: "p1", props: { background: null } }],
    ]);
    expect(m!.host.textContent).toContain("Select a layer on the canvas or in Layers to inspect it.");
  });

  it("align is disabled with its text when no selected node is free", async () => {
    render();
    select("a", "b");
    expect(m!.host.textContent).toContain("2 layers");
    expect(byLabel<HTMLButtonElement>(m!.host, "Align left").disabled).toBe(true);
    expect(m!.host.textContent).toContain("These layers sit in auto layouts, which place them.");
    select("r", "t");
    expect(byLabel<HTMLButtonElement>(m!.host, "Align left").disabled).toBe(false);
    click(byLabel(m!.host, "Align right"));
    await flush();
    expect(sent).toEqual([[{ op: "update", id: "r", props: { x: 50 } }]]);
  });

  it("offers Boolean only when the selection can be combined", () => {
    render();
    select("a", "b");
    expect(m!.host.querySelector('[aria-label="Union"]')).not.toBeNull();
    select("r", "t");
    expect(m!.host.querySelector('[aria-label="Union"]')).toBeNull();
  });
});

describe("Inspect mode", () => {
  it("lists the facts of the selected layer", () => {
    render();
    act(() => useEditorMode.getState().setMode("Inspect"));
    expect(m!.host.textContent).toContain("Select a layer on the canvas");
    select("r");
    const facts = Object.fromEntries([...m!.host.querySelectorAll(".insp-fact")].map((r) => [r.querySelector("dt")!.textContent, r.querySelector("dd")!.textContent]));
    expect(facts).toEqual({
      Layer: "rectangle", Type: "rectangle", ID: "r", Position: "10.00, 10.00", Size: "20.00 × 20.00", Radius: "0",
      Fill: "None", Stroke: "None", Opacity: "100%",
    });
  });
});
