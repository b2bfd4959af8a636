// The Variables tab on a small document: what its commands send, refusals as toasts, and the
// read-only tab with the pause note while agents work.
import { afterEach, describe, expect, it, vi } from "vitest";
import type { EditOp } from "../daemon/types";
import { ProjectPagesContext, type ProjectPages } from "./context";
import { EditorProvider } from "../editor/context";
import { testEditor } from "../editor/testEditor";
import { useSidebar } from "../stores/sidebar";
import { blur, byLabel, click, mount, typeInto, type Mounted } from "../properties/testDom";
import { VariablesTab } from "./VariablesTab";
import { toasts } from "../util/testToasts";

vi.mock("sonner", () => import("../util/testToasts"));

const root = {
  variables: {
    brand: { type: "color", value: "#FF0000" },
    bg: { type: "color", value: [{ value: "#FAFAF7", theme: { mode: "light" } }, { value: "#141414", theme: { mode: "dark" } }] },
  },
  textStyles: { Body: { fontFamily: "Inter", fontSize: 14 } },
  children: [{ id: "p", type: "page", children: [{ id: "a", type: "rectangle", fill: "$bg" }, { id: "b", type: "rectangle", stroke: "$bg" }] }],
};

let m: Mounted | null = null;
let sent: EditOp[][] = [];

function render(pauseNote: string | null = null) {
  const env: ProjectPages = { root, pages: [], page: null, openPage: () => undefined, reveal: () => undefined };
  const editor = testEditor("d", {
    pause: pauseNote ? { name: "Agent", designing: "Agent is designing", text: "Wait.", note: pauseNote, backend: "", sessions: [] } : null,
    edit: async (ops) => {
      sent.push(ops);
      return { ids: [], warnings: null };
    },
  });
  m = mount(
    <EditorProvider editor={editor}>
      <ProjectPagesContext.Provider value={env}><VariablesTab /></ProjectPagesContext.Provider>
    </EditorProvider>,
  );
  return m.host;
}

const button = (host: HTMLElement, text: string) => [...host.querySelectorAll("button")].find((b) => b.textContent === text || b.getAttribute("aria-label") === text)!;

afterEach(() => {
  m?.unmount();
  m = null;
  sent = [];
  toasts.length = 0;
  useSidebar.getState().reset();
});

describe("VariablesTab", () => {
  it("sends each command as one edit and refuses with a toast", () => {
    const host = render();
    click(button(host, "New variable"));
    click(button(host, "New style"));
    click(button(host, "Remove bg"));
    const name = byLabel(host, "Name of brand");
    typeInto(name, "a b");
    blur(name);
    expect(sent).toEqual([
      [{ op: "variables", variables: { color: { type: "color", value: "#000000" } } }],
      [{ op: "textStyles", textStyles: { "Text style": { fontFamily: "Inter", fontSize: 16, lineHeight: 1.4 } } }],
    ]);
    expect(toasts).toEqual([
      "bg has a color per theme, and 2 layers use it. Point them at another color first.",
      "Variable names use letters, digits, dots, dashes and underscores.",
    ]);
    expect(host.textContent).toContain("2 layers");
  });

  it("shows the pause note in place of New variable and edits nothing while paused", () => {
    const host = render("Paused while Claude designs");
    expect(button(host, "New variable")).toBeUndefined();
    expect(host.querySelector('[role="note"]')!.textContent).toBe("Paused while Claude designs");
    expect(button(host, "New style").disabled).toBe(true);
    expect(button(host, "Remove brand").disabled).toBe(true);
    expect(byLabel(host, "Name of brand").readOnly).toBe(true);
    expect(byLabel(host, "Size").readOnly).toBe(true);
  });

  it("filters rows by the tab's search", () => {
    useSidebar.getState().setSearch("Variables", "BR");
    const host = render();
    expect(host.querySelector('[aria-label="brand"]')).not.toBeNull();
    expect(host.querySelector('[aria-label="bg"]')).toBeNull();
    expect(host.textContent).toContain("No matching text styles.");
  });
});
