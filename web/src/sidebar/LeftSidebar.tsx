// The open left sidebar: the tab list "Workspace panels", a search field on every tab but Agents,
// and the tab's panel. The Layers tab shows the pages panel above the tree unless searching.
import { useEffect, useRef, type ReactNode } from "react";
import { WorkspaceTabs } from "../agents/WorkspaceTabs";
import { VariablesTab } from "./VariablesTab";
import type { StateChild } from "../daemon/types";
import { searchLabel, sidebarTabs, useSidebar, type SearchTab } from "../stores/sidebar";
import { LayersTree } from "./LayersTree";
import { PagesPanel, type AgentLook } from "./PagesPanel";
import { ComponentsTab } from "./ComponentsTab";
import { SlidesTab } from "./SlidesTab";
import "./sidebar.css";

export interface LeftSidebarProps {
  // The Agents tab's panel, made by the editor (it is remounted for a new conversation).
  agents: ReactNode;
  // The page state's top-level nodes with their boxes.
  nodes: StateChild[];
  identify(actor: string): AgentLook;
}

export function LeftSidebar({ agents, nodes, identify }: LeftSidebarProps) {
  const tab = useSidebar((s) => s.tab);
  const search = useSidebar((s) => (s.tab === "Agents" ? "" : s.search[s.tab]));
  const searchAsked = useSidebar((s) => s.searchAsked);
  const field = useRef<HTMLInputElement>(null);

  // "Search layers" puts the focus in the Layers tab's search field.
  useEffect(() => {
    if (searchAsked > 0) field.current?.focus();
  }, [searchAsked]);

  return (
    <aside className="left-sidebar" aria-label="Left sidebar">
      <WorkspaceTabs tabs={sidebarTabs} current={tab} onPick={(t) => useSidebar.getState().setTab(t)} />
      {tab === "Agents" ? (
        agents
      ) : (
        <div className="sidebar-panel" data-testid={`${tab.toLowerCase()}-panel`}>
          <div className="sidebar-search">
            <input
              ref={field}
              type="search"
              aria-label={searchLabel(tab)}
              placeholder={searchLabel(tab)}
              value={search}
              onChange={(e) => useSidebar.getState().setSearch(tab as SearchTab, e.target.value)}
            />
          </div>
          {tab === "Layers" ? (
            <>
              {search.trim() === "" ? <PagesPanel identify={identify} /> : null}
              <LayersTree search={search} />
            </>
          ) : null}
          {tab === "Slides" ? <SlidesTab search={search} nodes={nodes} /> : null}
          {tab === "Components" ? <ComponentsTab search={search} /> : null}
          {tab === "Variables" ? <VariablesTab /> : null}
        </div>
      )}
    </aside>
  );
}
