// The left sidebar's state shared with the rest of the editor: whether it is open, which tab it
// shows and the search text of each tab. Other panels open a tab through `showTab` (the properties panel's
// "Edit variables…", the canvas menu's "Show in Layers", the title bar's "Search layers").
import { create } from "zustand";

export const sidebarTabs = ["Agents", "Layers", "Slides", "Components", "Variables"] as const;
export type SidebarTab = (typeof sidebarTabs)[number];
export type SearchTab = Exclude<SidebarTab, "Agents">;

// Placeholder of a tab's search field: "Search layers…".
export const searchLabel = (tab: SearchTab): string => `Search ${tab.toLowerCase()}…`;

interface SidebarFields {
  open: boolean;
  tab: SidebarTab;
  search: Record<SearchTab, string>;
  // Bumped by "Search layers", so that the Layers tab's search field takes the focus.
  searchAsked: number;
}

export interface SidebarState extends SidebarFields {
  showTab(tab: SidebarTab): void;
  searchLayers(): void;
  setTab(tab: SidebarTab): void;
  setOpen(open: boolean): void;
  toggleOpen(): void;
  setSearch(tab: SearchTab, text: string): void;
  reset(): void;
}

const initial: SidebarFields = {
  open: true,
  tab: "Agents",
  search: { Layers: "", Slides: "", Components: "", Variables: "" },
  searchAsked: 0,
};

export function createSidebarStore() {
  return create<SidebarState>()((set) => ({
    ...initial,
    showTab: (tab) => set({ tab, open: true }),
    searchLayers: () => set((s) => ({ tab: "Layers", open: true, searchAsked: s.searchAsked + 1 })),
    setTab: (tab) => set({ tab }),
    setOpen: (open) => set({ open }),
    toggleOpen: () => set((s) => ({ open: !s.open })),
    setSearch: (tab, text) => set((s) => ({ search: { ...s.search, [tab]: text } })),
    reset: () => set({ ...initial, search: { ...initial.search } }),
  }));
}

export const useSidebar = createSidebarStore();

// The search text of a tab, for panels that read it themselves (the Variables tab).
export const useSidebarSearch = (tab: SearchTab): string => useSidebar((s) => s.search[tab]);
