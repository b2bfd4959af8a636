// Which component sections a node gets, what their controls send, and that nothing edits while
// paused.
import { afterEach, describe, expect, it } from "vitest";
import type { EditOp } from "../daemon/types";
import type { DocNode } from "../document/expand";
import { byLabel, click, mount, type Mounted } from "./testDom";
import { ComponentSections } from "./ComponentSections";

const page: DocNode[] = [
  {
    id: "set", type: "frame", name: "Button", componentSet: true, properties: { Show: { type: "boolean", default: true } },
    children: [
      { id: "v1", type: "frame", reusable: true, name: "Size=Small", variant: { Size: "Small" }, children: [{ id: "t", type: "text", bind: { visible: "Show" } }] },
      { id: "v2", type: "frame", reusable: true, name: "Size=Large", variant: { Size: "Large" } },
    ],
  },
  { id: "card", type: "frame", name: "Card", reusable: true },
  { id: "i", type: "ref", ref: "v1", properties: { Show: false } },
  { id: "plain", type: "rectangle" },
];
const all = [{ children: [{ id: "p", type: "page", children: page }] } as unknown as DocNode];

let m: Mounted | null = null;
let sent: EditOp[][] = [];
const edit = async (ops: EditOp[]) => {
  sent.push(ops);
  return { ids: [], warnings: null };
};

function render(id: string, paused = false) {
  m = mount(<ComponentSections id={id} all={all} page={page} editor={{ edit, pauseText: paused ? "Paused" : null }} />);
  return m.host;
}

const titles = (host: HTMLElement) => [...host.querySelectorAll("section")].map((s) => s.getAttribute("aria-label"));
const button = (host: HTMLElement, text: string) => [...host.querySelectorAll("button")].find((b) => b.textContent === text)!;

afterEach(() => {
  m?.unmount();
  m = null;
  sent = [];
});

describe("ComponentSections", () => {
  it.each([
    ["set", ["Variant properties", "Properties"]],
    ["v1", ["Variant", "Properties"]],
    ["card", ["Variants", "Properties"]],
    ["i", ["Variant", "Properties"]],
    ["t", ["Property bindings"]],
    ["plain", []],
  ])("shows %s the sections %j", (id, shown) => {
    expect(titles(render(id))).toEqual(shown);
  });

  it("gives an instance a variant select and its property values", () => {
    const host = render("i");
    const select = byLabel<HTMLSelectElement>(host, "Size");
    expect([...select.options].map((o) => o.textContent)).toEqual(["Size: Small", "Size: Large"]);
    expect(byLabel(host, "Show").checked).toBe(false);
    click(byLabel(host, "Show"));
    expect(sent).toEqual([[{ op: "update", id: "i", props: { properties: { Show: true } } }]]);
  });

  it("adds a property to the set from a variant", () => {
    click(button(render("v1"), "+ Text"));
    expect(sent).toEqual([[{ op: "update", id: "set", props: { properties: { Show: { type: "boolean", default: true }, Text: { type: "text", default: "Text" } } } }]]);
  });

  it("disables every command while paused", () => {
    const host = render("card", true);
    expect([...host.querySelectorAll("button")].every((b) => b.disabled)).toBe(true);
    m!.unmount();
    expect(render("i", true).querySelector("select")!.disabled).toBe(true);
  });
});
