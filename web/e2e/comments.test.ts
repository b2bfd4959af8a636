// Comment mode in Chromium against the real daemon: pins, popovers, the comments panel and the
// right sidebar. Agent comments come from a fake Claude Code session or "by": "agent".
import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { session } from "./session";

interface Thread {
  id: string;
  anchor: { page?: string; node?: string; x: number; y: number; at?: { x: number; y: number } };
  resolved?: boolean;
  comments: { id: string; author: { kind: string; name: string; actor?: string }; body: string }[];
}

const e2e = session({ agents: true, context: { viewport: { width: 1300, height: 860 } } });
const { D, create, edit } = e2e;
const threadsOf = async (id: string) => (await e2e.daemon.api<{ threads: Thread[] | null }>(D(id) + "/comments")).threads ?? [];

// Posts a comment as another client; headers name an agent session when given.
async function postComment(docId: string, path: string, body: unknown, headers: Record<string, string> = {}) {
  const res = await fetch(e2e.daemon.url + D(docId) + path, {
    method: "POST",
    headers: { "Content-Type": "application/json", ...headers },
    body: JSON.stringify(body),
  });
  const text = await res.text();
  if (!res.ok) throw new Error(`${path}: ${res.status} ${text}`);
  return JSON.parse(text) as Thread;
}

const frame = (x: number, name: string) => ({
  op: "insert",
  parent: "document",
  node: {
    type: "frame", name, x, y: 0, width: 400, height: 300, layout: "none", fill: "#FFFFFF",
    children: [{ type: "rectangle", name: name + " rect", x: 20, y: 200, width: 100, height: 60, fill: "#3366FF" }],
  },
});

async function idsByName(id: string): Promise<Record<string, string>> {
  const doc = await e2e.daemon.api<{ content: string }>(D(id));
  const out: Record<string, string> = {};
  const walk = (n: { id?: string; name?: string; children?: unknown[] }) => {
    if (n.id && n.name) out[n.name] = n.id;
    for (const c of n.children ?? []) walk(c as typeof n);
  };
  walk(JSON.parse(doc.content));
  return out;
}

async function twoFrames(name: string) {
  const doc = await create(name);
  await edit(doc.id, [frame(0, "Alpha"), frame(500, "Beta")]);
  return { doc, ids: await idsByName(doc.id) };
}

async function open(id: string, query = ""): Promise<Page> {
  const page = await e2e.context.newPage();
  await page.goto(`${e2e.daemon.url}/#/project/${id}${query}`);
  await expect.poll(() => page.getByTestId("canvas").count()).toBe(1);
  return page;
}

async function loaded(page: Page, frames: number) {
  await expect.poll(() => page.getByTestId("canvas-world").locator("iframe").count()).toBe(frames);
  // The first fit has happened once the viewport has moved away from its start.
  await expect.poll(async () => (await page.getByTestId("canvas-world").getAttribute("data-viewport")) !== "0 0 1").toBe(true);
  await page.waitForTimeout(200);
}

async function viewOf(page: Page) {
  const [x, y, zoom] = ((await page.getByTestId("canvas-world").getAttribute("data-viewport")) ?? "").split(" ").map(Number);
  return { x, y, zoom };
}

// A page point over a canvas point.
async function at(page: Page, cx: number, cy: number) {
  const v = await viewOf(page);
  const r = (await page.getByTestId("canvas").boundingBox())!;
  return { x: r.x + v.x + cx * v.zoom, y: r.y + v.y + cy * v.zoom };
}

async function clickCanvas(page: Page, cx: number, cy: number, modifiers: ("Alt")[] = []) {
  const p = await at(page, cx, cy);
  await page.mouse.move(p.x, p.y);
  for (const m of modifiers) await page.keyboard.down(m);
  await page.mouse.click(p.x, p.y);
  for (const m of modifiers) await page.keyboard.up(m);
}

const commentTool = (page: Page) => page.getByRole("button", { name: "Comment tool" });
const newComment = (page: Page) => page.getByRole("dialog", { name: "New comment" });
const threadPopover = (page: Page) => page.getByRole("dialog", { name: "Comment thread" });
const commentField = (page: Page) => page.getByRole("textbox", { name: "Comment", exact: true });
const replyField = (page: Page) => page.getByRole("textbox", { name: "Reply", exact: true });
const pins = (page: Page) => page.getByTestId("comment-pin");
const pinNames = (page: Page) => pins(page).evaluateAll((els) => els.map((e) => e.getAttribute("aria-label")));
const panel = (page: Page) => page.getByTestId("comments-panel");
const rows = (page: Page) => page.getByTestId("comment-row");

