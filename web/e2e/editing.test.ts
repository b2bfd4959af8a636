// Selection commands and the layer clipboard in Chromium against the real daemon: the operations
// the keys and the clipboard send, read from the edit requests, and the pause while an agent works
// (the fake Claude Code waiting in its scenario).
import { beforeAll, describe, expect, it } from "vitest";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { session, type DocInfo } from "./session";

const e2e = session({ agents: true, context: { viewport: { width: 1300, height: 860 } } });
const { D, create, edit, scenarios } = e2e;

beforeAll(async () => {
  await e2e.context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: e2e.daemon.url });
});

const rect = (name: string, x: number, y: number) => ({ type: "rectangle", name, x, y, width: 30, height: 20, fill: "#3366FF" });

// Frame "F" at (100, 100) without layout holding the rectangles R1 (10, 10), R2 (50, 10), R3 (10, 80).
async function makeDoc(name: string): Promise<{ doc: DocInfo; ids: Record<string, string> }> {
  const doc = await create(name);
  await edit(doc.id, [
    { op: "insert", parent: "document", node: { type: "frame", name: "F", x: 100, y: 100, width: 400, height: 300, layout: "none",
      fill: "#FFFFFF", children: [rect("R1", 10, 10), rect("R2", 50, 10), rect("R3", 10, 80)] } },
  ]);
  return { doc, ids: await idsOf(doc.id) };
}

async function idsOf(docId: string): Promise<Record<string, string>> {
  const content = await e2e.daemon.api<{ content: string }>(D(docId));
  const ids: Record<string, string> = {};
  const walk = (n: { id?: string; name?: string; children?: unknown[] }) => {
    if (n.id && n.name) ids[n.name] = n.id;
    for (const c of n.children ?? []) walk(c as typeof n);
  };
  walk(JSON.parse(content.content));
  return ids;
}

interface Opened {
  page: Page;
  edits: unknown[][];
}

function watch(page: Page): unknown[][] {
  const edits: unknown[][] = [];
  page.on("request", (r) => {
    if (r.method() === "POST" && r.url().endsWith("/edit")) edits.push((JSON.parse(r.postData() ?? "{}") as { ops: unknown[] }).ops);
  });
  return edits;
}

async function ready(page: Page, frames: number) {
  await expect.poll(() => page.getByTestId("canvas-world").locator("iframe").count(), { timeout: 90_000 }).toBe(frames);
  await expect.poll(() => page.locator("iframe").evaluateAll((fs) => fs.every((f) => (f as HTMLIFrameElement).contentDocument?.querySelector("[data-pid]")))).toBe(true);
}

async function open(doc: DocInfo, frames = 1): Promise<Opened> {
  const page = await e2e.context.newPage();
  const edits = watch(page);
  await page.goto(`${e2e.daemon.url}/#/project/${doc.id}`);
  await ready(page, frames);
  return { page, edits };
}

async function view(page: Page) {
  const [x, y, zoom] = ((await page.getByTestId("canvas-world").getAttribute("data-viewport")) ?? "").split(" ").map(Number);
  return { x, y, zoom };
}

async function clickAt(page: Page, cx: number, cy: number) {
  const v = await view(page);
  const r = (await page.getByTestId("canvas").boundingBox())!;
  await page.mouse.click(r.x + v.x + cx * v.zoom, r.y + v.y + cy * v.zoom);
}

const selected = (page: Page) =>
  page.getByTestId("selection-outline").evaluateAll((els) => els.map((e) => e.getAttribute("data-node-id")).sort());

// The frame F selected, then its children: Enter selects the first, Mod+A its siblings.
async function selectChildren(page: Page, ids: Record<string, string>) {
  await clickAt(page, 300, 380);
  await expect.poll(() => selected(page)).toEqual([ids.F]);
  await page.keyboard.press("Enter");
  await expect.poll(() => selected(page)).toEqual([ids.R1]);
  await page.keyboard.press("Control+a");
  await expect.poll(() => selected(page)).toEqual([ids.R1, ids.R2, ids.R3].sort());
}

