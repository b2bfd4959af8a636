// The rows of the document's pages: a click opens one, the current one is marked.
import type { PageInfo } from "./pages";

export function PagesPanel({ pages, current, onOpen }: { pages: PageInfo[]; current: string; onOpen: (id: string) => void }) {
  return (
    <div className="pages-panel">
      <div className="panel-heading muted">Pages</div>
      {pages.map((p) => (
        <button key={p.id} className={p.id === current ? "page-row current" : "page-row"}
          aria-current={p.id === current ? "page" : undefined} onClick={() => onOpen(p.id)}>
          {p.name}
        </button>
      ))}
    </div>
  );
}
