// The left sidebar in Chromium against the real daemon: the layers tree (rows, search, flags, keys,
// rename, drag and drop, the row menu), the pages panel, the Components and Slides tabs, and the
// menus while an agent works (the fake Claude Code waiting in its scenario).
import { describe, expect, it } from "vitest";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import type { Locator, Page } from "playwright-core";
import { session, type DocInfo } from "./session";

const e2e = session({ agents: true, context: { viewport: { width: 1300, height: 860 } } });
const { D, create, edit, scenarios } = e2e;

const rect = (name: string, x: number, y: number, extra: Record<string, unknown> = {}) =>
  ({ type: "rectangle", name, x, y, width: 30, height: 20, fill: "#3366FF", ...extra });
const frame = (name: string, x: number, y: number, children: unknown[] = [], extra: Record<string, unknown> = {}) =>
  ({ type: "frame", name, x, y, width: 400, height: 300, layout: "none", fill: "#FFFFFF", children, ...extra });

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

// Page: frame "Card" (children "Back", "Badge", text "Title"), then frame "Other" (child "Inner").
async function cardDoc(name: string) {
  const doc = await create(name);
  await edit(doc.id, [
    { op: "insert", parent: "document", node: frame("Card", 0, 0, [rect("Back", 10, 10), rect("Badge", 50, 10),
      { type: "text", name: "Title", x: 10, y: 60, content: "Hi", fontSize: 16, fill: "#000000" }]) },
    { op: "insert", parent: "document", node: frame("Other", 500, 0, [rect("Inner", 20, 20)]) },
  ]);
  return { doc, ids: await idsOf(doc.id) };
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

async function open(doc: DocInfo, frames: number, tab: string | null = "Layers", query = ""): Promise<Opened> {
  const page = await e2e.context.newPage();
  const edits = watch(page);
  await page.goto(`${e2e.daemon.url}/#/project/${doc.id}${query}`);
  await expect.poll(() => page.getByTestId("canvas-world").locator("iframe").count(), { timeout: 90_000 }).toBe(frames);
  await expect.poll(() => page.getByTestId("canvas-world").getAttribute("data-viewport")).toBeTruthy();
  if (tab) await sidebarTab(page, tab).click();
  return { page, edits };
}

const sidebarTab = (page: Page, name: string) =>
  page.getByRole("tablist", { name: "Workspace panels" }).getByRole("tab", { name, exact: true });
const tree = (page: Page) => page.getByRole("tree", { name: "Layers" });
const rows = (page: Page) => tree(page).getByRole("treeitem").evaluateAll((els) => els.map((e) => e.getAttribute("aria-label")));
const row = (page: Page, label: string) => tree(page).getByRole("treeitem", { name: label, exact: true });
const focusedRow = (page: Page) => page.evaluate(() => document.activeElement?.getAttribute("aria-label") ?? null);
const selected = (page: Page) =>
  page.getByTestId("selection-outline").evaluateAll((els) => els.map((e) => e.getAttribute("data-node-id")).sort());
const toast = (page: Page, text: string) => page.locator("[data-sonner-toast]").filter({ hasText: text });

async function view(page: Page) {
  const [x, y, zoom] = ((await page.getByTestId("canvas-world").getAttribute("data-viewport")) ?? "").split(" ").map(Number);
  return { x, y, zoom };
}

// The screen point of a canvas point.
async function screenOf(page: Page, cx: number, cy: number) {
  const v = await view(page);
  const r = (await page.getByTestId("canvas").boundingBox())!;
  return { x: r.x + v.x + cx * v.zoom, y: r.y + v.y + cy * v.zoom };
}

// Presses on a row and drags to a fraction of another row's height, in steps past the threshold.
async function dragRow(page: Page, from: Locator, to: Locator, fraction: number, check?: () => Promise<void>) {
  const a = (await from.boundingBox())!;
  const b = (await to.boundingBox())!;
  await page.mouse.move(a.x + 60, a.y + a.height / 2);
  await page.mouse.down();
  await page.mouse.move(a.x + 60, a.y + a.height / 2 + 8, { steps: 2 });
  await page.mouse.move(b.x + 60, b.y + b.height * fraction, { steps: 4 });
  if (check) await check();
  await page.mouse.up();
}

describe("layers tree", () => {
  it("lists the last child first, opens rows, and opens the ancestors of a canvas selection", async () => {
    const { doc, ids } = await cardDoc("Rows");
    const { page } = await open(doc, 2);
    await expect.poll(() => rows(page)).toEqual(["Other", "Card"]);
    expect(await row(page, "Card").getAttribute("aria-expanded")).toBe("false");
    await row(page, "Card").focus();
    await page.keyboard.press("ArrowRight");
    await expect.poll(() => rows(page)).toEqual(["Other", "Card", "Title", "Badge", "Back"]);
    expect(await row(page, "Badge").getAttribute("aria-level")).toBe("2");
    // ArrowRight again moves into the first child row; ArrowLeft goes back to the parent and closes it.
    await page.keyboard.press("ArrowRight");
    await expect.poll(() => focusedRow(page)).toBe("Title");
    await page.keyboard.press("ArrowLeft");
    await expect.poll(() => focusedRow(page)).toBe("Card");
    await page.keyboard.press("ArrowLeft");
    await expect.poll(() => rows(page)).toEqual(["Other", "Card"]);
    await page.keyboard.press("Home");
    await expect.poll(() => focusedRow(page)).toBe("Other");
    await page.keyboard.press("End");
    await expect.poll(() => focusedRow(page)).toBe("Card");

    // Inner selected on the canvas: its frame's row opens and Inner's row is marked selected.
    await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
    const p = await screenOf(page, 500 + 300, 250);
    await page.mouse.click(p.x, p.y);
    await expect.poll(() => selected(page)).toEqual([ids.Other]);
    await page.keyboard.press("Enter");
    await expect.poll(() => selected(page)).toEqual([ids.Inner]);
    await expect.poll(() => rows(page)).toEqual(["Other", "Inner", "Card"]);
    expect(await row(page, "Inner").getAttribute("aria-selected")).toBe("true");

    // Hovering a row hovers the node on the canvas.
    await row(page, "Card").hover();
    await expect.poll(() => page.locator(".hover-outline").count()).toBeGreaterThan(0);
  });

  it("keeps only the rows in view mounted, and moves the keyboard focus to rows scrolled out of view", async () => {
    const doc = await create("Long");
    const many = Array.from({ length: 400 }, (_, i) => rect(`Item ${i}`, (i % 20) * 20, Math.floor(i / 20) * 20, { width: 10, height: 10 }));
    await edit(doc.id, [{ op: "insert", parent: "document", node: frame("List", 0, 0, many) }]);
    const { page } = await open(doc, 1);
    await row(page, "List").focus();
    await page.keyboard.press("ArrowRight");
    await expect.poll(() => tree(page).getAttribute("style")).toContain(`height: ${401 * 28}px`);
    expect(await tree(page).getByRole("treeitem").count()).toBeLessThan(100);
    await page.keyboard.press("End");
    await expect.poll(() => focusedRow(page)).toBe("Item 0");
    await page.keyboard.press("ArrowUp");
    await expect.poll(() => focusedRow(page)).toBe("Item 1");
    await page.keyboard.press("Home");
    await expect.poll(() => focusedRow(page)).toBe("List");
    await page.keyboard.press("ArrowDown");
    await expect.poll(() => focusedRow(page)).toBe("Item 399");
  });

  it("searches labels in any case as a flat list without the pages panel", async () => {
    const { doc } = await cardDoc("Search");
    const { page } = await open(doc, 2);
    await expect.poll(() => page.getByTestId("pages-panel").count()).toBe(1);
    await page.getByRole("searchbox", { name: "Search layers…" }).fill("BA");
    await expect.poll(() => rows(page)).toEqual(["Badge", "Back"]);
    expect(await row(page, "Badge").getAttribute("aria-level")).toBe("1");
    expect(await page.getByTestId("pages-panel").count()).toBe(0);
    await page.getByRole("searchbox", { name: "Search layers…" }).fill("nothing like it");
    await expect.poll(() => page.getByText("No matching layers.").count()).toBe(1);
  });

  it("locks and hides from the row, keeping the set buttons visible, and dims hidden rows", async () => {
    const { doc, ids } = await cardDoc("Flags");
    const { page, edits } = await open(doc, 2);
    await row(page, "Card").hover();
    await page.getByRole("button", { name: "Lock Card" }).click();
    await expect.poll(() => edits.length).toBe(1);
    expect(edits[0]).toEqual([{ op: "update", id: ids.Card, props: { locked: true } }]);
    await row(page, "Card").getByRole("button", { name: "Hide Card" }).click();
    await expect.poll(() => edits.length).toBe(2);
    expect(edits[1]).toEqual([{ op: "update", id: ids.Card, props: { enabled: false } }]);
    await expect.poll(() => rows(page)).toEqual(["Other", "Card, hidden"]);
    // Away from the row, the set buttons stay; the unset ones of other rows do not show.
    await page.mouse.move(5, 5);
    await expect.poll(() => page.getByRole("button", { name: "Unlock Card" }).isVisible()).toBe(true);
    expect(await page.getByRole("button", { name: "Show Card" }).isVisible()).toBe(true);
    expect(await page.getByRole("button", { name: "Lock Other" }).count()).toBe(0);
    await page.getByRole("button", { name: "Show Card" }).click();
    await expect.poll(() => edits.length).toBe(3);
    expect(edits[2]).toEqual([{ op: "update", id: ids.Card, props: { enabled: null } }]);
  });

  it("renames with F2: Enter commits, Escape cancels", async () => {
    const { doc, ids } = await cardDoc("Rename");
    const { page, edits } = await open(doc, 2);
    await row(page, "Other").click();
    await page.keyboard.press("F2");
    const field = page.getByRole("textbox", { name: "Rename Other" });
    await field.fill("Poster");
    await field.press("Enter");
    await expect.poll(() => edits.length).toBe(1);
    expect(edits[0]).toEqual([{ op: "update", id: ids.Other, props: { name: "Poster" } }]);
    await expect.poll(() => rows(page)).toEqual(["Poster", "Card"]);
    await expect.poll(() => focusedRow(page)).toBe("Poster");
    await page.keyboard.press("F2");
    await page.getByRole("textbox", { name: "Rename Poster" }).fill("Never");
    await page.keyboard.press("Escape");
    await expect.poll(() => page.getByRole("textbox", { name: "Rename Poster" }).count()).toBe(0);
    await expect.poll(() => focusedRow(page)).toBe("Poster");
    await page.waitForTimeout(200);
    expect(edits).toHaveLength(1);

    // Enter on a text layer's row stays with the tree: the canvas's text editor does not open.
    await row(page, "Card").focus();
    await page.keyboard.press("ArrowRight");
    await row(page, "Title").click();
    await page.keyboard.press("Enter");
    await page.waitForTimeout(300);
    expect(await page.getByTestId("text-editor").count()).toBe(0);
  });

  it("drops on the middle of a frame as its last child, and above a rectangle in its parent, marking the place", async () => {
    const { doc, ids } = await cardDoc("Drop");
    const { page, edits } = await open(doc, 2);
    await row(page, "Card").focus();
    await page.keyboard.press("ArrowRight");
    await expect.poll(() => rows(page)).toEqual(["Other", "Card", "Title", "Badge", "Back"]);

    // Inner's frame "Other" onto the middle of the frame "Card": the ring marks it, the move makes the last child.
    await dragRow(page, row(page, "Other"), row(page, "Card"), 0.5, async () => {
      await expect.poll(() => page.locator(".layer-row.drop-inside").getAttribute("aria-label")).toBe("Card");
    });
    await expect.poll(() => edits.length).toBe(1);
    expect(edits[0]).toEqual([{ op: "move", id: ids.Other, parent: ids.Card, index: 3 }]);
    await expect.poll(() => rows(page)).toEqual(["Card", "Other", "Title", "Badge", "Back"]);

    // "Title" onto the middle of the rectangle "Back" goes above it (never inside): the line marks it,
    // and the move to an earlier index keeps the index.
    await dragRow(page, row(page, "Title"), row(page, "Back"), 0.4, async () => {
      await expect.poll(() => page.getByTestId("drop-line").getAttribute("data-where")).toBe("above");
    });
    await expect.poll(() => edits.length).toBe(2);
    expect(edits[1]).toEqual([{ op: "move", id: ids.Title, parent: ids.Card, index: 1 }]);
    await expect.poll(() => rows(page)).toEqual(["Card", "Other", "Badge", "Title", "Back"]);

    // Back to where it is: nothing is sent.
    await dragRow(page, row(page, "Title"), row(page, "Back"), 0.2);
    await page.waitForTimeout(300);
    expect(edits).toHaveLength(2);
  });

  it("acts on three selected layers from the row menu and moves the focus past the deleted rows", async () => {
    const { doc, ids } = await cardDoc("Menu");
    const { page, edits } = await open(doc, 2);
    await row(page, "Card").focus();
    await page.keyboard.press("ArrowRight");
    await expect.poll(() => rows(page)).toEqual(["Other", "Card", "Title", "Badge", "Back"]);
    await row(page, "Title").click();
    await row(page, "Badge").click({ modifiers: ["Shift"] });
    await row(page, "Back").click({ modifiers: ["Control"] });
    await expect.poll(() => selected(page)).toEqual([ids.Title, ids.Badge, ids.Back].sort());
    await row(page, "Badge").click({ button: "right" });
    const menu = page.getByRole("menu", { name: "Layer menu" });
    await expect.poll(() => menu.getByRole("menuitem").allTextContents()).toEqual([
      "RenameF2", "Duplicate 3 layersCtrl D", "Hide 3 layers", "Lock 3 layers", "Create component 3 layersAlt Ctrl K", "Delete 3 layers⌫",
    ]);
    await menu.getByRole("menuitem", { name: "Delete 3 layers" }).click();
    await expect.poll(() => edits.length).toBe(1);
    expect(edits[0]).toEqual([{ op: "delete", id: ids.Title }, { op: "delete", id: ids.Badge }, { op: "delete", id: ids.Back }]);
    await expect.poll(() => rows(page)).toEqual(["Other", "Card"]);
    await expect.poll(() => focusedRow(page)).toBe("Card");
  });

  it("offers Remove component for components and Detach instance for instances, opened with Shift+F10", async () => {
    const doc = await create("Kinds");
    await edit(doc.id, [{ op: "insert", parent: "document", node: frame("Kit", 0, 0, [], { reusable: true, width: 100, height: 60 }) }]);
    const kit = (await idsOf(doc.id)).Kit;
    await edit(doc.id, [{ op: "insert", parent: "document", node: { type: "ref", ref: kit, name: "Copy", x: 200, y: 0 } }]);
    const ids = await idsOf(doc.id);
    const { page, edits } = await open(doc, 2);
    await row(page, "Kit").focus();
    await page.keyboard.press("Shift+F10");
    const menu = page.getByRole("menu", { name: "Layer menu" });
    await expect.poll(() => menu.getByRole("menuitem", { name: "Remove component" }).count()).toBe(1);
    expect(await menu.getByRole("menuitem", { name: "Create component" }).count()).toBe(0);
    await page.keyboard.press("Escape");
    await expect.poll(() => focusedRow(page)).toBe("Kit");
    // "Rename" from the menu puts the focus in the field, which keeps it.
    await page.keyboard.press("Shift+F10");
    await menu.getByRole("menuitem", { name: "Rename" }).click();
    await expect.poll(() => focusedRow(page)).toBe("Rename Kit");
    await page.waitForTimeout(200);
    expect(await focusedRow(page)).toBe("Rename Kit");
    await page.keyboard.press("Escape");
    await expect.poll(() => focusedRow(page)).toBe("Kit");
    await row(page, "Copy").click({ button: "right" });
    await menu.getByRole("menuitem", { name: "Detach instance" }).click();
    await expect.poll(() => edits.length).toBe(1);
    expect(edits[0]).toEqual([{ op: "detach", id: ids.Copy }]);
  });
});

describe("pages panel", () => {
  const pageRow = (page: Page, name: string) => page.getByTestId("pages-panel").getByRole("listitem").filter({ has: page.getByRole("button", { name, exact: true }) });
  const pageNames = (page: Page) => page.getByTestId("pages-panel").locator(".page-open").allTextContents();
  const current = (page: Page) => page.getByTestId("pages-panel").locator('[aria-current="page"]').textContent();

  it("adds, duplicates, reorders and deletes pages; the implicit page's entries wait for a page", async () => {
    const doc = await create("Pages");
    await edit(doc.id, [{ op: "insert", parent: "document", node: frame("Home", 0, 0) }]);
    const { page, edits } = await open(doc, 1);
    await expect.poll(() => pageNames(page)).toEqual(["Page 1"]);
    await pageRow(page, "Page 1").click({ button: "right" });
    const menu = page.getByRole("menu", { name: "Page menu" });
    for (const label of ["Rename", "Duplicate", "Delete"]) {
      const item = menu.getByRole("menuitem", { name: label });
      expect(await item.getAttribute("aria-disabled")).toBe("true");
      expect(await item.textContent()).toContain("Add a page first");
    }
    await page.keyboard.press("Escape");

    await page.getByRole("button", { name: "Add page" }).click();
    await expect.poll(() => pageNames(page)).toEqual(["Page 1", "Page 2"]);
    await expect.poll(() => current(page)).toBe("Page 2");
    await page.getByRole("button", { name: "Add page" }).click();
    await expect.poll(() => pageNames(page)).toEqual(["Page 1", "Page 2", "Page 3"]);
    await expect.poll(() => current(page)).toBe("Page 3");
    expect(edits[1]).toEqual([{ op: "insert", parent: "document", node: { type: "page", name: "Page 3", children: [] } }]);

    // Duplicate "Page 1" as "Page 1 copy" after it, and open the copy.
    await pageRow(page, "Page 1").click({ button: "right" });
    await menu.getByRole("menuitem", { name: "Duplicate" }).click();
    await expect.poll(() => pageNames(page)).toEqual(["Page 1", "Page 1 copy", "Page 2", "Page 3"]);
    await expect.poll(() => current(page)).toBe("Page 1 copy");
    const pages = await idsOf(doc.id);
    expect(edits[2]).toEqual([{ op: "copy", id: pages["Page 1"], parent: "document", index: 1, props: { name: "Page 1 copy" } }]);

    // Reorder: "Page 3" dragged above "Page 1".
    await pageRow(page, "Page 3").dragTo(pageRow(page, "Page 1"), { targetPosition: { x: 20, y: 3 } });
    await expect.poll(() => pageNames(page)).toEqual(["Page 3", "Page 1", "Page 1 copy", "Page 2"]);
    expect(edits[3]).toEqual([{ op: "move", id: pages["Page 3"], parent: "document", index: 0 }]);

    // Rename by double-click.
    await page.getByRole("button", { name: "Page 2", exact: true }).dblclick();
    await page.getByRole("textbox", { name: "Rename Page 2" }).fill("Checkout");
    await page.keyboard.press("Enter");
    await expect.poll(() => pageNames(page)).toEqual(["Page 3", "Page 1", "Page 1 copy", "Checkout"]);

    // Deleting the current page opens the next one.
    await pageRow(page, "Page 1 copy").click({ button: "right" });
    await menu.getByRole("menuitem", { name: "Delete" }).click();
    await expect.poll(() => pageNames(page)).toEqual(["Page 3", "Page 1", "Checkout"]);
    await expect.poll(() => current(page)).toBe("Checkout");
  });

  it("keeps one page, and shows a dot for an agent that worked on another page", async () => {
    const doc = await create("Dots");
    const made = await edit(doc.id, [
      { op: "insert", parent: "document", node: { type: "page", name: "One", children: [] } },
    ]);
    const { page } = await open(doc, 0, "Layers", `?page=${made.ids[0]}`);
    await pageRow(page, "One").click({ button: "right" });
    const del = page.getByRole("menu", { name: "Page menu" }).getByRole("menuitem", { name: "Delete" });
    expect(await del.getAttribute("aria-disabled")).toBe("true");
    expect(await del.textContent()).toContain("A document keeps one page");
    await page.keyboard.press("Escape");

    const two = await edit(doc.id, [{ op: "insert", parent: "document", node: { type: "page", name: "Two", children: [] } }]);
    await expect.poll(() => pageNames(page)).toEqual(["One", "Two"]);
    const res = await e2e.daemon.api<{ error?: string }>(D(doc.id) + "/execute", {
      method: "POST",
      body: { input: `Insert("document", {type: "frame", name: "Agent frame", width: 100, height: 100});`, page: two.ids[0] },
    });
    expect(res.error ?? "").toBe("");
    await expect.poll(() => pageRow(page, "Two").getByRole("img", { name: "Agent worked here" }).count()).toBe(1);
    expect(await pageRow(page, "One").getByRole("img").count()).toBe(0);
  });
});

describe("components and slides tabs", () => {
  // "Button" (reusable, 120 × 40) at (0, 0), the frame "Screen" at (600, 0), and the set "Chip" at (0, 400).
  async function componentDoc(name: string) {
    const doc = await create(name);
    await edit(doc.id, [
      { op: "insert", parent: "document", node: frame("Button", 0, 0, [], { reusable: true, width: 120, height: 40 }) },
      { op: "insert", parent: "document", node: frame("Screen", 600, 0) },
      { op: "insert", parent: "document", node: frame("Chip", 0, 400, [
        frame("State=On", 0, 0, [], { reusable: true, width: 60, height: 30 }), frame("State=Off", 80, 0, [], { reusable: true, width: 60, height: 30 }),
      ], { componentSet: true, width: 200, height: 60 }) },
    ]);
    return { doc, ids: await idsOf(doc.id) };
  }

  it("places instances by click at the view centre and by drag where released; a set places its first variant", async () => {
    const { doc, ids } = await componentDoc("Components");
    const { page, edits } = await open(doc, 3, "Components");
    const list = page.getByRole("list", { name: "Components" });
    await expect.poll(() => list.locator(".component-label").allTextContents()).toEqual(["Button", "Chip"]);
    await page.getByRole("searchbox", { name: "Search components…" }).fill("chi");
    await expect.poll(() => list.locator(".component-label").allTextContents()).toEqual(["Chip"]);
    await page.getByRole("searchbox", { name: "Search components…" }).fill("");

    // A click: centred at the middle of the view (on the page, between the frames).
    const v = await view(page);
    const size = (await page.getByTestId("canvas").boundingBox())!;
    const centre = { x: (size.width / 2 - v.x) / v.zoom, y: (size.height / 2 - v.y) / v.zoom };
    await list.getByRole("button", { name: "Button", exact: true }).click();
    await expect.poll(() => edits.length).toBe(1);
    const [click] = edits[0] as { op: string; parent: string; node: { type: string; ref: string; name: string; x: number; y: number } }[];
    expect(click).toMatchObject({ op: "insert", node: { type: "ref", ref: ids.Button, name: "Button" } });
    const parentBox = click.parent === "document" ? { x: 0, y: 0 } : click.parent === ids.Screen ? { x: 600, y: 0 } : { x: 0, y: 400 };
    expect(Math.abs(click.node.x + parentBox.x + 60 - centre.x)).toBeLessThan(2);
    expect(Math.abs(click.node.y + parentBox.y + 20 - centre.y)).toBeLessThan(2);
    await expect.poll(async () => (await selected(page)).length).toBe(1);
    expect(await selected(page)).not.toContain(ids.Button);

    // A drag onto the frame "Screen": placed there, relative to the frame, where released.
    const entry = (await list.getByRole("button", { name: "Button", exact: true }).boundingBox())!;
    const target = await screenOf(page, 800, 150);
    await page.mouse.move(entry.x + 20, entry.y + entry.height / 2);
    await page.mouse.down();
    await page.mouse.move(entry.x + 40, entry.y + entry.height / 2, { steps: 3 });
    await expect.poll(() => page.getByTestId("component-ghost").textContent()).toBe("Button");
    await page.mouse.move(target.x, target.y, { steps: 8 });
    await page.mouse.up();
    await expect.poll(() => edits.length).toBe(2);
    const [drop] = edits[1] as { parent: string; node: { x: number; y: number } }[];
    expect(drop).toMatchObject({ op: "insert", parent: ids.Screen, node: { type: "ref", ref: ids.Button, name: "Button" } });
    expect(Math.abs(drop.node.x - (200 - 60))).toBeLessThan(2);
    expect(Math.abs(drop.node.y - (150 - 20))).toBeLessThan(2);

    // Dropped outside the canvas: nothing.
    await page.mouse.move(entry.x + 20, entry.y + entry.height / 2);
    await page.mouse.down();
    await page.mouse.move(entry.x + 60, entry.y + 200, { steps: 4 });
    await page.mouse.up();
    await page.waitForTimeout(300);
    expect(edits).toHaveLength(2);

    // The set places its first variant; "Select Chip" selects that variant.
    const [placed] = await Promise.all([
      page.waitForResponse((r) => r.request().method() === "POST" && r.url().endsWith("/edit")),
      list.getByRole("button", { name: "Chip", exact: true }).click(),
    ]);
    await expect.poll(() => edits.length).toBe(3);
    expect(edits[2]).toMatchObject([{ op: "insert", node: { type: "ref", ref: ids["State=On"], name: "State=On" } }]);
    // The placed instance is selected once its edit is in: the next pick comes after that.
    const chip = ((await placed.json()) as { ids: string[] }).ids[0];
    await expect.poll(() => selected(page)).toEqual([chip]);
    await list.getByRole("button", { name: "Select Chip" }).click();
    await expect.poll(() => selected(page)).toEqual([ids["State=On"]]);
  });

  it("lists the page's top-level frames with their sizes and fits the view to the one clicked", async () => {
    const { doc, ids } = await componentDoc("Slides");
    const { page } = await open(doc, 3, "Slides");
    const list = page.getByRole("list", { name: "Slides" });
    await expect.poll(() => list.getByRole("button").allTextContents()).toEqual(["Button120 × 40", "Screen400 × 300", "Chip200 × 60"]);
    expect(await list.locator(".type-icon").evaluateAll((els) => els.map((e) => e.getAttribute("data-icon")))).toEqual(["frame", "frame", "frame"]);
    await page.getByRole("searchbox", { name: "Search slides…" }).fill("scr");
    await expect.poll(() => list.getByRole("button").count()).toBe(1);
    const before = await view(page);
    await list.getByRole("button").click();
    await expect.poll(() => selected(page)).toEqual([ids.Screen]);
    // Fitted: the frame's middle at the middle of the view, and the frame filling most of it.
    const size = (await page.getByTestId("canvas").boundingBox())!;
    await expect.poll(async () => {
      const mid = await screenOf(page, 800, 150);
      return Math.abs(mid.x - (size.x + size.width / 2)) < 3 && Math.abs(mid.y - (size.y + size.height / 2)) < 3;
    }).toBe(true);
    const v = await view(page);
    expect(v.zoom).toBeGreaterThan(before.zoom);
    expect(400 * v.zoom).toBeLessThanOrEqual(size.width);
    expect(300 * v.zoom).toBeLessThanOrEqual(size.height);
    await page.getByRole("searchbox", { name: "Search slides…" }).fill("zzz");
    await expect.poll(() => page.getByText("No matching frames.").count()).toBe(1);
  });
});

describe("while an agent works", () => {
  it("disables the row menu with the pause note and selects a component on a click", async () => {
    const doc = await create("Paused");
    await edit(doc.id, [
      { op: "insert", parent: "document", node: frame("Kit", 0, 0, [], { reusable: true, width: 100, height: 60 }) },
      { op: "insert", parent: "document", node: frame("Plain", 300, 0) },
    ]);
    const ids = await idsOf(doc.id);
    writeFileSync(join(scenarios, "hold.json"), JSON.stringify([{ text: "Working on it" }, { waitFor: "hold.release" }]));
    const { page, edits } = await open(doc, 2, null);
    // Until the backends are read the composer would send the prompt to an agent that is not there.
    await page.getByRole("button", { name: /^Choose model, Claude Code/ }).waitFor({ timeout: 90_000 });
    await page.getByLabel("Design prompt").fill("scenario:hold Wait");
    await page.getByLabel("Design prompt").press("Enter");
    await expect.poll(() => page.getByText("editing is paused").count(), { timeout: 90_000 }).toBe(1);

    await sidebarTab(page, "Layers").click();
    await row(page, "Plain").click({ button: "right" });
    const items = page.getByRole("menu", { name: "Layer menu" }).getByRole("menuitem");
    await expect.poll(() => items.evaluateAll((els) => els.map((e) => e.getAttribute("aria-disabled"))))
      .toEqual(Array(6).fill("true"));
    for (const item of await items.all()) expect(await item.textContent()).toContain("Paused while Claude Code designs");
    await page.keyboard.press("Escape");

    await sidebarTab(page, "Components").click();
    await page.getByRole("list", { name: "Components" }).getByRole("button", { name: "Kit", exact: true }).click();
    await expect.poll(() => selected(page)).toEqual([ids.Kit]);
    await page.waitForTimeout(200);
    expect(edits).toEqual([]);
    expect(await toast(page, "Wait for it to finish").count()).toBe(0);
  });
});
