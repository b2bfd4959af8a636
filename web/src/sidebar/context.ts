// What the editor hands to the panels of the left sidebar: the document, its pages, the edit
// function and the pause. Panels that take no props (the Variables tab) read it with `useSidebarEnv`.
import { createContext, useContext } from "react";
import type { EditOp, EditResult } from "../daemon/types";
import type { PageInfo } from "../project/pages";

export interface SidebarEnv {
  docId: string;
  root: Record<string, unknown> | undefined;
  pages: PageInfo[];
  page: PageInfo | null;
  editDocument(ops: EditOp[]): Promise<EditResult | undefined>;
  // The pause while agents work: the toast text and the note shown in menus; null when editing is allowed.
  pauseText: string | null;
  pauseNote: string | null;
  openPage(id: string): void;
  // Selects a node and opens the page that holds it.
  reveal(id: string): void;
}

export const SidebarEnvContext = createContext<SidebarEnv | null>(null);

export function useSidebarEnv(): SidebarEnv {
  const env = useContext(SidebarEnvContext);
  if (!env) throw new Error("useSidebarEnv outside the left sidebar");
  return env;
}
