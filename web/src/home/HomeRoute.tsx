import { useEffect, useMemo, useRef, useState } from "react";
import { useQuery } from "@tanstack/react-query";
import { useSearchParams } from "react-router";
import { listDocuments } from "../daemon/api";
import { fresh, keys } from "../daemon/cache";
import { useAction } from "../actions/registry";
import { useCommandKeys } from "../commands/dispatch";
import { inDesktop, loadDesktop } from "../desktop/bridge";
import { restartVantle, useDaemonState } from "../desktop/daemonState";
import { startWindowDrag } from "../desktop/hooks";
import { startsDrag } from "../project/TitleBar";
import { alert } from "../stores/dialogQueue";
import { useWorkspace } from "../stores/workspace";
import { Footer } from "./Footer";
import { HomeComposer } from "./HomeComposer";
import { ProjectList, type CardActions } from "./ProjectCard";
import { Sidebar } from "./Sidebar";
import { NewProjectDialog, OpenFileDialog, RenameDialog } from "./dialogs";
import { SettingsDialog } from "../settings/SettingsDialog";
import { useProjectActions } from "./projectActions";
import { projectEntries, visibleProjects, type Filter, type ProjectEntry, type SortKey } from "./projects";
import "./home.css";
import { Icon } from "../icons/Icon";

const blankKinds = ["Website", "App interface", "Presentation"];
const isMac = typeof navigator !== "undefined" && /Mac|iPhone|iPad/.test(navigator.platform);

type OpenDialog = { kind: "new"; name: string } | { kind: "open" } | { kind: "settings" } | null;

export function HomeRoute() {
  const [params] = useSearchParams();
  const page = params.get("view") === "projects" ? "projects" : "home";
  // Home and Projects are separate mounts, so each arrival reads the list afresh.
  return <HomeScreen key={page} page={page} />;
}

