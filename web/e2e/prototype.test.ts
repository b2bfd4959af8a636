// Prototype links in Chromium against the real daemon: the layer shown only in Prototype mode with
// its focus styles, badges and fold line, and links made, removed and left alone by dragging.
import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { session, type DocInfo, byName } from "./session";


const e2e = session({ context: { viewport: { width: 1400, height: 900 } } });
const { create, edit } = e2e;
const contentOf = e2e.content;


// Three screens: Start (a tall phone screen) with two buttons, Next with a timed way back and a
// flow, and Third.
async function makeDoc(name: string) {
  const doc = await create(name);
  await edit(doc.id, [
    { op: "insert", parent: "document", node: { type: "frame", name: "Start", x: 0, y: 0, width: 390, height: 2000, layout: "none", fill: "#FFFFFF",
      children: [
        { type: "rectangle", name: "Go", x: 20, y: 100, width: 120, height: 40, fill: "#3366FF" },
        { type: "rectangle", name: "Spare", x: 20, y: 300, width: 120, height: 40, fill: "#33AA66" },
      ] } },
    { op: "insert", parent: "document", node: { type: "frame", name: "Next", x: 600, y: 0, width: 390, height: 800, layout: "none", fill: "#FFEEDD" } },
    { op: "insert", parent: "document", node: { type: "frame", name: "Third", x: 1200, y: 0, width: 390, height: 800, layout: "none", fill: "#DDEEFF" } },
  ]);
  const ids = Object.fromEntries(Object.entries(byName(await contentOf(doc.id))).map(([k, v]) => [k, v.id as string]));
  await edit(doc.id, [
    { op: "update", id: ids.Go, props: { reactions: [
      { trigger: "click", action: "navigate", destination: ids.Next },
      { trigger: "click", action: "overlay", destination: ids.Third },
    ] } },
    { op: "update", id: ids.Next, props: { flowStart: "Flow 1", reactions: [{ trigger: "after-delay", action: "back", delay: 1500 }] } },
  ]);
  return { doc, ids };
}

async function open(doc: DocInfo): Promise<Page> {
  const page = await e2e.context.newPage();
  await page.goto(`${e2e.daemon.url}/#/project/${doc.id}`);
  await expect.poll(() => page.getByTestId("canvas-world").locator("iframe").count(), { timeout: 90_000 }).toBe(3);
  await expect.poll(async () => (await page.getByTestId("canvas-world").getAttribute("data-viewport")) !== "0 0 1").toBe(true);
  return page;
}

async function view(page: Page) {
  const [x, y, zoom] = ((await page.getByTestId("canvas-world").getAttribute("data-viewport")) ?? "").split(" ").map(Number);
  const r = (await page.getByTestId("canvas").boundingBox())!;
  return { x: r.x + x, y: r.y + y, zoom };
}

// The page point of a canvas point.
async function at(page: Page, cx: number, cy: number) {
  const v = await view(page);
  return { x: v.x + cx * v.zoom, y: v.y + cy * v.zoom };
}

async function clickCanvas(page: Page, cx: number, cy: number) {
  const p = await at(page, cx, cy);
  await page.mouse.click(p.x, p.y);
}

const prototypeMode = (page: Page) => page.getByTestId("inspector").getByRole("radio", { name: "Prototype" }).click();
const link = (page: Page, from: string, to: string) => page.locator(`[data-testid="proto-link"][data-from="${from}"][data-to="${to}"]`);

async function centre(page: Page, selector: string) {
  const b = (await page.locator(selector).first().boundingBox())!;
  return { x: b.x + b.width / 2, y: b.y + b.height / 2 };
}

async function dragFrom(page: Page, from: { x: number; y: number }, to: { x: number; y: number }, beforeUp?: () => Promise<void>) {
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move(to.x, to.y, { steps: 8 });
  await beforeUp?.();
  await page.mouse.up();
}

