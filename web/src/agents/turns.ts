// The transcript's model: the active session's events folded into turns of items.
import type { AgentEvent } from "../daemon/types";

export interface ToolCall {
  kind: string;
  server: string;
  name: string;
  input: unknown;
  output: string;
  image: string;
  status: string;
}

export interface Question {
  question: string;
  header: string;
  options: { label: string; description: string; preview: string }[];
  multiSelect: boolean;
}

export interface Permission {
  tool: string;
  title: string;
  description: string;
  input: unknown;
  auto: boolean;
}

export type Item =
  | { key: string; seq: number; kind: "text"; text: string }
  | { key: string; seq: number; kind: "error"; text: string }
  | { key: string; seq: number; kind: "thinking"; text: string }
  | { key: string; seq: number; kind: "tool"; tool: ToolCall }
  | { key: string; seq: number; kind: "plan"; todos: { text: string; done: boolean }[] }
  | { key: string; seq: number; kind: "permission"; id: string; permission: Permission; status: string }
  | {
      key: string;
      seq: number;
      kind: "question";
      id: string;
      questions: Question[];
      answers: Record<string, string>;
      status: string;
    };

export interface Usage {
  inputTokens: number;
  outputTokens: number;
  cachedInputTokens: number;
  cacheWriteTokens: number;
  turns: number;
}

export interface TurnEnd {
  status: string;
  error: string;
  at: string;
}

export interface Turn {
  seq: number;
  lastSeq: number;
  // Events folded into the turn: a gap filled by a replay changes it, not the seqs at its ends.
  count: number;
  prompt: string;
  images: number;
  files: string[];
  selection: { id: string; name: string; type: string } | null;
  startedAt: string;
  items: Item[];
  usage: Usage | null;
  end: TurnEnd | null;
}

const str = (v: unknown): string => (typeof v === "string" ? v : "");
const num = (v: unknown): number => (typeof v === "number" && Number.isFinite(v) ? v : 0);
const obj = (v: unknown): Record<string, unknown> =>
  v && typeof v === "object" && !Array.isArray(v) ? (v as Record<string, unknown>) : {};

const askUserNames = new Set(["AskUserQuestion", "ask_user", "mcp__vantle__ask_user"]);

// The ask-user tool shows as its question item; its call only matters when it failed.
export function isAskUserTool(t: ToolCall): boolean {
  return (t.kind === "mcp" && t.server === "vantle" && t.name === "ask_user") || askUserNames.has(t.name);
}

export function toTool(v: unknown): ToolCall {
  const t = obj(v);
  return {
    kind: str(t.kind),
    server: str(t.server),
    name: str(t.name),
    input: t.input,
    output: str(t.output),
    image: str(t.image),
    status: str(t.status),
  };
}

function toQuestions(v: unknown): { questions: Question[]; answers: Record<string, string> } | null {
  const q = obj(v);
  const list = Array.isArray(q.questions) ? q.questions : [];
  if (list.length < 1 || list.length > 4) return null;
  const questions: Question[] = [];
  for (const raw of list) {
    const e = obj(raw);
    const options = (Array.isArray(e.options) ? e.options : []).map(obj).filter((o) => str(o.label) !== "");
    if (str(e.question) === "" || options.length === 0) return null;
    questions.push({
      question: str(e.question),
      header: str(e.header),
      options: options.map((o) => ({ label: str(o.label), description: str(o.description), preview: str(o.preview) })),
      multiSelect: e.multiSelect === true,
    });
  }
  const answers: Record<string, string> = {};
  for (const [k, a] of Object.entries(obj(q.answers))) if (typeof a === "string") answers[k] = a;
  return { questions, answers };
}

function itemOf(e: AgentEvent, key: string): Item | null {
  switch (e.type) {
    case "text":
      return str(e.error) ? { key, seq: e.seq, kind: "error", text: str(e.error) } : { key, seq: e.seq, kind: "text", text: str(e.text) };
    case "thinking":
      return { key, seq: e.seq, kind: "thinking", text: str(e.text) };
    case "tool": {
      const tool = toTool(e.tool);
      if (isAskUserTool(tool) && tool.status !== "failed") return null;
      return { key, seq: e.seq, kind: "tool", tool };
    }
    case "todo": {
      const todos = (Array.isArray(e.todos) ? e.todos : []).map(obj).map((t) => ({ text: str(t.text), done: t.done === true }));
      return { key, seq: e.seq, kind: "plan", todos };
    }
    case "permission": {
      const p = obj(e.permission);
      return {
        key,
        seq: e.seq,
        kind: "permission",
        id: str(e.itemId),
        permission: { tool: str(p.tool), title: str(p.title), description: str(p.description), input: p.input, auto: p.auto === true },
        status: str(e.status) || "pending",
      };
    }
    case "question": {
      const q = toQuestions(e.question);
      if (!q) return null;
      return { key, seq: e.seq, kind: "question", id: str(e.itemId), ...q, status: str(e.status) || "pending" };
    }
    default:
      return null;
  }
}

interface Draft {
  turn: Turn;
  items: Map<string, Item>;
  order: string[];
}

