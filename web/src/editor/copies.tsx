// Where copied layers are held for the whole page: the app makes one memory, and every editor
// opened under it keeps its copies there, so that layers copied in one project paste into another.
import { createContext, useContext, type ReactNode } from "react";
import type { CopyMemory } from "./clipboard";

const CopiesContext = createContext<CopyMemory | null>(null);

export function CopiesProvider({ copies, children }: { copies: CopyMemory; children: ReactNode }) {
  return <CopiesContext.Provider value={copies}>{children}</CopiesContext.Provider>;
}

export function useCopies(): CopyMemory {
  const copies = useContext(CopiesContext);
  if (!copies) throw new Error("useCopies outside a CopiesProvider");
  return copies;
}
