// One Chromium and one daemon for a test file, started before its tests and stopped after them,
// with the daemon calls most tests make to set up their documents.
import { afterAll, afterEach, beforeAll, expect } from "vitest";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { Browser, BrowserContext, BrowserContextOptions, Page } from "playwright-core";
import { launchBrowser } from "./browser";
import { startDaemon, type Daemon } from "./daemon";

export interface DocInfo {
  id: string;
  path: string;
  name: string;
}

// A node of a document as the daemon stores it.
export interface DocNode {
  id: string;
  name?: string;
  type?: string;
  children?: DocNode[];
  [key: string]: unknown;
}

// The named nodes of a document tree by name (the last of a name wins).
export function byName(root: DocNode): Record<string, DocNode> {
  const out: Record<string, DocNode> = {};
  const walk = (n: DocNode) => {
    if (n.name) out[n.name] = n;
    for (const c of n.children ?? []) walk(c);
  };
  walk(root);
  return out;
}

export interface SessionOptions {
  daemon?: NonNullable<Parameters<typeof startDaemon>[0]>;
  // A context shared by the file's tests, its pages closed after each test: a page left open
  // holds event streams and would starve the next ones of connections. Without it tests open
  // their pages on the browser themselves.
  context?: BrowserContextOptions;
  // The fake Claude Code of fixtures as the daemon's Claude Code (and no Codex), playing the
  // scenarios the tests write into `scenarios`, logging what reaches it to `agentLog`.
  agents?: boolean;
}

export interface Session {
  // Filled in before the file's tests; `context` only when asked for.
  browser: Browser;
  context: BrowserContext;
  daemon: Daemon;
  // The fake agent's scenarios folder and log; empty without agents.
  scenarios: string;
  agentLog: string;
  D(id: string): string;
  create(name: string): Promise<DocInfo>;
  edit(id: string, ops: unknown[], page?: string): Promise<{ ids: string[] }>;
  // The document's stored tree, read fresh from the daemon.
  content(id: string): Promise<DocNode>;
  // A new document holding the given top-level nodes.
  makeDoc(name: string, nodes: unknown[]): Promise<DocInfo>;
  // The document's editor in a new page of `context`, once its canvas shows `frames` frames and
  // has fitted its view. The limits leave room for a loaded machine.
  openCanvas(doc: DocInfo, frames: number): Promise<Page>;
}

const fakeClaude = join(__dirname, "fixtures", "fake-claude");

// Registers the file's hooks; call it once at the top level of a test file.
export function session(opts: SessionOptions = {}): Session {
  const scenarios = opts.agents ? mkdtempSync(join(tmpdir(), "vantle-fake-claude-")) : "";
  const agentLog = opts.agents ? join(scenarios, "log.jsonl") : "";
  const D = (id: string) => `/api/documents/${id}`;
  const s = {
    scenarios,
    agentLog,
    D,
    create: (name: string) => s.daemon.api<DocInfo>("/api/documents", { method: "POST", body: { name } }),
    edit: (id: string, ops: unknown[], page?: string) =>
      s.daemon.api<{ ids: string[] }>(D(id) + "/edit", { method: "POST", body: page ? { ops, page } : { ops } }),
    content: async (id: string) => JSON.parse((await s.daemon.api<{ content: string }>(D(id))).content) as DocNode,
    makeDoc: async (name: string, nodes: unknown[]) => {
      const doc = await s.create(name);
      await s.edit(doc.id, nodes.map((node) => ({ op: "insert", parent: "document", node })));
      return doc;
    },
    openCanvas: async (doc: DocInfo, frames: number) => {
      const page = await s.context.newPage();
      await page.goto(`${s.daemon.url}/#/project/${doc.id}`);
      const world = page.getByTestId("canvas-world");
      await expect.poll(() => world.locator("iframe").count(), { timeout: 90_000 }).toBe(frames);
      await expect.poll(async () => (await world.getAttribute("data-viewport")) !== "0 0 1", { timeout: 30_000 }).toBe(true);
      return page;
    },
  } as Session;

  beforeAll(async () => {
    let daemonOpts = opts.daemon ?? {};
    if (opts.agents) {
      // The daemon passes its environment on to the agents it runs.
      process.env.FAKE_CLAUDE_SCENARIOS = scenarios;
      process.env.FAKE_CLAUDE_LOG = agentLog;
      daemonOpts = { ...daemonOpts, config: { claude_path: fakeClaude, codex_path: join(scenarios, "no-codex"), ...daemonOpts.config } };
    }
    [s.browser, s.daemon] = await Promise.all([launchBrowser(), startDaemon(daemonOpts)]);
    if (opts.context) s.context = await s.browser.newContext(opts.context);
  });

  afterAll(async () => {
    // A fake agent still waiting in a scenario is let go, so that the daemon stops at once.
    if (opts.agents) writeFileSync(join(scenarios, "hold.release"), "");
    await s.context?.close();
    await s.browser?.close();
    await s.daemon?.stop();
    if (opts.agents) rmSync(scenarios, { recursive: true, force: true });
  });

  if (opts.context) {
    afterEach(async () => {
      await Promise.all(s.context.pages().map((p) => p.close()));
    });
  }
  return s;
}

// The canvas viewport of an open editor page, as the canvas world states it.
export async function canvasView(page: Page): Promise<{ x: number; y: number; zoom: number }> {
  const [x, y, zoom] = ((await page.getByTestId("canvas-world").getAttribute("data-viewport")) ?? "").split(" ").map(Number);
  return { x, y, zoom };
}

// The page point over a canvas point.
export async function canvasPoint(page: Page, cx: number, cy: number): Promise<{ x: number; y: number }> {
  const v = await canvasView(page);
  const r = (await page.getByTestId("canvas").boundingBox())!;
  return { x: r.x + v.x + cx * v.zoom, y: r.y + v.y + cy * v.zoom };
}