describe("prototype links", () => {
  it("draws links, badges and the fold line in Prototype mode only, focused on the selection", async () => {
    const { doc, ids } = await makeDoc("Links");
    const page = await open(doc);
    expect(await page.getByTestId("proto-link").count()).toBe(0);
    await prototypeMode(page);
    await expect.poll(() => link(page, ids.Go, ids.Next).count(), { timeout: 30_000 }).toBe(1);
    expect(await link(page, ids.Go, ids.Third).count()).toBe(1);
    expect(await link(page, ids.Go, ids.Next).getAttribute("data-focus")).toBe("idle");
    expect(await page.getByTestId("delay-badge").textContent()).toBe("⏱ 1.5s · Back");
    expect(await page.getByTestId("flow-badge").textContent()).toBe("Flow 1");

    // The fold of the 390 × 2000 phone screen lies 844 canvas units down.
    const fold = (await page.locator(`[data-testid="fold-line"][data-screen="${ids.Start}"]`).boundingBox())!;
    const v = await view(page);
    expect(Math.abs((fold.y + fold.height / 2 - v.y) / v.zoom - 844)).toBeLessThan(2);

    await clickCanvas(page, 60, 120);
    await expect.poll(() => link(page, ids.Go, ids.Next).getAttribute("data-focus")).toBe("mine");
    await expect.poll(() => page.getByTestId("inspector").getByRole("group", { name: "On click" }).count()).toBe(2);
    await clickCanvas(page, 1300, 400);
    await expect.poll(() => link(page, ids.Go, ids.Next).getAttribute("data-focus")).toBe("faded");
    expect(await link(page, ids.Go, ids.Third).getAttribute("data-focus")).toBe("mine");
    await clickCanvas(page, 200, 1000);
    await expect.poll(() => page.getByTestId("inspector").getByText("Scrolls in Present · viewport 390 × 844").count()).toBe(1);

    await page.getByTestId("inspector").getByRole("radio", { name: "Design" }).click();
    await expect.poll(() => page.getByTestId("proto-link").count()).toBe(0);
  });

  it("adds a navigation by dragging the new-link handle onto a screen", async () => {
    const { doc, ids } = await makeDoc("Handle");
    const page = await open(doc);
    await prototypeMode(page);
    await clickCanvas(page, 60, 320);
    await expect.poll(() => page.getByTestId("new-link-handle").count()).toBe(1);
    const handle = await centre(page, '[data-testid="new-link-handle"]');
    await dragFrom(page, handle, await at(page, 1400, 400), async () => {
      await expect.poll(() => page.getByTestId("link-target").count()).toBe(1);
    });
    await expect.poll(async () => byName(await contentOf(doc.id)).Spare.reactions, { timeout: 30_000 })
      .toEqual([{ trigger: "click", action: "navigate", destination: ids.Third }]);
    await expect.poll(() => link(page, ids.Spare, ids.Third).count(), { timeout: 30_000 }).toBe(1);
  });

  it("removes a link dropped on empty canvas, and leaves it on Escape", async () => {
    const { doc, ids } = await makeDoc("Ends");
    const page = await open(doc);
    await prototypeMode(page);
    await clickCanvas(page, 60, 120);
    const grip = `[data-testid="link-grip"][data-to="${ids.Next}"]`;
    await expect.poll(() => page.locator(grip).count()).toBe(1);

    await dragFrom(page, await centre(page, grip), await at(page, 800, 1400), async () => {
      await expect.poll(() => page.getByTestId("loose-link").count()).toBe(1);
      await page.keyboard.press("Escape");
    });
    await new Promise((r) => setTimeout(r, 500));
    expect((await contentOf(doc.id)) && byName(await contentOf(doc.id)).Go.reactions).toHaveLength(2);
    expect(await link(page, ids.Go, ids.Next).count()).toBe(1);
    expect(await page.locator(grip).count()).toBe(1); // still selected

    await dragFrom(page, await centre(page, grip), await at(page, 800, 1400));
    await expect.poll(async () => byName(await contentOf(doc.id)).Go.reactions, { timeout: 30_000 })
      .toEqual([{ trigger: "click", action: "overlay", destination: ids.Third }]);
  });
});
