// The records the web client reads from the daemon (only the members it uses).

export interface Health {
  ok: boolean;
  version: string;
  protocol: number;
  home?: string;
  pid?: number;
}

export interface DocInfo {
  id: string;
  path: string;
  name: string;
  revision: number;
  dirty: boolean;
}

export interface RecentFile {
  id: string;
  path: string;
  name: string;
  modifiedAt: string;
  open: boolean;
  managed: boolean;
}

export interface DocumentList {
  documents: DocInfo[] | null;
  files: RecentFile[] | null;
}

export interface Pending {
  id: string;
  kind: string;
  prompt?: string;
  nodeId?: string;
  url?: string;
  status: string;
  error?: string;
  actor?: string;
  credit?: unknown;
  createdAt?: string;
}

export interface DocumentContent {
  info: DocInfo;
  root: Record<string, unknown>;
  raw: string;
}

export interface Box {
  x: number;
  y: number;
  w: number;
  h: number;
}

export interface StateChild {
  id: string;
  type: string;
  name?: string;
  box?: Box;
  placeholder?: boolean;
}

export interface DocumentState {
  name: string;
  children: StateChild[] | null;
  pendings: Pending[] | null;
}

export interface Rendered {
  html: string;
  box: Box;
  boxes?: Record<string, Box>;
  hotspots?: unknown[];
  flowStart?: unknown;
  afterDelay?: unknown;
  names?: Record<string, string>;
  warnings?: string[];
}

export type EditOp = Record<string, unknown> & { op: string };

export interface EditResult {
  ids: string[] | null;
  warnings: string[] | null;
}

export interface CodeExport {
  html: string;
  warnings: string[] | null;
}

export interface Asset {
  url: string;
  [key: string]: unknown;
}

export interface FigmaImport {
  layers: number;
  pages: number;
  ids: string[] | null;
  warnings: string[] | null;
}

export interface CommentThreads {
  threads: unknown[] | null;
}

export interface AgentStatus {
  id: string;
  name: string;
  available: boolean;
  version?: string;
  detail?: string;
  [key: string]: unknown;
}

export interface SessionInfo {
  id: string;
  running?: boolean;
  [key: string]: unknown;
}

export interface AgentEvent {
  seq: number;
  type: string;
  at?: string;
  [key: string]: unknown;
}

export interface Skill {
  name: string;
  [key: string]: unknown;
}

export interface StyleSummary {
  slug?: string;
  name?: string;
  [key: string]: unknown;
}

// The settings screen's records.
export interface FieldInfo {
  kind: "text" | "secret" | "choice" | "number" | "toggle";
  live: boolean;
  options?: string[];
  min?: number;
  max?: number;
  default?: string | number | boolean;
}

// A provider key as the daemon shows it: never the key itself.
export interface SecretInfo {
  set: boolean;
  hint?: string;
  source?: "env" | "config";
  env?: string;
}

export interface SettingsView {
  path: string;
  values: Record<string, string | number | boolean | null>;
  secrets: Record<string, SecretInfo>;
  fields: Record<string, FieldInfo>;
  restart: string[] | null;
  vectorizer?: string;
}

export interface TestResult {
  ok: boolean;
  warning?: boolean;
  message: string;
}

// One installed or built-in skill of the composer catalog.
export interface SkillEntry {
  id: string;
  name: string;
  description?: string;
  source: string;
  dir?: string;
}
