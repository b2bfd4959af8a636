// Which page of the settings screen the root route shows, if any: the action "settings" opens it
// on "General", other parts of the client open it on the page they point to.
import { create } from "zustand";
import type { SettingsPage } from "./model";

export const useSettingsScreen = create<{ page: SettingsPage | null; open(page?: SettingsPage): void; close(): void }>()((set) => ({
  page: null,
  open: (page = "General") => set({ page }),
  close: () => set({ page: null }),
}));
