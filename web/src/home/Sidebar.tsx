import { useNavigate } from "react-router";
import type { ProjectEntry } from "./projects";

export function Sidebar(props: {
  page: "home" | "projects";
  open: boolean;
  onToggle(): void;
  pinned: ProjectEntry[];
  onOpen(entry: ProjectEntry): void;
  onSettings(): void;
}) {
  const navigate = useNavigate();
  return (
    <aside className={props.open ? "sidebar" : "sidebar closed"} aria-label="Workspace sidebar">
      <button className="btn ghost" onClick={props.onToggle} aria-label={props.open ? "Collapse sidebar" : "Expand sidebar"}>
        {props.open ? "«" : "»"}
      </button>
      {props.open ? (
        <>
          <div className="ident">
            <strong>Personal workspace</strong>
            <span className="muted">On this device</span>
          </div>
          <nav>
            <button className="nav-item" aria-current={props.page === "home" ? "page" : undefined} onClick={() => navigate("/")}>
              Home
            </button>
            <button
              className="nav-item"
              aria-current={props.page === "projects" ? "page" : undefined}
              onClick={() => navigate("/?view=projects")}
            >
              Projects
            </button>
          </nav>
          <h3>PINNED</h3>
          <nav aria-label="Pinned projects">
            {props.pinned.length === 0 ? (
              <span className="muted" style={{ padding: "0 10px" }}>
                Star a project to pin it here.
              </span>
            ) : (
              props.pinned.map((p) => (
                <button key={p.id} className="nav-item" onClick={() => props.onOpen(p)}>
                  {p.name}
                </button>
              ))
            )}
          </nav>
          <div className="spacer" />
          <nav aria-label="Preferences">
            <button className="nav-item" onClick={props.onSettings}>
              Settings
            </button>
          </nav>
          <div className="ident">
            <strong>Local account</strong>
            <span className="muted">This device</span>
          </div>
        </>
      ) : null}
    </aside>
  );
}