async function commentMode(page: Page) {
  await commentTool(page).click();
  await expect.poll(() => commentTool(page).getAttribute("aria-pressed")).toBe("true");
}

describe("placing comments", () => {
  it("anchors to the deepest layer, to the point with Alt or on empty canvas, and outlines the anchor", async () => {
    const { doc, ids } = await twoFrames("Anchors");
    const page = await open(doc.id);
    await loaded(page, 2);
    await commentMode(page);
    expect(await page.getByTestId("canvas").getAttribute("data-commenting")).toBe("");
    expect(await page.getByTestId("canvas").evaluate((e) => getComputedStyle(e).cursor)).toBe("crosshair");
    await expect.poll(() => panel(page).textContent()).toContain("No open comments. Click anywhere on the canvas to leave one.");

    // Hovering outlines the node a click would anchor to; none with Alt.
    const over = await at(page, 50, 230);
    await page.mouse.move(over.x, over.y);
    await expect.poll(() => page.getByTestId("comment-hover-outline").getAttribute("data-node-id")).toBe(ids["Alpha rect"]);
    await page.keyboard.down("Alt");
    await page.mouse.move(over.x + 2, over.y + 2);
    await expect.poll(() => page.getByTestId("comment-hover-outline").count()).toBe(0);
    await page.keyboard.up("Alt");

    // A click on a layer: the offset inside its box; the canvas keeps its selection.
    await clickCanvas(page, 50, 230);
    await expect.poll(() => newComment(page).textContent()).toContain("On Alpha rect");
    expect(await page.getByTestId("selection-outline").count()).toBe(0);
    await expect.poll(() => commentField(page).evaluate((e) => e === document.activeElement)).toBe(true);
    await commentField(page).fill("On the rect");
    await commentField(page).press("Enter");
    await expect.poll(() => pinNames(page)).toEqual(["Comment by You"]);
    await expect.poll(() => threadPopover(page).count()).toBe(1);
    expect(await threadPopover(page).textContent()).toContain("On the rect");
    let list = await threadsOf(doc.id);
    expect(list).toHaveLength(1);
    expect(list[0].anchor.node).toBe(ids["Alpha rect"]);
    expect(list[0].anchor.x).toBeCloseTo(30, 0);
    expect(list[0].anchor.y).toBeCloseTo(30, 0);
    expect(list[0].comments[0].body).toBe("On the rect");

    // Alt+click over the same layer anchors to the point.
    await clickCanvas(page, 60, 240, ["Alt"]);
    await expect.poll(() => newComment(page).textContent()).toContain("On the canvas");
    await commentField(page).fill("At a point");
    await newComment(page).getByRole("button", { name: "Send" }).click();
    await expect.poll(() => pins(page).count()).toBe(2);

    // A click on empty canvas anchors to the point.
    await clickCanvas(page, 450, 150);
    await expect.poll(() => newComment(page).textContent()).toContain("On the canvas");
    await commentField(page).fill("Between");
    await commentField(page).press("Enter");
    await expect.poll(() => pins(page).count()).toBe(3);
    list = await threadsOf(doc.id);
    const byBody = (b: string) => list.find((t) => t.comments[0].body === b)!;
    expect(byBody("At a point").anchor.node).toBeUndefined();
    expect(byBody("At a point").anchor.x).toBeCloseTo(60, 0);
    expect(byBody("At a point").anchor.y).toBeCloseTo(240, 0);
    expect(byBody("Between").anchor.node).toBeUndefined();
    expect(byBody("Between").anchor.x).toBeCloseTo(450, 0);
    await expect.poll(() => rows(page).count()).toBe(3);
  });

  it("keeps a draft with text, and Escape drops the draft, closes the thread, then leaves comment mode", async () => {
    const { doc } = await twoFrames("Escapes");
    const page = await open(doc.id);
    await loaded(page, 2);
    await page.keyboard.press("c");
    await expect.poll(() => commentTool(page).getAttribute("aria-pressed")).toBe("true");
    await clickCanvas(page, 100, 100);
    await commentField(page).fill("Keep me");
    await expect.poll(async () => (await newComment(page).boundingBox())!.width).toBe(288);
    const before = await newComment(page).boundingBox();
    await clickCanvas(page, 700, 100);
    expect(await commentField(page).inputValue()).toBe("Keep me");
    expect(await newComment(page).boundingBox()).toEqual(before);

    await page.keyboard.press("Escape");
    await expect.poll(() => newComment(page).count()).toBe(0);
    expect(await commentTool(page).getAttribute("aria-pressed")).toBe("true");

    // An empty draft moves with the next click.
    await clickCanvas(page, 100, 100);
    await commentField(page).fill("Sent");
    await commentField(page).press("Enter");
    await expect.poll(() => threadPopover(page).count()).toBe(1);
    await page.keyboard.press("Escape");
    await expect.poll(() => threadPopover(page).count()).toBe(0);
    expect(await commentTool(page).getAttribute("aria-pressed")).toBe("true");
    await page.keyboard.press("Escape");
    await expect.poll(() => commentTool(page).getAttribute("aria-pressed")).toBe("false");
    expect(await page.getByTestId("canvas").getAttribute("data-commenting")).toBeNull();

    // Shift+C hides and shows the pins.
    expect(await pins(page).count()).toBe(1);
    await page.keyboard.press("Shift+C");
    await expect.poll(() => pins(page).count()).toBe(0);
    await page.keyboard.press("Shift+C");
    await expect.poll(() => pins(page).count()).toBe(1);
    // A drawing tool leaves comment mode.
    await page.keyboard.press("c");
    await expect.poll(() => commentTool(page).getAttribute("aria-pressed")).toBe("true");
    await page.keyboard.press("r");
    await expect.poll(() => commentTool(page).getAttribute("aria-pressed")).toBe("false");
  });

  it("refuses 4001 characters and flips the popover left near the right edge", async () => {
    const { doc } = await twoFrames("Limits");
    const page = await open(doc.id);
    await loaded(page, 2);
    await commentMode(page);
    const canvas = (await page.getByTestId("canvas").boundingBox())!;
    const px = canvas.x + canvas.width - 40;
    const py = canvas.y + 200;
    await page.mouse.click(px, py);
    await expect.poll(async () => (await newComment(page).boundingBox())!.width).toBe(288);
    const box = (await newComment(page).boundingBox())!;
    expect(box.x + box.width).toBeLessThan(px);

    await commentField(page).fill("a".repeat(3800));
    expect(await page.getByTestId("comment-counter").count()).toBe(0);
    await commentField(page).fill("a".repeat(4001));
    expect(await page.getByTestId("comment-counter").textContent()).toBe("4001 / 4000");
    expect(await newComment(page).getByRole("button", { name: "Send" }).isDisabled()).toBe(true);
    await commentField(page).press("Enter");
    await page.waitForTimeout(300);
    expect(await threadsOf(doc.id)).toHaveLength(0);
    await commentField(page).fill("a".repeat(4000));
    expect(await newComment(page).getByRole("button", { name: "Send" }).isDisabled()).toBe(false);
    await commentField(page).press("Enter");
    await expect.poll(async () => (await threadsOf(doc.id)).length).toBe(1);
    // Near the right edge, a pin's popover also opens to its left.
    await expect.poll(() => threadPopover(page).count()).toBe(1);
    await expect.poll(async () => (await threadPopover(page).boundingBox())!.width).toBe(288);
    const tb = (await threadPopover(page).boundingBox())!;
    expect(tb.x + tb.width).toBeLessThan(px);
  });
});

