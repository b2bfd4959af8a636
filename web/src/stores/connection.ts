import { create } from "zustand";

// Whether the open document's event stream is up.
export interface ConnectionState {
  connected: boolean;
  setConnected(connected: boolean): void;
}

export const useConnection = create<ConnectionState>()((set) => ({
  connected: false,
  setConnected: (connected) => set({ connected }),
}));
