// Home, one tab per open project, "New project" and the sidebar toggle.
import { Link, useNavigate } from "react-router";
import { useAction } from "../actions/registry";
import { useWorkspace, type Tab } from "../stores/workspace";

// Where closing a tab leads: the current tab gives way to the next, else the previous, else Home;
// closing another tab stays put (null).
export function afterClose(tabs: Tab[], closing: string, current: string): string | null {
  if (closing !== current) return null;
  const i = tabs.findIndex((t) => t.id === closing);
  const next = i >= 0 ? (tabs[i + 1] ?? tabs[i - 1]) : undefined;
  return next ? `/project/${next.id}` : "/";
}

export function TitleBar({ currentId, leftOpen, onToggleLeft, onSearchLayers }: {
  currentId: string;
  leftOpen: boolean;
  onToggleLeft: () => void;
  onSearchLayers: () => void;
}) {
  const navigate = useNavigate();
  const tabs = useWorkspace((s) => s.tabs);
  const closeTab = useWorkspace((s) => s.closeTab);
  const setHomeIntent = useWorkspace((s) => s.setHomeIntent);

  // Closing the current tab opens the next tab, else the previous, else Home.
  const close = (id: string) => {
    const to = afterClose(tabs, id, currentId);
    closeTab(id);
    if (to !== null) navigate(to);
  };
  useAction("close_tab", () => close(currentId));

  return (
    <div className="titlebar" role="banner">
      <Link className="titlebar-home" to="/">Home</Link>
      <div className="titlebar-tabs" role="tablist" aria-label="Open projects">
        {tabs.map((t) => (
          <div key={t.id} className={t.id === currentId ? "titlebar-tab current" : "titlebar-tab"}>
            <Link to={`/project/${t.id}`} title={t.path} role="tab" aria-selected={t.id === currentId}>
              {t.name}
            </Link>
            <button className="titlebar-close" aria-label={`Close ${t.name}`} onClick={() => close(t.id)}>×</button>
          </div>
        ))}
      </div>
      <button className="btn ghost" onClick={() => { setHomeIntent("new"); navigate("/"); }}>New project</button>
      <button className="btn ghost" onClick={onToggleLeft}>{leftOpen ? "Hide left sidebar" : "Show left sidebar"}</button>
      <button className="btn ghost" onClick={onSearchLayers}>Search layers</button>
    </div>
  );
}
