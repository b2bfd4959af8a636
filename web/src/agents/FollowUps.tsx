// The follow-ups waiting for the agent to finish.
import { useState } from "react";
import type { FollowUp } from "./followUpQueue";
import { Icon } from "../icons/Icon";

function Entry({ entry, onSteer, onEdit, onRemove }: { entry: FollowUp; onSteer(): void; onEdit(text: string): void; onRemove(): void }) {
  const [editing, setEditing] = useState<string | null>(null);
  const prompt = entry.record.prompt;
  return (
    <li className="agent-followup">
      {editing !== null ? (
        <input
          className="field"
          aria-label="Edit queued follow-up"
          autoFocus
          value={editing}
          onChange={(e) => setEditing(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === "Enter") {
              e.preventDefault();
              if (editing.trim() !== "") onEdit(editing);
              setEditing(null);
            } else if (e.key === "Escape") {
              e.preventDefault();
              setEditing(null);
            }
          }}
          onBlur={() => setEditing(null)}
        />
      ) : (
        <span className="agent-followup-text">{prompt}</span>
      )}
      <button className="btn ghost small" title="Stop the agent and send this now" onClick={onSteer}>Steer</button>
      <button className="btn ghost small" aria-label={`Edit queued follow-up: ${prompt}`} onClick={() => setEditing(prompt)}><Icon name="pencil" size={14} /></button>
      <button className="btn ghost small" aria-label={`Remove queued follow-up: ${prompt}`} onClick={onRemove}><Icon name="x" size={14} /></button>
    </li>
  );
}

export function FollowUps(props: { entries: FollowUp[]; onSteer(key: string): void; onEdit(key: string, text: string): void; onRemove(key: string): void }) {
  if (props.entries.length === 0) return null;
  return (
    <div className="agent-followups" role="region" aria-label="Queued follow-ups">
      <ul>
        {props.entries.map((e) => (
          <Entry key={e.key} entry={e} onSteer={() => props.onSteer(e.key)} onEdit={(t) => props.onEdit(e.key, t)} onRemove={() => props.onRemove(e.key)} />
        ))}
      </ul>
    </div>
  );
}