describe("threads", () => {
  it("replies, deletes one's own comment, resolves, lists it as resolved and reopens", async () => {
    const { doc, ids } = await twoFrames("Replies");
    await postComment(doc.id, "/comments", { anchor: { node: ids["Alpha"], x: 100, y: 50 }, body: "Hello" });
    const page = await open(doc.id);
    await loaded(page, 2);
    await expect.poll(() => pinNames(page)).toEqual(["Comment by You"]);
    await pins(page).first().click();
    await expect.poll(() => threadPopover(page).textContent()).toContain("On Alpha");
    await expect.poll(() => replyField(page).evaluate((e) => e === document.activeElement)).toBe(true);
    await replyField(page).fill("Second");
    await replyField(page).press("Enter");
    await expect.poll(() => pinNames(page)).toEqual(["Comment by You, 1 reply"]);
    expect(await replyField(page).inputValue()).toBe("");
    expect(await pins(page).first().textContent()).toContain("2");
    await replyField(page).fill("Third");
    await replyField(page).press("Enter");
    await expect.poll(() => pinNames(page)).toEqual(["Comment by You, 2 replies"]);

    // Delete asks once more.
    const items = threadPopover(page).getByRole("list", { name: "Comments" }).getByRole("listitem");
    await items.nth(2).getByRole("button", { name: "Delete comment" }).click();
    await items.nth(2).getByRole("button", { name: "Delete", exact: true }).click();
    await expect.poll(() => pinNames(page)).toEqual(["Comment by You, 1 reply"]);

    // Resolving closes the popover and hides the pin.
    await threadPopover(page).getByRole("button", { name: "Resolve thread" }).click();
    await expect.poll(() => threadPopover(page).count()).toBe(0);
    await expect.poll(() => pins(page).count()).toBe(0);
    expect((await threadsOf(doc.id))[0].resolved).toBe(true);

    // The panel lists it under "Resolved"; choosing it shows the pin while open.
    await commentMode(page);
    await expect.poll(() => panel(page).textContent()).toContain("No open comments.");
    await panel(page).getByRole("button", { name: "Resolved" }).click();
    await expect.poll(() => rows(page).count()).toBe(1);
    expect(await rows(page).first().textContent()).toContain("1 reply");
    expect(await rows(page).first().textContent()).toContain("Alpha");
    await rows(page).first().click();
    await expect.poll(() => threadPopover(page).count()).toBe(1);
    await expect.poll(() => pinNames(page)).toEqual(["Comment by You, 1 reply, resolved"]);
    expect(await threadPopover(page).textContent()).toContain("Resolved by You");
    expect(await rows(page).first().getAttribute("aria-current")).toBe("true");
    await threadPopover(page).getByRole("button", { name: "Reopen thread" }).click();
    await expect.poll(() => pinNames(page)).toEqual(["Comment by You, 1 reply"]);
    expect((await threadsOf(doc.id))[0].resolved).toBeFalsy();
    await expect.poll(() => panel(page).textContent()).toContain("No resolved comments.");
  });

  it("shows another client's and an agent's comments in the agent's colour, as text, without delete", async () => {
    const { doc, ids } = await twoFrames("Agents");
    const session = await e2e.daemon.api<{ id: string }>(D(doc.id) + "/agent/sessions", {
      method: "POST",
      body: { backend: "claude", prompt: "Say hello" },
    });
    const page = await open(doc.id);
    await loaded(page, 2);
    // Posted after the page opened: the "comments" event re-reads the threads.
    const html = '<b>bold</b><img src="x" onerror="window.__hit=1">';
    await postComment(doc.id, "/comments", { anchor: { node: ids["Beta"], x: 10, y: 10 }, body: html },
      { "X-Vantle-Agent": session.id });
    await postComment(doc.id, "/comments", { anchor: { x: 450, y: 200 }, body: "From outside", by: "agent" });
    await expect.poll(() => pins(page).count()).toBe(2);
    const names = await pinNames(page);
    expect(names.every((n) => n !== null && n.startsWith("Comment by "))).toBe(true);

    const agentPin = pins(page).filter({ has: page.locator('[data-color="#E58A5F"]') });
    await expect.poll(() => agentPin.count(), { timeout: 30_000 }).toBe(1);
    const other = pins(page).filter({ has: page.locator('[data-color="#9B87FF"]') });
    expect(await other.count()).toBe(1);

    await agentPin.click();
    const body = threadPopover(page).locator(".comment-body");
    await expect.poll(() => body.textContent()).toBe(html);
    expect(await body.locator("b, img").count()).toBe(0);
    expect(await page.evaluate(() => (window as unknown as { __hit?: number }).__hit)).toBeUndefined();
    expect(await threadPopover(page).getByRole("button", { name: "Delete comment" }).count()).toBe(0);
    // The user's own reply can be deleted.
    await replyField(page).fill("Thanks");
    await replyField(page).press("Enter");
    await expect.poll(() => threadPopover(page).getByRole("button", { name: "Delete comment" }).count()).toBe(1);
  });

  it("leaves a dashed pin at the stored point when the layer is deleted", async () => {
    const { doc, ids } = await twoFrames("Deleted");
    await postComment(doc.id, "/comments", { anchor: { node: ids["Beta rect"], x: 5, y: 5 }, body: "On a rect" });
    const before = (await threadsOf(doc.id))[0].anchor.at;
    expect(before).toBeDefined();
    const page = await open(doc.id);
    await loaded(page, 2);
    await expect.poll(() => pinNames(page)).toEqual(["Comment by You"]);
    await edit(doc.id, [{ op: "delete", id: ids["Beta rect"] }]);
    await expect.poll(() => pinNames(page)).toEqual(["Comment by You, layer deleted"]);
    expect(await pins(page).first().getAttribute("title")).toBe("Its layer was deleted");
    expect(await pins(page).first().evaluate((e) => getComputedStyle(e).borderStyle)).toBe("dashed");
    // The pin stays at the stored point: its bottom-left corner 26 px below its top.
    const pin = (await pins(page).first().boundingBox())!;
    const p = await at(page, before!.x, before!.y);
    expect(pin.x).toBeCloseTo(p.x, 0);
    expect(pin.y).toBeCloseTo(p.y - 26, 0);
    await commentMode(page);
    await expect.poll(() => rows(page).first().textContent()).toContain("Layer deleted");
    await pins(page).first().click();
    await expect.poll(() => threadPopover(page).textContent()).toContain("Layer deleted");
  });
});

