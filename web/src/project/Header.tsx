// The header above the canvas: main menu, breadcrumb with the renamable title, where the project
// is stored, and the save state.
import { useRef, useState, type KeyboardEvent } from "react";
import { Link } from "react-router";
import { MainMenu, type MainMenuProps } from "./MainMenu";

export const maxNameLength = 80;

// The name to send, or null when an empty or unchanged name is dropped.
export function renameTo(current: string, typed: string): string | null {
  const name = typed.trim();
  return name === "" || name === current ? null : name;
}

// failed: a save failed and nothing read since says how the document stands; then "Saved" would
// claim what no one knows. stopped: the daemon that holds the document is gone, so nothing can
// be said of its state but that.
export function saveStateText(saving: boolean, dirty: boolean, failed = false, stopped = false): string {
  if (stopped) return serviceStoppedText;
  return saving ? "Saving…" : failed ? "Not saved" : dirty ? "Unsaved changes" : "Saved";
}

export const serviceStoppedText = "Service stopped";

function Title({ name, onRename }: { name: string | undefined; onRename(name: string): void }) {
  const [editing, setEditing] = useState<string | null>(null);
  // Escape and Enter end the edit once; the blur that may follow is not a second answer.
  const ended = useRef(false);
  if (editing === null) {
    const start = () => {
      if (name === undefined) return;
      ended.current = false;
      setEditing(name);
    };
    return (
      <h1 className="title" title="Double-click to rename" onDoubleClick={start}>
        {name ?? "Opening…"}
      </h1>
    );
  }
  const finish = (commit: boolean) => {
    if (ended.current) return;
    ended.current = true;
    const next = commit && name !== undefined ? renameTo(name, editing) : null;
    setEditing(null);
    if (next !== null) onRename(next);
  };
  const onKey = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === "Enter") finish(true);
    else if (e.key === "Escape") finish(false);
  };
  return (
    <input className="field title-field" aria-label="Project name" autoFocus maxLength={maxNameLength} value={editing}
      onChange={(e) => setEditing(e.target.value)} onKeyDown={onKey} onBlur={() => finish(true)}
      onFocus={(e) => e.target.select()} />
  );
}

function StorageIcon({ path }: { path: string }) {
  return (
    <span className="storage-icon" data-testid="storage-icon" title={path || "Stored on this device"} aria-label={path || "Stored on this device"}>
      <svg width="14" height="14" viewBox="0 0 16 16" aria-hidden="true">
        <rect x="2" y="3" width="12" height="10" rx="2" fill="none" stroke="currentColor" strokeWidth="1.3" />
        <line x1="2" y1="9" x2="14" y2="9" stroke="currentColor" strokeWidth="1.3" />
        <circle cx="11.5" cy="11" r="0.9" fill="currentColor" />
      </svg>
    </span>
  );
}

export function ProjectHeader({ name, path, dirty, saving, saveFailed = false, serviceStopped = false, onRename, menu, onPresent }: {
  name: string | undefined;
  path: string;
  dirty: boolean;
  saving: boolean;
  saveFailed?: boolean;
  serviceStopped?: boolean;
  onRename(name: string): void;
  menu: MainMenuProps;
  onPresent(): void;
}) {
  return (
    <header className="project-header">
      <MainMenu {...menu} />
      <nav aria-label="Breadcrumb" className="breadcrumb muted">
        <Link to="/">Personal workspace</Link>
        <span>/</span>
        <Link to="/?view=projects">Projects</Link>
        <span>/</span>
      </nav>
      <Title key={name} name={name} onRename={onRename} />
      <StorageIcon path={path} />
      <span className="save-state muted" data-testid="save-state"
        title={serviceStopped ? "Vantle's background service stopped. Restart Vantle to keep working." : undefined}>
        {saveStateText(saving, dirty, saveFailed, serviceStopped)}
      </span>
      <button type="button" className="btn present-button" onClick={onPresent}>Present</button>
    </header>
  );
}
