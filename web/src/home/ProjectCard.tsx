import { useState } from "react";
import { ContextMenu } from "radix-ui";
import { thumbnailUrl } from "../daemon/api";
import { editedLabel, type ProjectEntry } from "./projects";
import "./home.css";
import { Icon } from "../icons/Icon";

export interface CardActions {
  open(entry: ProjectEntry): void;
  toggleStar(entry: ProjectEntry): void;
  rename(entry: ProjectEntry): void;
  remove(entry: ProjectEntry): void;
}

function Thumbnail({ entry }: { entry: ProjectEntry }) {
  const [loaded, setLoaded] = useState(false);
  const [failed, setFailed] = useState(false);
  const src = entry.modifiedAt ? thumbnailUrl(entry.id, entry.modifiedAt) : null;
  return (
    <div className="thumb">
      {!loaded ? (
        <svg className="thumb-placeholder" viewBox="0 0 24 24" aria-hidden="true">
          <rect x="3" y="5" width="18" height="14" rx="2" fill="none" stroke="currentColor" strokeWidth="1.5" />
          <path d="M3 15l5-4 4 3 3-2 6 4" fill="none" stroke="currentColor" strokeWidth="1.5" />
        </svg>
      ) : null}
      {src && !failed ? (
        <img
          src={src}
          alt=""
          loading="lazy"
          decoding="async"
          // Not display:none: a lazy image that is not laid out never loads.
          style={loaded ? undefined : { opacity: 0 }}
          onLoad={() => setLoaded(true)}
          onError={() => setFailed(true)}
        />
      ) : null}
    </div>
  );
}

export function ProjectCard(props: { entry: ProjectEntry; starred: boolean; view: "grid" | "list"; actions: CardActions }) {
  const { entry, starred, actions } = props;
  return (
    <div className={props.view === "grid" ? "card" : "row-item"} role="listitem" data-project-id={entry.id} aria-label={entry.name}>
      <button className="card-open" onClick={() => actions.open(entry)} title={entry.path}>
        <Thumbnail entry={entry} />
        <span className="card-text">
          <span className="card-name">{entry.name}</span>
          <span className="card-edited muted">{editedLabel(entry.modifiedAt)}</span>
        </span>
      </button>
      <button
        className={starred ? "star on" : "star"}
        aria-label={`${starred ? "Unstar" : "Star"} ${entry.name}`}
        aria-pressed={starred}
        onClick={() => actions.toggleStar(entry)}
      >
        <Icon name="star" filled={starred} size={14} />
      </button>
    </div>
  );
}

// One context menu for the whole list (a menu per card made long lists slow to show); it acts
// on the card that was right-clicked.
export function ProjectList(props: {
  entries: ProjectEntry[];
  starred: Set<string>;
  view: "grid" | "list";
  actions: CardActions;
}) {
  const { actions } = props;
  const [target, setTarget] = useState<ProjectEntry | null>(null);
  const starred = target ? props.starred.has(target.path) : false;
  const copyPath = (entry: ProjectEntry) => {
    void navigator.clipboard?.writeText(entry.path).catch(() => undefined);
  };
  return (
    <ContextMenu.Root>
      <ContextMenu.Trigger asChild>
        <div
          className={props.view === "grid" ? "grid" : "list"}
          role="list"
          aria-label="Projects"
          onContextMenu={(e) => {
            const card = (e.target as HTMLElement).closest<HTMLElement>("[data-project-id]");
            const entry = card ? props.entries.find((x) => x.id === card.dataset.projectId) : undefined;
            if (!entry) {
              e.preventDefault();
              return;
            }
            setTarget(entry);
          }}
        >
          {props.entries.map((e) => (
            <ProjectCard key={e.id} entry={e} starred={props.starred.has(e.path)} view={props.view} actions={actions} />
          ))}
        </div>
      </ContextMenu.Trigger>
      <ContextMenu.Portal>
        {target ? (
          <ContextMenu.Content className="menu">
            <ContextMenu.Item className="menu-item" onSelect={() => actions.open(target)}>
              Open
            </ContextMenu.Item>
            <ContextMenu.Item className="menu-item" onSelect={() => actions.toggleStar(target)}>
              {starred ? "Unstar" : "Star"}
            </ContextMenu.Item>
            <ContextMenu.Item className="menu-item" onSelect={() => actions.rename(target)}>
              Rename…
            </ContextMenu.Item>
            <ContextMenu.Separator className="menu-sep" />
            <ContextMenu.Item className="menu-item" onSelect={() => copyPath(target)}>
              Copy path
            </ContextMenu.Item>
            <ContextMenu.Separator className="menu-sep" />
            {target.managed ? (
              <ContextMenu.Item className="menu-item destructive" onSelect={() => actions.remove(target)}>
                Delete…
              </ContextMenu.Item>
            ) : (
              <ContextMenu.Item className="menu-item" onSelect={() => actions.remove(target)}>
                Remove from Recents
              </ContextMenu.Item>
            )}
          </ContextMenu.Content>
        ) : null}
      </ContextMenu.Portal>
    </ContextMenu.Root>
  );
}
