import { create } from "zustand";

export interface ExportSetting {
  format: string;
  scale: number;
}

// Export rows per layer id.
export interface ExportSettingsState {
  byLayer: Record<string, ExportSetting[]>;
  setFor(layerId: string, settings: ExportSetting[]): void;
}

export const useExportSettings = create<ExportSettingsState>()((set) => ({
  byLayer: {},
  setFor: (layerId, settings) => set((s) => ({ byLayer: { ...s.byLayer, [layerId]: settings } })),
}));
