// Comment threads as the client reads them, and the plain rules of comment mode: anchors, pin
// positions, pages of threads, author colours, activity times, the body limit and placements.
import { labelTextColor } from "../canvas/activity/colors";
import type { Point, Size } from "../geometry/viewport";
import type { DocNode } from "../document/expand";
import type { Anchor } from "../stores/commentsUi";
import { isObject } from "../util/isObject";

export interface Author {
  kind: string;
  name: string;
  actor?: string;
}

export interface Comment {
  id: string;
  author: Author;
  body: string;
  createdAt: string;
}

export interface Thread {
  id: string;
  anchor: Anchor;
  resolved: boolean;
  resolvedBy?: Author;
  resolvedAt?: string;
  comments: Comment[];
}

const str = (v: unknown): string | undefined => (typeof v === "string" ? v : undefined);
const num = (v: unknown): number => (typeof v === "number" && Number.isFinite(v) ? v : 0);

function point(v: unknown): Point | undefined {
  return isObject(v) && typeof v.x === "number" && typeof v.y === "number" ? { x: v.x, y: v.y } : undefined;
}

function author(v: unknown): Author {
  if (!isObject(v)) return { kind: "", name: "" };
  const a: Author = { kind: str(v.kind) ?? "", name: str(v.name) ?? "" };
  const actor = str(v.actor);
  if (actor) a.actor = actor;
  return a;
}

// One thread of the daemon's answer; null for an entry without an id.
export function parseThread(v: unknown): Thread | null {
  if (!isObject(v) || typeof v.id !== "string") return null;
  const a = isObject(v.anchor) ? v.anchor : {};
  const anchor: Anchor = { x: num(a.x), y: num(a.y) };
  if (str(a.page)) anchor.page = str(a.page);
  if (str(a.node)) anchor.node = str(a.node);
  const at = point(a.at);
  if (at) anchor.at = at;
  const comments = (Array.isArray(v.comments) ? v.comments : [])
    .filter(isObject)
    .map((c) => ({ id: str(c.id) ?? "", author: author(c.author), body: str(c.body) ?? "", createdAt: str(c.createdAt) ?? "" }));
  const t: Thread = { id: v.id, anchor, resolved: v.resolved === true, comments };
  if (isObject(v.resolvedBy)) t.resolvedBy = author(v.resolvedBy);
  if (str(v.resolvedAt)) t.resolvedAt = str(v.resolvedAt);
  return t;
}

export function parseThreads(v: unknown): Thread[] {
  const list = isObject(v) && Array.isArray(v.threads) ? v.threads : [];
  return list.map(parseThread).filter((t): t is Thread => t !== null);
}

export interface PinPlace extends Point {
  deleted: boolean;
}

// Where a thread's pin sits in canvas units: the anchor node's current box plus the offset; without
// a box the stored point (deleted when the node is gone); a canvas anchor at its own point.
export function pinPosition(
  anchor: Anchor,
  boxOf: (id: string) => Point | undefined,
  exists: (id: string) => boolean,
): PinPlace | null {
  if (!anchor.node) return { x: anchor.x, y: anchor.y, deleted: false };
  const box = boxOf(anchor.node);
  if (box) return { x: box.x + anchor.x, y: box.y + anchor.y, deleted: false };
  if (anchor.at) return { x: anchor.at.x, y: anchor.at.y, deleted: !exists(anchor.node) };
  return null;
}

export interface PageTree {
  id: string;
  name: string;
  children: DocNode[];
}

const kids = (n: DocNode): DocNode[] => (Array.isArray(n.children) ? n.children : []);

// Every node of the document by id, over all pages.
export function indexNodes(pages: PageTree[]): Map<string, { node: DocNode; page: string }> {
  const out = new Map<string, { node: DocNode; page: string }>();
  const walk = (n: DocNode, page: string) => {
    if (!n || typeof n.id !== "string") return;
    out.set(n.id, { node: n, page });
    for (const c of kids(n)) walk(c, page);
  };
  for (const p of pages) for (const n of p.children) walk(n, p.id);
  return out;
}

// A node id, or an instance path whose first segment is a node, found in the document.
export function findNode(nodes: Map<string, { node: DocNode; page: string }>, id: string) {
  return nodes.get(id) ?? nodes.get(id.split("/")[0]);
}

// The page of a thread: the page holding its anchor node, else its anchor's page when that page
// exists, else the first page.
export function threadPage(
  anchor: Anchor,
  pages: PageTree[],
  nodes: Map<string, { node: DocNode; page: string }>,
): string | null {
  if (anchor.node) {
    const found = findNode(nodes, anchor.node);
    if (found) return found.page;
  }
  if (anchor.page && pages.some((p) => p.id === anchor.page)) return anchor.page;
  return pages[0]?.id ?? null;
}

// The name a thread shows for its layer: the node's name, else its type, else "Layer".
export function layerName(node: DocNode | undefined): string {
  const name = typeof node?.name === "string" && node.name !== "" ? node.name : undefined;
  const type = typeof node?.type === "string" && node.type !== "" ? node.type : undefined;
  return name ?? type ?? "Layer";
}

