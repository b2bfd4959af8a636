// The Prototype mode sections against a small two-page document: what each control writes, the
// instance notes and the scrolling and flow texts.
import { act } from "react";
import { afterEach, describe, expect, it } from "vitest";
import type { EditOp } from "../daemon/types";
import type { Rect } from "../geometry/viewport";
import { pagesOf } from "../document/pages";
import { blur, byLabel, click, mount, typeInto, type Mounted } from "./testDom";
import { PrototypePanel } from "./PrototypePanel";
import { EditorProvider } from "../editor/context";
import { testEditor } from "../editor/testEditor";

const nav = (destination: string) => ({ trigger: "click", action: "navigate", destination });

function doc(extra: { btn?: Record<string, unknown>; home?: Record<string, unknown>; inst?: Record<string, unknown> } = {}) {
  const home = [
    { id: "s1", type: "frame", name: "Start", width: 390, height: 2000, ...extra.home,
      children: [
        { id: "btn", type: "rectangle", name: "Button", ...extra.btn },
        { id: "bar", type: "frame", name: "Bar", width: 390, height: 60, scrollPosition: "fixed" },
        { id: "list", type: "frame", name: "List", overflow: "scroll-y", width: 390 },
      ] },
    { id: "s2", type: "frame", name: "Next", width: 390, height: 800, flowStart: "Flow 1" },
    { id: "card", type: "frame", name: "Card", reusable: true, children: [{ id: "cta", type: "rectangle", reactions: [nav("s2")] }] },
    { id: "inst", type: "ref", ref: "card", ...extra.inst },
  ];
  const other = [{ id: "s3", type: "frame", name: "Prefs", width: 1440, height: 900 }];
  return { id: "document", children: [{ id: "p1", type: "page", name: "Home", children: home }, { id: "p2", type: "page", name: "Settings", children: other }] };
}

const boxes: Record<string, Rect> = {
  s1: { x: 0, y: 0, width: 390, height: 2000 },
  bar: { x: 0, y: 1940, width: 390, height: 60 },
  s2: { x: 500, y: 0, width: 390, height: 800 },
};

let m: Mounted | null = null;
let sent: EditOp[][] = [];
afterEach(() => {
  m?.unmount();
  m = null;
  sent = [];
});

function show(id: string, root: Record<string, unknown> = doc()) {
  const page = pagesOf(root)[0];
  const editor = testEditor("0123456789ab", { edit: async (ops) => { sent.push(ops); return { ids: [], warnings: null }; } });
  editor.geometry.attach({ element: null, boxOf: (x) => boxes[x] });
  m = mount(<EditorProvider editor={editor}><PrototypePanel id={id} page={page} root={root} /></EditorProvider>);
  return m.host;
}

const written = () => sent.map((ops) => ops.map((o) => ({ id: o.id, props: o.props })));
const select = (el: HTMLSelectElement, value: string) => act(() => {
  el.value = value;
  el.dispatchEvent(new Event("change", { bubbles: true }));
});
const group = (host: HTMLElement, label: string) => byLabel<HTMLElement>(host, label);
const buttonNamed = (host: HTMLElement, text: string) => {
  const b = [...host.querySelectorAll("button")].find((x) => x.textContent === text);
  if (!b) throw new Error(`no button ${text}`);
  return b;
};