function HomeScreen({ page }: { page: "home" | "projects" }) {
  const shell = inDesktop();
  const daemonEnded = useDaemonState((s) => s.ended);
  const list = useQuery({
    queryKey: keys.documentList,
    queryFn: ({ signal }) => listDocuments(signal),
    staleTime: fresh.documentList,
    refetchOnMount: "always",
  });
  const entries = useMemo(() => projectEntries(list.data), [list.data]);

  const starred = useWorkspace((s) => s.starred);
  const projectView = useWorkspace((s) => s.projectView);
  const setProjectView = useWorkspace((s) => s.setProjectView);
  const toggleStar = useWorkspace((s) => s.toggleStar);

  const [filter, setFilter] = useState<Filter>("recent");
  const [sort, setSort] = useState<SortKey>("updated");
  const [search, setSearch] = useState("");
  const [dialog, setDialog] = useState<OpenDialog>(null);
  const [renaming, setRenaming] = useState<ProjectEntry | null>(null);
  const [sidebarOpen, setSidebarOpen] = useState(true);
  const searchRef = useRef<HTMLInputElement>(null);

  const actions = useProjectActions();

  const openFile = async () => {
    if (!inDesktop()) {
      setDialog({ kind: "open" });
      return;
    }
    try {
      const path = await (await loadDesktop())?.pickDocument();
      if (path) await actions.openPath(path);
    } catch (err) {
      await alert({ title: "Could not open the file", message: err instanceof Error ? err.message : String(err), kind: "error" });
    }
  };
  const newProject = (name = "Untitled project") => setDialog({ kind: "new", name });

  useAction("new_project", () => newProject());
  useAction("open", () => void openFile());

  // An intent set elsewhere ("new_project" or "open" from another screen) is taken on arrival.
  const homeIntent = useWorkspace((s) => s.homeIntent);
  const openFileRef = useRef(openFile);
  openFileRef.current = openFile;
  useEffect(() => {
    if (!homeIntent) return;
    useWorkspace.getState().setHomeIntent(null);
    if (homeIntent === "new") newProject();
    else void openFileRef.current();
  }, [homeIntent]);

  useCommandKeys("home", { focusSearch: () => searchRef.current?.focus() });

  const shown = useMemo(() => visibleProjects(entries, { search, filter, starred, sort }), [entries, search, filter, starred, sort]);
  const pinned = useMemo(() => entries.filter((e) => starred.includes(e.path)).slice(0, 6), [entries, starred]);

  const cardActions: CardActions = {
    open: (e) => void actions.open(e),
    toggleStar: (e) => toggleStar(e.path),
    rename: (e) => setRenaming(e),
    remove: (e) => void actions.remove(e),
  };

  let body;
  if (list.isError) {
    body = (
      <div className="alert" role="alert">
        <span>Cannot reach the Vantle daemon: {list.error.message}</span>
        <button
          className="btn"
          disabled={list.isFetching}
          // Once the desktop program's daemon has ended, only a restart brings one back.
          onClick={() => void (daemonEnded ? restartVantle() : list.refetch())}
        >
          {list.isFetching ? "Retrying…" : "Retry"}
        </button>
      </div>
    );
  } else if (!list.data) {
    body = <div className="empty muted">Loading projects…</div>;
  } else if (shown.length === 0) {
    const [title, hint] = search.trim()
      ? [`No projects match “${search.trim()}”`, "Try a different search."]
      : filter === "starred"
        ? ["No starred projects yet", "Star a project to pin it here and in the sidebar."]
        : ["No projects yet", "Create one with New project, or open a .vnt file."];
    body = (
      <div className="empty">
        <strong>{title}</strong>
        <span className="muted">{hint}</span>
      </div>
    );
  } else {
    body = <ProjectList entries={shown} starred={new Set(starred)} view={projectView} actions={cardActions} />;
  }

  const showHero = page === "home" && search === "";
  return (
    <div className="home">
      <Sidebar
        page={page}
        open={sidebarOpen}
        onToggle={() => setSidebarOpen((o) => !o)}
        pinned={pinned}
        onOpen={(e) => void actions.open(e)}
        onSettings={() => setDialog({ kind: "settings" })}
      />
      <div className="main">
        <header className="header" onMouseDown={shell ? (e) => { if (startsDrag(e)) startWindowDrag(); } : undefined}>
          <nav aria-label="Breadcrumb" className="muted">
            Workspace <Icon name="chevron-right" size={12} /> <span style={{ color: "var(--vantle-text)" }}>{page === "home" ? "Home" : "Projects"}</span>
          </nav>
        </header>
        <main className="content">
          {showHero ? (
            <section className="hero">
              <span className="eyebrow">A LITTLE IDEA. A GREAT BEGINNING.</span>
              <h1>What will you create today?</h1>
              <p className="muted">Start with a prompt, a blank canvas, or something you’ve already imagined.</p>
              <HomeComposer />
            </section>
          ) : null}
          <section style={{ display: "flex", flexDirection: "column", gap: 14 }}>
            <div className="list-head">
              <div>
                <h2>{page === "home" ? "Pick up where you left off" : "All projects"}</h2>
                <span className="muted">Your recent projects, right here.</span>
              </div>
              <div className="toolbar">
                <button className="btn" onClick={() => void openFile()}>
                  Open file
                </button>
                <button className="btn primary" onClick={() => newProject()}>
                  New project
                </button>
              </div>
            </div>
            <div className="toolbar">
              <button className={filter === "recent" ? "btn on" : "btn"} aria-pressed={filter === "recent"} onClick={() => setFilter("recent")}>
                Recent
              </button>
              <button className={filter === "starred" ? "btn on" : "btn"} aria-pressed={filter === "starred"} onClick={() => setFilter("starred")}>
                Starred
              </button>
              <div className="search">
                <input
                  ref={searchRef}
                  className="field"
                  type="search"
                  placeholder="Search projects…"
                  aria-label="Search projects…"
                  value={search}
                  onChange={(e) => setSearch(e.target.value)}
                />
                <span className="hint">{isMac ? "⌘" : "Ctrl"} K</span>
              </div>
              <select className="field" style={{ width: "auto" }} aria-label="Sort projects" value={sort} onChange={(e) => setSort(e.target.value as SortKey)}>
                <option value="updated">Last edited</option>
                <option value="name">Name</option>
              </select>
              <button className={projectView === "grid" ? "btn on" : "btn"} aria-label="Grid view" aria-pressed={projectView === "grid"} onClick={() => setProjectView("grid")}>
                <Icon name="layout-grid" />
              </button>
              <button className={projectView === "list" ? "btn on" : "btn"} aria-label="List view" aria-pressed={projectView === "list"} onClick={() => setProjectView("list")}>
                <Icon name="list" />
              </button>
            </div>
            {body}
          </section>
          {showHero ? (
            <section style={{ display: "flex", flexDirection: "column", gap: 10 }}>
              <h2 style={{ margin: 0, fontSize: 16 }}>Start a blank project</h2>
              <div className="blank">
                {blankKinds.map((kind) => (
                  <button key={kind} onClick={() => newProject(`Untitled ${kind.toLowerCase()}`)}>
                    <strong>{kind}</strong>
                    <span className="muted">An empty canvas named “Untitled {kind.toLowerCase()}”.</span>
                  </button>
                ))}
              </div>
            </section>
          ) : null}
        </main>
        <Footer count={list.data ? entries.length : null} />
      </div>
      {dialog?.kind === "new" ? (
        <NewProjectDialog initialName={dialog.name} onCreate={actions.create} onClose={() => setDialog(null)} />
      ) : null}
      {dialog?.kind === "settings" ? <SettingsDialog onClose={() => setDialog(null)} /> : null}
      {dialog?.kind === "open" ? <OpenFileDialog onOpen={(p) => void actions.openPath(p)} onClose={() => setDialog(null)} /> : null}
      {renaming ? (
        <RenameDialog name={renaming.name} onRename={(name) => actions.rename(renaming, name)} onClose={() => setRenaming(null)} />
      ) : null}
    </div>
  );
}
