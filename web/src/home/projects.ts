// The project list of Home and Projects: which entries, in which order.
import type { DocumentList, RecentFile } from "../daemon/types";

// An entry is a recent file as the daemon lists it; an open document that is not among them
// takes the same shape.
export type ProjectEntry = RecentFile;

// Recent files first, then every open document that is not among them.
export function projectEntries(list: DocumentList | undefined): ProjectEntry[] {
  const files = list?.files ?? [];
  const seen = new Set(files.map((f) => f.id));
  const out: ProjectEntry[] = files.map((f) => ({ ...f }));
  for (const d of list?.documents ?? []) {
    if (seen.has(d.id)) continue;
    seen.add(d.id);
    out.push({ id: d.id, path: d.path, name: d.name, modifiedAt: "", open: true, managed: false });
  }
  return out;
}

export interface TimeKey {
  seconds: number;
  fraction: string;
}

const rfc3339 = /^(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2})(?:\.(\d{1,9}))?(Z|[+-]\d{2}:\d{2})$/i;

// The daemon writes 0 to 9 fraction digits, so texts do not sort as times ("…:51Z" after
// "…:51.5Z"): split whole seconds from the fraction and compare both.
export function timeKey(text: string): TimeKey | null {
  const m = rfc3339.exec(text);
  if (!m) return null;
  const ms = Date.parse(m[1] + m[3]);
  if (Number.isNaN(ms)) return null;
  return { seconds: ms / 1000, fraction: (m[2] ?? "").padEnd(9, "0") };
}

export function compareTimes(a: TimeKey, b: TimeKey): number {
  if (a.seconds !== b.seconds) return a.seconds - b.seconds;
  return a.fraction < b.fraction ? -1 : a.fraction > b.fraction ? 1 : 0;
}

export type SortKey = "updated" | "name";
export type Filter = "recent" | "starred";

export function visibleProjects(
  entries: ProjectEntry[],
  opts: { search: string; filter: Filter; starred: string[]; sort: SortKey },
): ProjectEntry[] {
  const needle = opts.search.trim().toLowerCase();
  const starred = new Set(opts.starred);
  let out = entries.filter((e) => !needle || e.name.toLowerCase().includes(needle));
  if (opts.filter === "starred") out = out.filter((e) => starred.has(e.path));
  if (opts.sort === "name") return out.slice().sort((a, b) => a.name.localeCompare(b.name));
  const keyed = out.map((e) => ({ e, k: timeKey(e.modifiedAt) }));
  keyed.sort((a, b) => {
    if (a.k && b.k) return compareTimes(b.k, a.k);
    if (a.k) return -1;
    if (b.k) return 1;
    return 0;
  });
  return keyed.map((x) => x.e);
}

const months = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];

export function editedLabel(modifiedAt: string): string {
  if (!modifiedAt) return "Open now";
  const key = timeKey(modifiedAt);
  if (!key) return "Open now";
  const d = new Date(key.seconds * 1000);
  return `Edited ${months[d.getMonth()]} ${d.getDate()}`;
}

export function countLabel(n: number): string {
  return `·  ${n} ${n === 1 ? "project" : "projects"} on this device`;
}
