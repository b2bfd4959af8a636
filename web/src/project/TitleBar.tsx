// Home, one tab per open project, "New project" and the sidebar toggle; inside the desktop program
// also the window's buttons, and the bar moves the window.
import { useEffect, useRef, type MouseEvent, type WheelEvent } from "react";
import { Link, useNavigate } from "react-router";
import { useAction } from "../actions/registry";
import { isMac } from "../util/environment";
import { inDesktop } from "../desktop/bridge";
import { startWindowDrag, useWindowFullscreen } from "../desktop/hooks";
import { useOwnWindowButtons, WindowButtons } from "../desktop/WindowChrome";
import { useWorkspace, type Tab } from "../stores/workspace";
import { Icon } from "../icons/Icon";

// A press that starts a window move: the main button on the bar itself, not on a control.
export function startsDrag(e: { button: number; target: EventTarget | null }): boolean {
  if (e.button !== 0) return false;
  const el = e.target;
  if (typeof Element === "undefined" || !(el instanceof Element)) return false;
  return el.closest("a, button, input, select, textarea, [role=tab], [data-no-drag]") === null;
}

// Where closing a tab leads: the current tab gives way to the next, else the previous, else Home;
// closing another tab stays put (null).
export function afterClose(tabs: Tab[], closing: string, current: string): string | null {
  if (closing !== current) return null;
  const i = tabs.findIndex((t) => t.id === closing);
  const next = i >= 0 ? (tabs[i + 1] ?? tabs[i - 1]) : undefined;
  return next ? `/project/${next.id}` : "/";
}

export function TitleBar({ currentId, leftOpen, onToggleLeft, rightOpen, onToggleRight, onSearchLayers }: {
  currentId: string;
  leftOpen: boolean;
  onToggleLeft: () => void;
  rightOpen?: boolean;
  onToggleRight?: () => void;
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

  // However many tabs are open they stay on one line that scrolls sideways: the wheel scrolls it,
  // and the current tab is brought into view.
  const tabList = useRef<HTMLDivElement>(null);
  useEffect(() => {
    tabList.current?.querySelector(".titlebar-tab.current")?.scrollIntoView({ block: "nearest", inline: "nearest" });
  }, [currentId, tabs.length]);
  const onTabsWheel = (e: WheelEvent<HTMLDivElement>) => {
    const el = e.currentTarget;
    if (el.scrollWidth > el.clientWidth && Math.abs(e.deltaY) > Math.abs(e.deltaX)) el.scrollLeft += e.deltaY;
  };

  const shell = inDesktop();
  const mac = isMac();
  const ownButtons = useOwnWindowButtons();
  const fullscreen = useWindowFullscreen();
  // On macOS the system's window buttons sit over the bar's start.
  const style = shell && mac ? { paddingLeft: fullscreen ? 12 : 88 } : undefined;
  const onMouseDown = shell ? (e: MouseEvent) => { if (startsDrag(e)) startWindowDrag(); } : undefined;

  return (
    <div className="titlebar" role="banner" style={style} onMouseDown={onMouseDown}>
      <Link className="titlebar-home" to="/">Home</Link>
      <div ref={tabList} className="titlebar-tabs" role="tablist" aria-label="Open projects" onWheel={onTabsWheel}>
        {tabs.map((t) => (
          <div key={t.id} className={t.id === currentId ? "titlebar-tab current" : "titlebar-tab"}>
            <Link to={`/project/${t.id}`} title={t.path} role="tab" aria-selected={t.id === currentId}>
              {t.name}
            </Link>
            <button className="titlebar-close" aria-label={`Close ${t.name}`} onClick={() => close(t.id)}><Icon name="x" size={14} /></button>
          </div>
        ))}
      </div>
      <button className="btn ghost" onClick={() => { setHomeIntent("new"); navigate("/"); }}>New project</button>
      <button className="btn ghost" onClick={onToggleLeft}>{leftOpen ? "Hide left sidebar" : "Show left sidebar"}</button>
      {onToggleRight ? (
        <button className="btn ghost" onClick={onToggleRight}>{rightOpen ? "Hide right sidebar" : "Show right sidebar"}</button>
      ) : null}
      <button className="btn ghost" onClick={onSearchLayers}>Search layers</button>
      {shell && !mac && ownButtons ? <WindowButtons /> : null}
    </div>
  );
}
