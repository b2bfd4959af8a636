// Sessions, conversations and how every agent is named and coloured across the editor.
import type { AgentStatus, SessionInfo } from "../daemon/types";

export interface ModelInfo {
  id: string;
  name: string;
  description?: string;
  textOnly?: boolean;
  definedIn?: string;
}

export interface Backend {
  id: string;
  name: string;
  available: boolean;
  version?: string;
  detail?: string;
  models: ModelInfo[];
  defaultModel?: string;
}

export interface Session {
  id: string;
  docId: string;
  backend: string;
  title: string;
  model: string;
  running: boolean;
  groupId: string;
  parentId: string;
  variant: number;
  slot: number | null;
  createdAt: string;
  updatedAt: string;
}

// Used until the daemon's list arrives, so that the panel can already name and offer agents.
export const fallbackBackends: Backend[] = [
  { id: "codex", name: "Codex", available: true, models: [] },
  { id: "claude", name: "Claude Code", available: true, models: [] },
  { id: "cursor", name: "Cursor", available: false, models: [] },
  { id: "antigravity", name: "Antigravity", available: false, models: [] },
  { id: "pi", name: "Pi", available: false, models: [] },
];

const str = (v: unknown): string => (typeof v === "string" ? v : "");
const num = (v: unknown): number => (typeof v === "number" && Number.isFinite(v) ? v : 0);

export function toBackend(s: AgentStatus): Backend {
  const models = Array.isArray(s.models) ? (s.models as Record<string, unknown>[]) : [];
  return {
    id: s.id,
    name: s.name || s.id,
    available: s.available === true,
    version: s.version,
    detail: s.detail,
    models: models
      .filter((m) => m && typeof m.id === "string")
      .map((m) => ({
        id: str(m.id),
        name: str(m.name) || str(m.id),
        description: str(m.description) || undefined,
        textOnly: m.textOnly === true,
        definedIn: str(m.definedIn) || undefined,
      })),
    defaultModel: str(s.defaultModel) || undefined,
  };
}

export function toSession(s: SessionInfo): Session {
  return {
    id: s.id,
    docId: str(s.docId),
    backend: str(s.backend),
    title: str(s.title),
    model: str(s.model),
    running: s.running === true,
    groupId: str(s.groupId),
    parentId: str(s.parentId),
    variant: num(s.variant),
    slot: typeof s.slot === "number" ? s.slot : null,
    createdAt: str(s.createdAt),
    updatedAt: str(s.updatedAt),
  };
}

export const backendColors: Record<string, string> = {
  codex: "#3FC7A0",
  claude: "#E58A5F",
  cursor: "#6CA8FF",
  antigravity: "#4FD1E8",
  pi: "#F2C14E",
  builtin: "#F27FB2",
};
export const otherColor = "#9B87FF";
const memberPalette = ["#9B87FF", "#6CA8FF", "#F2C14E", "#F27FB2", "#3FC7A0", "#E58A5F", "#7FD6E8"];

export const backendColor = (backend: string): string => backendColors[backend] ?? otherColor;

// The first member wears its backend's colour; the others take turns through the palette
// without it, so that no two neighbours of one conversation look alike.
export function memberColor(backend: string, position: number): string {
  const own = backendColor(backend);
  if (position <= 0) return own;
  const rest = memberPalette.filter((c) => c !== own);
  return rest[(position - 1) % 6];
}

export const groupOf = (s: Session): string => s.groupId || s.id;

// Members of one conversation: main sessions first, then by variant, then by age.
export function membersOf(sessions: Session[], group: string): Session[] {
  return sessions
    .filter((s) => groupOf(s) === group)
    .sort((a, b) => {
      const am = a.parentId ? 1 : 0;
      const bm = b.parentId ? 1 : 0;
      if (am !== bm) return am - bm;
      if (a.variant !== b.variant) return a.variant - b.variant;
      return a.createdAt < b.createdAt ? -1 : a.createdAt > b.createdAt ? 1 : 0;
    });
}

export interface Conversation {
  id: string;
  title: string;
  members: Session[];
}

// One entry per group, in the order the daemon lists sessions (most recent first).
export function conversationsOf(sessions: Session[]): Conversation[] {
  const out: Conversation[] = [];
  const seen = new Set<string>();
  for (const s of sessions) {
    const g = groupOf(s);
    if (seen.has(g)) continue;
    seen.add(g);
    const members = membersOf(sessions, g);
    const root = members.find((m) => m.id === g) ?? members[0];
    out.push({ id: g, title: root.title || "New conversation", members });
  }
  return out;
}

export const slotNames = ["Graphite", "Charcoal", "Pastel", "Ink", "Chalk", "Sepia"];

export const slotOf = (s: Session): number => (s.slot !== null ? s.slot : s.variant > 0 ? s.variant - 1 : 0);

export const slotName = (slot: number): string => slotNames[slot] ?? `Agent ${slot + 1}`;

export function slotLabel(s: Session, members: Session[]): string {
  if (s.parentId && s.slot === null) return s.title || "Sub-agent";
  const slot = slotOf(s);
  const name = slotName(slot);
  const clash = members.some((m) => m.id !== s.id && !m.parentId && m.variant > 0 && slotOf(m) === slot);
  return clash && s.variant > 0 ? `${name} · V${s.variant}` : name;
}

export function roleOf(s: Session): string {
  if (s.parentId) return s.title || "Sub-agent";
  return s.variant > 0 ? `Variant ${s.variant}` : "Main";
}

export interface AgentIdentity {
  label: string;
  color: string;
  running: boolean;
}

export const unknownAgent: AgentIdentity = { label: "Agent", color: otherColor, running: false };

export function backendName(backends: Backend[], id: string): string {
  return (backends.length > 0 ? backends : fallbackBackends).find((b) => b.id === id)?.name ?? (id || "Agent");
}

// Labels and colours an actor of document events: a session of this document by its backend,
// its place in its conversation and its slot; anything else as a plain "Agent".
export function identifyAgent(actor: string, sessions: Session[], backends: Backend[]): AgentIdentity {
  if (!actor || actor === "external") return unknownAgent;
  const s = sessions.find((x) => x.id === actor);
  if (!s) return unknownAgent;
  const name = backendName(backends, s.backend);
  const members = membersOf(sessions, groupOf(s));
  const position = Math.max(0, members.findIndex((m) => m.id === s.id));
  let label = name;
  if (members.length >= 2) {
    if (s.parentId) {
      const k = members.filter((m) => m.parentId).findIndex((m) => m.id === s.id) + 1;
      label = `${name} · Sub-agent ${k}`;
    } else {
      label = `${name} · ${slotLabel(s, members)}`;
    }
  }
  return { label, color: memberColor(s.backend, position), running: s.running };
}