function openTurn(e: AgentEvent): Draft {
  const sel = obj(e.selection);
  return {
    turn: {
      seq: e.seq,
      lastSeq: e.seq,
      count: 1,
      prompt: str(e.text),
      images: Array.isArray(e.images) ? e.images.length : 0,
      files: Array.isArray(e.files) ? e.files.filter((f): f is string => typeof f === "string") : [],
      selection: str(sel.id) ? { id: str(sel.id), name: str(sel.name), type: str(sel.type) } : null,
      startedAt: str(e.at),
      items: [],
      usage: null,
      end: null,
    },
    items: new Map(),
    order: [],
  };
}

// Builds the turns from events in seq order. A turn whose first and last seq (and number of
// events) equal those of a turn in `previous` is that same object, so an unchanged turn is
// never drawn again.
export function buildTurns(events: AgentEvent[], previous: Turn[] = []): Turn[] {
  const drafts: Draft[] = [];
  let cur: Draft | null = null;
  for (const e of events) {
    if (e.type === "prompt") {
      cur = openTurn(e);
      drafts.push(cur);
      continue;
    }
    if (!cur) continue;
    cur.turn.lastSeq = e.seq;
    cur.turn.count++;
    if (e.type === "usage") {
      const u = obj(e.usage);
      cur.turn.usage = {
        inputTokens: num(u.inputTokens),
        outputTokens: num(u.outputTokens),
        cachedInputTokens: num(u.cachedInputTokens),
        cacheWriteTokens: num(u.cacheWriteTokens),
        turns: num(u.turns),
      };
      continue;
    }
    if (e.type === "ended") {
      cur.turn.end = { status: str(e.status) || "completed", error: str(e.error), at: str(e.at) };
      continue;
    }
    const key = str(e.itemId) || `seq-${e.seq}`;
    const item = itemOf(e, key);
    if (!item) {
      // A later event that drops its item (an ask-user call that succeeded) removes it.
      if (cur.items.has(key) && e.type === "tool") {
        cur.items.delete(key);
        cur.order = cur.order.filter((k) => k !== key);
      }
      continue;
    }
    if (!cur.items.has(key)) cur.order.push(key);
    cur.items.set(key, item);
  }
  const bySeq = new Map(previous.map((t) => [t.seq, t]));
  return drafts.map((d) => {
    const old = bySeq.get(d.turn.seq);
    if (old && old.lastSeq === d.turn.lastSeq && old.count === d.turn.count) return old;
    d.turn.items = d.order.map((k) => d.items.get(k)!);
    return d.turn;
  });
}

// A turn without an end is still being worked on (or its end was missed).
export const isOpen = (t: Turn): boolean => t.end === null;

export const waitsForUser = (t: Turn): boolean =>
  t.items.some((i) => (i.kind === "permission" || i.kind === "question") && i.status === "pending");

const toolLabels: Record<string, [string, string]> = {
  execute: ["Designing…", "Designed"],
  read_skill: ["Reading the guide…", "Read the guide"],
  get_app_state: ["Checking the canvas…", "Checked the canvas"],
  get_style: ["Choosing a style…", "Chose a style"],
};
const kindLabels: Record<string, [string, string]> = {
  command: ["Running a command…", "Ran a command"],
  file_change: ["Editing files…", "Edited files"],
  web_search: ["Searching the web…", "Searched the web"],
};

export function toolLabel(t: ToolCall): string {
  const running = t.status === "running";
  const pair = (t.kind === "mcp" ? toolLabels[t.name] : undefined) ?? kindLabels[t.kind];
  if (pair) return running ? pair[0] : pair[1];
  return running ? `Using ${t.name}…` : `Used ${t.name}`;
}

export type Step =
  | { kind: "item"; item: Item }
  | { kind: "group"; key: string; label: string; tools: ToolCall[] };

// Consecutive finished tool calls of one label fold into one step.
export function stepsOf(items: Item[]): Step[] {
  const out: Step[] = [];
  for (const item of items) {
    if (item.kind === "tool" && item.tool.status !== "running" && item.tool.status !== "failed") {
      const label = toolLabel(item.tool);
      const last = out[out.length - 1];
      if (last && last.kind === "group" && last.label === label) {
        last.tools.push(item.tool);
        continue;
      }
      out.push({ kind: "group", key: item.key, label, tools: [item.tool] });
      continue;
    }
    out.push({ kind: "item", item });
  }
  return out;
}

// Only inline raster images become pictures: any other address could carry content out.
export function safeImage(src: string): string | null {
  return /^data:image\/(png|jpeg|webp|gif);base64,[A-Za-z0-9+/=\s]*$/i.test(src) ? src : null;
}

// Nodes an ended turn designed: the "names" of its completed execute calls, in order.
export function designedIds(turn: Turn): string[] {
  const ids: string[] = [];
  for (const item of turn.items) {
    if (item.kind !== "tool") continue;
    const t = item.tool;
    if (t.kind !== "mcp" || t.server !== "vantle" || t.name !== "execute" || t.status !== "completed") continue;
    let out: unknown;
    try {
      out = JSON.parse(t.output);
    } catch {
      continue;
    }
    const names = obj(out).names;
    if (names && typeof names === "object") {
      const values = Array.isArray(names) ? names : Object.values(names as Record<string, unknown>);
      for (const v of values) if (typeof v === "string" && !ids.includes(v)) ids.push(v);
    }
  }
  return ids;
}
