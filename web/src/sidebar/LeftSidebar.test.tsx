import { afterEach, describe, expect, it } from "vitest";
import { act } from "react";
import { MemoryRouter } from "react-router";
import { render, type Rendered } from "../settings/testing";
import { pagesOf } from "../document/pages";
import { ProjectPagesContext, type ProjectPages } from "./context";
import { LeftSidebar } from "./LeftSidebar";
import { EditorProvider } from "../editor/context";
import { testEditor } from "../editor/testEditor";
import { useSidebar, type SidebarTab } from "../stores/sidebar";

let shown: Rendered | null = null;
afterEach(() => {
  shown?.unmount();
  shown = null;
  useSidebar.getState().reset();
});

const root = { children: [{ id: "f", type: "frame", name: "Hero", reusable: true }] };
const pages = pagesOf(root);
const env: ProjectPages = { root, pages, page: pages[0], openPage: () => undefined, reveal: () => undefined };

async function show(tab: SidebarTab) {
  useSidebar.getState().setTab(tab);
  shown = await render(
    <MemoryRouter>
      <EditorProvider editor={testEditor("d")}>
        <ProjectPagesContext.Provider value={env}>
          <LeftSidebar agents={<div data-testid="agents">agents</div>} nodes={[]} identify={() => ({ label: "Agent", color: "#9B87FF" })} />
        </ProjectPagesContext.Provider>
      </EditorProvider>
    </MemoryRouter>,
  );
}

describe("left sidebar", () => {
  it("lists the five tabs in order", async () => {
    await show("Agents");
    const tabs = [...document.querySelectorAll('[role="tablist"][aria-label="Workspace panels"] [role="tab"]')].map((t) => t.textContent);
    expect(tabs).toEqual(["Agents", "Layers", "Slides", "Components", "Variables"]);
    expect(document.querySelector('[data-testid="agents"]')).not.toBeNull();
    expect(document.querySelector('input[type="search"]')).toBeNull();
  });

  it.each([
    ["Layers", "Search layers…"],
    ["Slides", "Search slides…"],
    ["Components", "Search components…"],
    ["Variables", "Search variables…"],
  ] as const)("gives the %s tab the search field %j, whose text the tab keeps", async (tab, label) => {
    await show(tab);
    const field = document.querySelector<HTMLInputElement>('input[type="search"]')!;
    expect(field.getAttribute("aria-label")).toBe(label);
    expect(field.placeholder).toBe(label);
    const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
    await act(async () => {
      set.call(field, "he");
      field.dispatchEvent(new Event("input", { bubbles: true }));
    });
    expect(useSidebar.getState().search[tab]).toBe("he");
    expect(Object.entries(useSidebar.getState().search).filter(([t]) => t !== tab).every(([, v]) => v === "")).toBe(true);
  });

  it("puts the focus in the Layers search field for Search layers", async () => {
    await show("Agents");
    await act(async () => useSidebar.getState().searchLayers());
    expect(document.activeElement?.getAttribute("aria-label")).toBe("Search layers…");
  });
});
