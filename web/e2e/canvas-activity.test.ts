// Pages that follow agents and undo, and generation overlays with their sketches, in Chromium
// against the real daemon. Pending generations need an image service, so their records and the
// sketch event are laid over the daemon's own answers.
import { describe, expect, it } from "vitest";
import type { Page, Route } from "playwright-core";
import { session } from "./session";

const e2e = session();
const { D, create, edit } = e2e;
const execute = (id: string, input: string) => e2e.daemon.api<{ error?: string }>(D(id) + "/execute", { method: "POST", body: { input } });

const frame = (name: string, parent = "document", x = 0) => ({
  op: "insert",
  parent,
  node: { type: "frame", name, x, y: 0, width: 400, height: 300, layout: "none", fill: "#FFFFFF" },
});

async function twoPages(name: string, withFrames: boolean) {
  const doc = await create(name);
  const made = await edit(doc.id, [
    { op: "insert", parent: "document", node: { type: "page", name: "One", children: [] } },
    { op: "insert", parent: "document", node: { type: "page", name: "Two", children: [] } },
  ]);
  const [p1, p2] = made.ids;
  if (withFrames) await edit(doc.id, [frame("On one", p1)], p1);
  return { doc, p1, p2 };
}

async function open(id: string, query = ""): Promise<Page> {
  const page = await e2e.browser.newPage({ viewport: { width: 1200, height: 800 } });
  await page.goto(`${e2e.daemon.url}/#/project/${id}${query}`);
  await expect.poll(() => page.getByTestId("canvas").count()).toBe(1);
  return page;
}

const pageParam = (page: Page) => new URL(page.url().replace("#/", "")).searchParams.get("page");
const toast = (page: Page, text: string) => page.locator("[data-sonner-toast]").filter({ hasText: text });
const titles = (page: Page) => page.getByTestId("canvas-world").locator("iframe").evaluateAll((els) => els.map((e) => e.getAttribute("title")));

describe("pages that follow", () => {
  it("switches a fresh view of an empty page to the page an agent shows", async () => {
    const { doc, p1, p2 } = await twoPages("Shown fresh", false);
    await edit(doc.id, [frame("On two", p2)], p2);
    const page = await open(doc.id, `?page=${p1}`);
    await expect.poll(() => page.getByText("Your blank canvas").count()).toBe(1);
    expect((await execute(doc.id, `ShowPage(${JSON.stringify(p2)});`)).error ?? "").toBe("");
    await expect.poll(() => pageParam(page)).toBe(p2);
    await expect.poll(() => titles(page)).toEqual(["On two"]);
    expect(await toast(page, "is working on").count()).toBe(0);
    await page.close();
  });

  it("offers the page an agent shows once the user has worked, and opens it from the toast", async () => {
    const { doc, p1, p2 } = await twoPages("Shown busy", true);
    const page = await open(doc.id, `?page=${p1}`);
    await expect.poll(() => titles(page)).toEqual(["On one"]);
    await page.getByTestId("canvas").click({ position: { x: 5, y: 5 } });
    await execute(doc.id, `ShowPage(${JSON.stringify(p2)});`);
    const offer = toast(page, "Agent is working on Two");
    await expect.poll(() => offer.count()).toBe(1);
    expect(pageParam(page)).toBe(p1);
    await offer.getByRole("button", { name: "Open" }).click();
    await expect.poll(() => pageParam(page)).toBe(p2);
    await page.close();
  });

  it("opens the one other page an undo touched", async () => {
    const { doc, p1, p2 } = await twoPages("Followed", true);
    const page = await open(doc.id, `?page=${p1}`);
    await expect.poll(() => titles(page)).toEqual(["On one"]);
    await edit(doc.id, [frame("Later on two", p2)], p2);
    expect(pageParam(page)).toBe(p1);
    await e2e.daemon.api(D(doc.id) + "/undo", { method: "POST", body: {} });
    await expect.poll(() => pageParam(page)).toBe(p2);
    await page.close();
  });
});

describe("generation overlays", () => {
  it("glows over a pending node with its sketch, stops it, and marks an uncovered placeholder", async () => {
    const doc = await create("Generating");
    const made = await edit(doc.id, [frame("Hero image"), frame("Waiting card", "document", 500)]);
    const [hero, waiting] = made.ids;
    const page = await e2e.browser.newPage({ viewport: { width: 1200, height: 800 } });
    let pending = true;
    await page.route(`**${D(doc.id)}/state*`, async (route: Route) => {
      const res = await route.fetch();
      const state = (await res.json()) as { children: { id: string; placeholder?: boolean }[]; pendings: unknown[] | null };
      for (const c of state.children) if (c.id === waiting) c.placeholder = true;
      state.pendings = pending ? [{ id: "pend1", kind: "image", nodeId: hero, status: "pending", prompt: "a hero" }] : [];
      await route.fulfill({ response: res, json: state });
    });
    // The stream the page opens first carries the sketch; later ones go to the daemon.
    let streams = 0;
    await page.route(`**${D(doc.id)}/events*`, async (route: Route) => {
      if (streams++ > 0) return route.continue();
      const sketch = { pendingId: "pend1", viewBox: "0 0 100 100", paths: [{ d: "M10 10 L90 10 L90 90 Z", fill: "#ff0000" }] };
      const body = [
        { type: "connected", data: { revision: 1 } },
        { type: "sketch", data: sketch },
      ].map((e) => `data: ${JSON.stringify(e)}\n\n`).join("");
      await route.fulfill({ status: 200, headers: { "Content-Type": "text/event-stream" }, body });
    });
    const stops: string[] = [];
    await page.route(`**${D(doc.id)}/pending/*`, async (route: Route) => {
      stops.push(`${route.request().method()} ${new URL(route.request().url()).pathname}`);
      pending = false;
      await route.fulfill({ status: 200, json: {} });
    });
    await page.goto(`${e2e.daemon.url}/#/project/${doc.id}`);

    const overlay = page.locator(".generation").filter({ hasText: "Generating: Hero image" });
    await expect.poll(() => overlay.count()).toBe(1);
    await expect.poll(() => overlay.locator("svg.generation-sketch path").getAttribute("d")).toBe("M10 10 L90 10 L90 90 Z");
    expect(await overlay.locator("svg.generation-sketch").getAttribute("viewBox")).toBe("0 0 100 100");
    await expect.poll(() => page.locator(".generation").filter({ hasText: "Waiting card in progress" }).count()).toBe(1);
    await expect.poll(() => page.getByTestId("frame-label").filter({ hasText: "Generating: Waiting card" }).count()).toBe(1);

    await overlay.getByRole("button", { name: "Stop generating" }).click();
    await expect.poll(() => stops).toEqual([`DELETE ${D(doc.id)}/pending/pend1`]);
    await expect.poll(() => overlay.count()).toBe(0);
    // A read of the state still in the handler when the page closes would fail there, after the test.
    await page.unrouteAll({ behavior: "ignoreErrors" });
    await page.close();
  });
});
