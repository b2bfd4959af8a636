// The inspector in Chromium against the real daemon: a width commit that reaches the document and
// the frame, the page background, Inspect rows, and the read-only panel while the fake Claude Code
// waits in its scenario.
import { describe, expect, it } from "vitest";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { session, type DocInfo, byName, type DocNode } from "./session";

type Node = DocNode;

const e2e = session({ agents: true, context: { viewport: { width: 1400, height: 900 } } });
const { create, edit, scenarios } = e2e;
const contentOf = e2e.content;


async function makeDoc(name: string) {
  const doc = await create(name);
  await edit(doc.id, [
    { op: "insert", parent: "document", node: { type: "frame", name: "Card", x: 0, y: 0, width: 300, height: 200, layout: "none", fill: "#FFFFFF",
      children: [{ type: "rectangle", name: "Pinned", x: 250, y: 20, width: 40, height: 40, fill: "#3366FF", constraints: { horizontal: "right" } }] } },
    { op: "insert", parent: "document", node: { type: "text", name: "Label", x: 0, y: 300, content: "Hello", fontSize: 16 } },
  ]);
  const nodes = byName(await contentOf(doc.id));
  return { doc, ids: Object.fromEntries(Object.entries(nodes).map(([k, v]) => [k, v.id as string])) };
}

async function open(doc: DocInfo): Promise<Page> {
  const page = await e2e.context.newPage();
  await page.goto(`${e2e.daemon.url}/#/project/${doc.id}`);
  await expect.poll(() => page.getByTestId("canvas-world").locator("iframe").count(), { timeout: 90_000 }).toBe(2);
  await expect.poll(() => page.getByTestId("inspector").count()).toBe(1);
  return page;
}

const inspector = (page: Page) => page.getByTestId("inspector");

// Clicks a canvas point (canvas units) to select what is there.
async function clickCanvas(page: Page, cx: number, cy: number) {
  const [x, y, zoom] = ((await page.getByTestId("canvas-world").getAttribute("data-viewport")) ?? "").split(" ").map(Number);
  const r = (await page.getByTestId("canvas").boundingBox())!;
  await page.mouse.click(r.x + x + cx * zoom, r.y + y + cy * zoom);
}

describe("inspector", () => {
  it("commits a frame's width with its pinned child following, and shows the new width", async () => {
    const { doc } = await makeDoc("Width");
    const page = await open(doc);
    await expect.poll(async () => (await page.getByTestId("canvas-world").getAttribute("data-viewport")) !== "0 0 1").toBe(true);
    await clickCanvas(page, 100, 150);
    await expect.poll(() => inspector(page).getByText("frame").count()).toBeGreaterThan(0);
    const w = inspector(page).getByLabel("W", { exact: true });
    await w.fill("400");
    await w.press("Enter");
    await expect.poll(async () => byName(await contentOf(doc.id)).Card.width, { timeout: 30_000 }).toBe(400);
    const pinned = byName(await contentOf(doc.id)).Pinned as Node & { x?: number };
    expect(pinned.x).toBe(350);
    await expect.poll(() => w.inputValue(), { timeout: 30_000 }).toBe("400");
  });

  it("sets and resets the page background, and lists Inspect rows", async () => {
    const { doc } = await makeDoc("Background");
    const page = await open(doc);
    await expect(inspector(page).getByText("The editor's default canvas.").count()).resolves.toBe(1);
    const bg = inspector(page).getByLabel("Page background", { exact: true });
    await bg.fill("#223344AA");
    await bg.press("Enter");
    await expect.poll(async () => (await contentOf(doc.id)).background ?? byName(await contentOf(doc.id)).Page?.background, { timeout: 30_000 })
      .toBe("#223344");
    await inspector(page).getByRole("button", { name: "Reset background" }).click();
    await expect.poll(async () => (await contentOf(doc.id)).background ?? null, { timeout: 30_000 }).toBeNull();

    await inspector(page).getByRole("radio", { name: "Inspect" }).click();
    await clickCanvas(page, 20, 310);
    await expect.poll(() => inspector(page).locator(".insp-fact").count()).toBe(9);
    await expect.poll(() => inspector(page).locator(".insp-fact", { hasText: "Type" }).textContent()).toContain("text");
    await inspector(page).getByRole("radio", { name: "Design" }).click();
  });

  it("is read-only with the pause note while an agent works", async () => {
    const { doc } = await makeDoc("Paused");
    writeFileSync(join(scenarios, "hold.json"), JSON.stringify([{ text: "Working on it" }, { waitFor: "hold.release" }]));
    const page = await open(doc);
    // Until the backends are read the composer would send the prompt to an agent that is not there.
    await page.getByRole("button", { name: /^Choose model, Claude Code/ }).waitFor({ timeout: 90_000 });
    await page.getByLabel("Design prompt").fill("scenario:hold Wait");
    await page.getByLabel("Design prompt").press("Enter");
    await expect.poll(() => page.getByText("editing is paused").count(), { timeout: 90_000 }).toBe(1);
    await expect.poll(() => inspector(page).getByText(/^Paused while .* designs$/).count()).toBe(1);
    const bg = inspector(page).getByLabel("Page background", { exact: true });
    await expect.poll(() => bg.getAttribute("readonly")).not.toBeNull();
    writeFileSync(join(scenarios, "hold.release"), "");
  });
});