describe("selection commands", () => {
  it("groups three rectangles at their union in the frame and selects the group", async () => {
    const { doc, ids } = await makeDoc("Group");
    const { page, edits } = await open(doc);
    await selectChildren(page, ids);
    await page.keyboard.press("Control+g");
    await expect.poll(() => edits.length).toBe(1);
    expect(edits[0]).toEqual([
      { op: "insert", parent: ids.F, node: { type: "group", name: "Group 1", x: 10, y: 10 } },
      { op: "move", id: ids.R1, parent: "$0" },
      { op: "update", id: ids.R1, props: { x: 0, y: 0 } },
      { op: "move", id: ids.R2, parent: "$0" },
      { op: "update", id: ids.R2, props: { x: 40, y: 0 } },
      { op: "move", id: ids.R3, parent: "$0" },
      { op: "update", id: ids.R3, props: { x: 0, y: 70 } },
      { op: "move", id: "$0", parent: ids.F, index: 0 },
    ]);
    // The request is out; the group exists once the edit has been answered.
    await expect.poll(async () => (await idsOf(doc.id))["Group 1"]).toBeDefined();
    const after = await idsOf(doc.id);
    await expect.poll(() => selected(page)).toEqual([after["Group 1"]]);
  });

  it("walks siblings with Tab, wrapping, and goes up with Shift+Enter; Mod+] on the top-most sends nothing", async () => {
    const { doc, ids } = await makeDoc("Walk");
    const { page, edits } = await open(doc);
    await clickAt(page, 300, 380);
    await page.keyboard.press("Enter");
    await expect.poll(() => selected(page)).toEqual([ids.R1]);
    await page.keyboard.press("Shift+Tab");
    await expect.poll(() => selected(page)).toEqual([ids.R3]);
    await page.keyboard.press("Control+]");
    await page.keyboard.press("Tab");
    await expect.poll(() => selected(page)).toEqual([ids.R1]);
    await page.keyboard.press("Shift+Enter");
    await expect.poll(() => selected(page)).toEqual([ids.F]);
    await page.waitForTimeout(300);
    expect(edits).toEqual([]);
  });

  it("refuses a boolean of one rectangle with a toast", async () => {
    const { doc, ids } = await makeDoc("Refuse");
    const { page, edits } = await open(doc);
    await clickAt(page, 300, 380);
    await page.keyboard.press("Enter");
    await expect.poll(() => selected(page)).toEqual([ids.R1]);
    await page.keyboard.press("Control+Alt+u");
    await expect.poll(() => page.getByText("Booleans combine two or more shapes in the same parent.").count()).toBe(1);
    expect(edits).toEqual([]);
  });

  it("duplicates with Mod+D and selects the copy, then deletes it with Delete", async () => {
    const { doc, ids } = await makeDoc("Duplicate");
    const { page, edits } = await open(doc);
    await clickAt(page, 300, 380);
    await page.keyboard.press("Control+d");
    await expect.poll(() => edits.length).toBe(1);
    expect(edits[0]).toEqual([{ op: "copy", id: ids.F, parent: "document", index: 1, props: { x: 540 } }]);
    await expect.poll(async () => (await selected(page)).filter((id) => id !== ids.F).length).toBe(1);
    const [copy] = await selected(page);
    // The page tree learns of the copy shortly after its render: until then Delete finds nothing.
    await expect.poll(async () => {
      if (edits.length < 2) await page.keyboard.press("Delete");
      return edits.length;
    }, { timeout: 30_000 }).toBe(2);
    expect(edits[1]).toEqual([{ op: "delete", id: copy }]);
    await expect.poll(() => selected(page)).toEqual([]);
  });
});