export const userColor = "#7C5CFF";
export const otherAgentColor = "#9B87FF";

export function authorColor(a: Author | undefined, agentColor: (actor: string) => string): string {
  if (!a) return otherAgentColor;
  if (a.kind === "user") return userColor;
  if (a.actor) return agentColor(a.actor);
  return otherAgentColor;
}

export interface AvatarLook {
  letter: string;
  background: string;
  color: string;
}

export function avatarOf(a: Author | undefined, agentColor: (actor: string) => string): AvatarLook {
  const background = authorColor(a, agentColor);
  const first = a?.name ? Array.from(a.name)[0] : undefined;
  return { letter: first ?? "?", background, color: labelTextColor(background) };
}

const ms = (iso: string | undefined): number => {
  if (!iso) return NaN;
  return Date.parse(iso);
};

// The later of the last comment's time and the resolution time, in ms (NaN when neither is known).
export function lastActivity(t: Thread): number {
  const last = ms(t.comments[t.comments.length - 1]?.createdAt);
  const resolved = ms(t.resolvedAt);
  if (Number.isNaN(last)) return resolved;
  if (Number.isNaN(resolved)) return last;
  return Math.max(last, resolved);
}

const minute = 60_000;
const hour = 60 * minute;
const day = 24 * hour;

export function relativeTime(at: number, now: number, localDate: (at: number) => string = (t) => new Date(t).toLocaleDateString()): string {
  if (Number.isNaN(at)) return "";
  const d = now - at;
  if (d < minute) return "now";
  if (d < hour) return `${Math.floor(d / minute)}m`;
  if (d < day) return `${Math.floor(d / hour)}h`;
  if (d < 7 * day) return `${Math.floor(d / day)}d`;
  return localDate(at);
}

// The body limit counts code points, as the daemon does, so no body it accepts is refused here.
export const maxBody = 4000;
export const counterFrom = 3800;

export const codePoints = (s: string): number => Array.from(s).length;

export interface BodyCheck {
  length: number;
  counter: string | null;
  over: boolean;
  sendable: boolean;
}

export function checkBody(text: string): BodyCheck {
  const length = codePoints(text);
  const trimmed = text.trim();
  const over = codePoints(trimmed) > maxBody;
  return {
    length,
    counter: length > counterFrom ? `${length} / ${maxBody}` : null,
    over,
    sendable: trimmed !== "" && !over,
  };
}

export const popoverWidth = 288;

export interface PopoverPlace {
  left: number;
  top: number;
  maxHeight: number;
}

// The popover beside the pin point p inside an area of size a: to the right when it fits, else
// flipped to the left; kept below the top edge and clear of the toolbar at the bottom.
export function placePopover(p: Point, a: Size): PopoverPlace {
  const right = p.x + 24;
  const left = right + popoverWidth <= a.width - 8 ? right : Math.max(8, p.x - popoverWidth - 12);
  const top = Math.max(8, Math.min(p.y - 36, a.height - 72 - 240));
  return { left, top, maxHeight: Math.max(160, a.height - 72 - top) };
}

export const replyCount = (t: Thread): number => Math.max(0, t.comments.length - 1);

export const repliesText = (n: number): string => (n === 1 ? "1 reply" : `${n} replies`);

// The accessible name of a pin.
export function pinName(t: Thread, deleted: boolean): string {
  const name = t.comments[0]?.author.name || "someone";
  let out = `Comment by ${name}`;
  const n = replyCount(t);
  if (n > 0) out += `, ${repliesText(n)}`;
  if (deleted) out += ", layer deleted";
  if (t.resolved) out += ", resolved";
  return out;
}

// Pins shown on a page: none while hidden; resolved threads only while open.
export function showsPin(t: Thread, page: string | null, current: string | null, hidden: boolean, openId: string | null): boolean {
  if (hidden || page === null || page !== current) return false;
  return !t.resolved || t.id === openId;
}

export type StatusFilter = "open" | "resolved";

// The panel's threads: by status and, unless all pages are shown, the current page; newest
// activity first (threads without a known time last).
export function panelThreads(
  threads: Thread[],
  status: StatusFilter,
  page: string | null,
  pageOf: (t: Thread) => string | null,
): Thread[] {
  const keep = threads.filter((t) => t.resolved === (status === "resolved") && (page === null || pageOf(t) === page));
  const at = new Map<Thread, number>();
  for (const t of keep) {
    const v = lastActivity(t);
    at.set(t, Number.isNaN(v) ? -Infinity : v);
  }
  return keep.sort((a, b) => at.get(b)! - at.get(a)!);
}

// The viewport that puts canvas point p in the middle of a view of the given size at a zoom.
export function centreOn(p: Point, size: Size, zoom: number): { x: number; y: number; zoom: number } {
  return { x: size.width / 2 - p.x * zoom, y: size.height / 2 - p.y * zoom, zoom };
}