describe("pages", () => {
  it("gives threads of another page no pin and opens their page from All pages", async () => {
    const doc = await create("Paged");
    const made = await edit(doc.id, [
      { op: "insert", parent: "document", node: { type: "page", name: "One", children: [] } },
      { op: "insert", parent: "document", node: { type: "page", name: "Two", children: [] } },
    ]);
    const [p1, p2] = made.ids;
    await edit(doc.id, [{ ...frame(0, "First"), parent: p1 }], p1);
    await edit(doc.id, [{ ...frame(2000, "Second"), parent: p2 }], p2);
    const ids = await idsByName(doc.id);
    await postComment(doc.id, "/comments", { anchor: { node: ids["Second"], x: 300, y: 250 }, body: "Over there" });
    const page = await open(doc.id, `?page=${p1}`);
    await loaded(page, 1);
    await page.waitForTimeout(500);
    expect(await pins(page).count()).toBe(0);
    await commentMode(page);
    await expect.poll(() => panel(page).textContent()).toContain("No open comments.");
    await panel(page).getByRole("button", { name: "All pages" }).click();
    await expect.poll(() => rows(page).count()).toBe(1);
    expect(await rows(page).first().textContent()).toContain("Two");
    await rows(page).first().click();
    await expect.poll(() => new URL(page.url().replace("#/", "")).searchParams.get("page")).toBe(p2);
    await expect.poll(() => threadPopover(page).count(), { timeout: 30_000 }).toBe(1);
    // The view is centred on the pin's point.
    const c = (await page.getByTestId("canvas").boundingBox())!;
    const pinPoint = await at(page, 2300, 250);
    expect(pinPoint.x).toBeCloseTo(c.x + c.width / 2, 0);
    expect(pinPoint.y).toBeCloseTo(c.y + c.height / 2, 0);
    expect(await pins(page).count()).toBe(1);
  });
});

describe("right sidebar", () => {
  it("is open by default and Mod+Alt+2 or the title bar hides and shows it", async () => {
    const { doc } = await twoFrames("Sidebar");
    const page = await open(doc.id);
    await loaded(page, 2);
    const right = page.getByRole("complementary", { name: "Right sidebar" });
    expect(await right.count()).toBe(1);
    expect(await page.getByRole("button", { name: "Hide right sidebar" }).count()).toBe(1);
    await page.keyboard.press("Control+Alt+Digit2");
    await expect.poll(() => right.count()).toBe(0);
    expect(await page.getByRole("button", { name: "Show right sidebar" }).count()).toBe(1);
    await page.keyboard.press("Control+Alt+Digit2");
    await expect.poll(() => right.count()).toBe(1);
    await page.getByRole("button", { name: "Hide right sidebar" }).click();
    await expect.poll(() => right.count()).toBe(0);
    await page.getByRole("button", { name: "Show right sidebar" }).click();
    await expect.poll(() => right.count()).toBe(1);
    // The panel shows the comments only in comment mode.
    expect(await panel(page).count()).toBe(0);
    await commentMode(page);
    expect(await right.getByTestId("comments-panel").count()).toBe(1);
  });
});