describe("interactions", () => {
  it("adds a click to the first destination, and a back without one", () => {
    let host = show("btn");
    expect(host.textContent).toContain("Nothing happens on click. Add an interaction to open another frame in Present.");
    click(buttonNamed(host, "Add interaction"));
    m!.unmount();
    const lone = { id: "document", children: [{ id: "p1", type: "page", name: "Home", children: [{ id: "only", type: "frame", children: [{ id: "b", type: "rectangle" }] }] }] };
    host = show("b", lone);
    click(buttonNamed(host, "Add interaction"));
    expect(written()).toEqual([
      [{ id: "btn", props: { reactions: [nav("s2")] } }],
      [{ id: "b", props: { reactions: [{ trigger: "click", action: "back" }] } }],
    ]);
  });

  it("hides Duration for Instant and writes none", () => {
    const host = show("btn", doc({ btn: { reactions: [{ ...nav("s2"), duration: 500 }] } }));
    expect(host.querySelector('[aria-label="Duration"]')).not.toBeNull();
    select(byLabel<HTMLSelectElement>(host, "Transition"), "instant");
    expect(written()).toEqual([[{ id: "btn", props: { reactions: [{ ...nav("s2"), transition: "instant" }] } }]]);
  });

  it("offers After delay once on a screen and keeps the destination across an action switch", () => {
    const host = show("s1", doc({ home: { reactions: [nav("s2"), { trigger: "after-delay", action: "back" }] } }));
    const triggers = (label: string) => [...group(host, label).querySelectorAll('[aria-label="Trigger"] option')].map((o) => o.textContent);
    expect(triggers("Interaction 1")).toEqual(["On click"]);
    expect(triggers("Interaction 2")).toEqual(["On click", "After delay"]);
    select(group(host, "Interaction 1").querySelector<HTMLSelectElement>('[aria-label="Action"]')!, "overlay");
    expect(written()).toEqual([[{ id: "s1", props: { reactions: [{ trigger: "click", action: "overlay", destination: "s2" }, { trigger: "after-delay", action: "back" }] } }]]);
  });

  it("names a reaction by its trigger off a screen and removes it", () => {
    const host = show("btn", doc({ btn: { reactions: [nav("s2")] } }));
    expect(host.querySelector('[aria-label="On click"]')).not.toBeNull();
    click(byLabel(host, "Remove interaction 1"));
    expect(written()).toEqual([[{ id: "btn", props: { reactions: null } }]]);
  });

  it.each([
    ["gone", "Missing frame", "This link leads nowhere: its frame is gone."],
    ["s3", "Prefs (Settings)", "This frame is on another page; a prototype only opens frames on its own page."],
  ])("shows a destination %s as %s", (dest, label, note) => {
    const host = show("btn", doc({ btn: { reactions: [nav(dest)] } }));
    const sel = byLabel<HTMLSelectElement>(host, "Destination");
    expect(sel.selectedOptions[0].textContent).toBe(label);
    expect(host.textContent).toContain(note);
  });

  it("turns an instance's interactions off and resets them", () => {
    let host = show("inst/cta");
    expect(host.textContent).toContain("From the component. A change here applies to this instance only.");
    click(buttonNamed(host, "Turn off"));
    m!.unmount();
    host = show("inst/cta", doc({ inst: { descendants: { cta: { reactions: [] } } } }));
    expect(host.textContent).toContain("The component’s interactions are off for this instance.");
    expect(host.textContent).not.toContain("Nothing happens on click.");
    click(buttonNamed(host, "Reset to component"));
    expect(written()).toEqual([[{ id: "inst/cta", props: { reactions: [] } }], [{ id: "inst/cta", props: { reactions: null } }]]);
  });
});

describe("scrolling and flows", () => {
  it("notes how a screen scrolls", () => {
    expect(show("s1").querySelector('[data-testid="scroll-note"]')!.textContent).toBe("Scrolls in Present · viewport 390 × 844");
  });

  it("warns an overflow that hugs and tells where a fixed layer sticks", () => {
    expect(show("list").textContent).toContain("Hugs its content down, so it never scrolls; give it a fixed or fill height.");
    m!.unmount();
    const host = show("bar");
    expect(host.textContent).toContain("Sticks to the bottom of the screen.");
    select(byLabel<HTMLSelectElement>(host, "Position when scrolling"), "scroll");
    expect(written()).toEqual([[{ id: "bar", props: { scrollPosition: null } }]]);
  });

  it("starts the next free flow and renames it", () => {
    let host = show("s1");
    click(byLabel(host, "Start a flow on this frame"));
    m!.unmount();
    host = show("s2");
    const name = byLabel(host, "Flow name");
    typeInto(name, "  Checkout ");
    blur(name);
    click(byLabel(host, "Start a flow on this frame"));
    expect(written()).toEqual([
      [{ id: "s1", props: { flowStart: "Flow 2" } }],
      [{ id: "s2", props: { flowStart: "Checkout" } }],
      [{ id: "s2", props: { flowStart: null } }],
    ]);
  });
});
