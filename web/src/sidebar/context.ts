// The project's pages for the panels of the left sidebar: the document root, its pages, the open
// page, and opening a page or a node. Panels that take no props (the Variables tab) read them with
// `useProjectPages`; editing, the pause and the selection come from the editor.
import { createContext, useContext } from "react";
import type { PageInfo } from "../document/pages";

export interface ProjectPages {
  root: Record<string, unknown> | undefined;
  pages: PageInfo[];
  page: PageInfo | null;
  openPage(id: string): void;
  // Selects a node and opens the page that holds it.
  reveal(id: string): void;
}

export const ProjectPagesContext = createContext<ProjectPages | null>(null);

export function useProjectPages(): ProjectPages {
  const pages = useContext(ProjectPagesContext);
  if (!pages) throw new Error("useProjectPages outside the left sidebar");
  return pages;
}
