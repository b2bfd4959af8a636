// The "/" menu: when it opens, what it lists, and what picking an item leaves in the text.
import type { SkillEntry } from "../../daemon/types";

export const maxSkills = 4;
export const tooManySkills = "Invoke at most 4 skills in one prompt.";
export const addSkillLabel = "Add SKILL.md or .zip…";

export type CommandName = "clear" | "compact";
export const commandText: Record<CommandName, string> = {
  clear: "Start a new conversation with a fresh context",
  compact: "Summarize this conversation to free up context",
};

export interface SlashQuery {
  start: number; // where the "/" is
  end: number; // the caret
  query: string;
}

// Open when the text before the caret ends in "/" and a run of characters that are neither white
// space nor "/", the "/" standing at the start or after white space.
export function slashQuery(text: string, caret: number): SlashQuery | null {
  const before = text.slice(0, caret);
  const m = /(^|\s)\/([^\s/]*)$/.exec(before);
  if (!m) return null;
  const start = m.index + m[1].length;
  return { start, end: caret, query: m[2] };
}

export type SlashItem =
  | { kind: "command"; name: CommandName }
  | { kind: "skill"; skill: SkillEntry }
  | { kind: "add" };

export function slashItems(query: string, commands: CommandName[], skills: SkillEntry[], chosen: string[]): SlashItem[] {
  const q = query.toLowerCase();
  const items: SlashItem[] = commands.filter((c) => c.includes(q)).map((name) => ({ kind: "command", name }));
  const starts: SkillEntry[] = [];
  const names: SkillEntry[] = [];
  const described: SkillEntry[] = [];
  for (const s of skills) {
    if (chosen.includes(s.id)) continue;
    const name = s.name.toLowerCase();
    if (name.startsWith(q)) starts.push(s);
    else if (name.includes(q)) names.push(s);
    else if (q.length > 2 && (s.description ?? "").toLowerCase().includes(q)) described.push(s);
  }
  for (const s of [...starts, ...names, ...described]) items.push({ kind: "skill", skill: s });
  items.push({ kind: "add" });
  return items;
}

// Enter and Tab pick the highlight, but not the add item alone after a typed query.
export const canPick = (query: string, items: SlashItem[]) => !(query !== "" && items.length === 1 && items[0].kind === "add");

// The text without the "/", the query and one space after it; the caret goes where the "/" was.
export function withoutQuery(text: string, q: SlashQuery): { text: string; caret: number } {
  let end = q.end;
  if (text[end] === " ") end++;
  return { text: text.slice(0, q.start) + text.slice(end), caret: q.start };
}

export const wrap = (i: number, n: number) => (n === 0 ? 0 : ((i % n) + n) % n);