describe("layer clipboard", () => {
  it("pastes by id within the document and without ids into another", async () => {
    const { doc, ids } = await makeDoc("Source");
    const other = await create("Target");
    await edit(other.id, [{ op: "insert", parent: "document", node: { type: "frame", name: "T", x: 0, y: 0, width: 200, height: 200, layout: "none" } }]);
    const { page, edits } = await open(doc);
    await clickAt(page, 300, 380);
    await page.keyboard.press("Enter");
    await expect.poll(() => selected(page)).toEqual([ids.R1]);
    await page.keyboard.press("Control+c");
    expect(await page.evaluate(() => navigator.clipboard.readText())).toMatch(/^vantle-layers:[0-9a-z]+$/);
    await page.keyboard.press("Control+v");
    await expect.poll(() => edits.length).toBe(1);
    expect(edits[0]).toEqual([{ op: "copy", id: ids.R1, parent: ids.F, index: 1 }]);

    // The same page opens the other document: the copied layers are still in its memory.
    const targetIds = await idsOf(other.id);
    await page.evaluate((id) => (location.hash = `#/project/${id}`), other.id);
    await expect.poll(() => page.locator(`iframe[data-frame-id="${targetIds.T}"]`).count(), { timeout: 90_000 }).toBe(1);
    await ready(page, 1);
    await page.keyboard.press("Escape");
    await page.keyboard.press("Control+v");
    await expect.poll(() => edits.length).toBe(2);
    expect(edits[1]).toEqual([{ op: "insert", parent: "document", node: { type: "rectangle", name: "R1", x: 10, y: 10, width: 30, height: 20, fill: "#3366FF" } }]);
  });

  it("pastes plain text as a text layer at the view centre in the frame there, even with layers copied before", async () => {
    const { doc, ids } = await makeDoc("Text");
    const { page, edits } = await open(doc);
    await clickAt(page, 300, 380);
    await expect.poll(() => selected(page)).toEqual([ids.F]);
    await page.keyboard.press("Control+c");
    await page.keyboard.press("Escape");
    await expect.poll(() => selected(page)).toEqual([]);
    await page.evaluate(() => navigator.clipboard.writeText("a\r\nb"));
    await page.keyboard.press("Control+v");
    await expect.poll(() => edits.length).toBe(1);
    const ops = edits[0] as { op: string; parent: string; node: { type: string; name: string; content: string; x: number; y: number } }[];
    expect(ops).toHaveLength(1);
    expect(ops[0]).toMatchObject({ op: "insert", parent: ids.F, node: { type: "text", name: "Text 1", content: "a\nb" } });
    // The view is fitted to the frame, so its centre is near the frame's middle.
    expect(Math.abs(ops[0].node.x - 200)).toBeLessThan(40);
    expect(Math.abs(ops[0].node.y - 150)).toBeLessThan(40);
  });

  it("cut while an agent works shows the pause text, deletes nothing and leaves the marker", async () => {
    const { doc, ids } = await makeDoc("Paused");
    writeFileSync(join(scenarios, "hold.json"), JSON.stringify([{ text: "Working on it" }, { waitFor: "hold.release" }]));
    const { page, edits } = await open(doc);
    // Until the backends are read the composer would send the prompt to an agent that is not there.
    await page.getByRole("button", { name: /^Choose model, Claude Code/ }).waitFor({ timeout: 90_000 });
    await page.getByLabel("Design prompt").fill("scenario:hold Wait");
    await page.getByLabel("Design prompt").press("Enter");
    await expect.poll(() => page.getByText("editing is paused").count(), { timeout: 90_000 }).toBe(1);
    await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
    await clickAt(page, 300, 380);
    await expect.poll(() => selected(page)).toEqual([ids.F]);
    await page.keyboard.press("Control+x");
    await expect.poll(() => page.locator("[data-sonner-toast]").filter({ hasText: "Wait for it to finish, or stop it to edit." }).count()).toBeGreaterThan(0);
    await page.waitForTimeout(400);
    expect(edits).toEqual([]);
    expect(await page.evaluate(() => navigator.clipboard.readText())).toMatch(/^vantle-layers:/);
    expect(await selected(page)).toEqual([ids.F]);
  });
});
