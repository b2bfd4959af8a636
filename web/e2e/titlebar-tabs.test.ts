// The project tabs of the title bar in Chromium against the real daemon: many open projects stay
// on one line that scrolls sideways, with the current one in view.
import { describe, expect, it } from "vitest";
import { session } from "./session";

const e2e = session({ context: { viewport: { width: 1440, height: 900 } } });
const { create, edit } = e2e;

describe("project tabs", () => {
  it("fourteen open projects stay on one line, scroll with the wheel, and the current one is shown", async () => {
    const doc = await create("Current project");
    await edit(doc.id, [{ op: "insert", parent: "document", node: { type: "frame", name: "Card", x: 0, y: 0, width: 200, height: 100, layout: "none", fill: "#FFFFFF" } }]);
    // Thirteen projects opened before, remembered as the workspace's tabs; the current one comes last.
    const earlier = Array.from({ length: 13 }, (_, i) => ({ id: `earlier-${i}`, name: `Landing page draft ${i + 1}`, path: `/tmp/earlier-${i}.vnt` }));
    const page = await e2e.context.newPage();
    await page.addInitScript((tabs) => {
      if (!localStorage.getItem("vantle.workspace.v2")) localStorage.setItem("vantle.workspace.v2", JSON.stringify({ state: { tabs }, version: 0 }));
    }, earlier);
    await page.goto(`${e2e.daemon.url}/#/project/${doc.id}`);
    const list = page.getByRole("tablist", { name: "Open projects" });
    await expect.poll(() => list.getByRole("tab").count(), { timeout: 60_000 }).toBe(14);
    const rects = await list.getByRole("tab").evaluateAll((els) => els.map((e) => e.getBoundingClientRect()).map((r) => ({ top: r.top, height: r.height })));
    // One line: every tab at the same height, each one line of text high.
    expect(new Set(rects.map((r) => Math.round(r.top))).size).toBe(1);
    expect(Math.max(...rects.map((r) => r.height))).toBeLessThan(24);
    const bar = (await page.locator(".titlebar").boundingBox())!;
    expect(bar.height).toBeLessThanOrEqual(37);
    // The tabs scroll inside the bar; the page itself stays as wide as the window.
    expect(await page.evaluate(() => document.documentElement.scrollWidth)).toBeLessThanOrEqual(1440);
    expect(bar.width).toBeLessThanOrEqual(1440);
    // The current tab (the last) is scrolled into view.
    const inView = () => list.evaluate((el) => {
      const cur = el.querySelector('[aria-selected="true"]')!.getBoundingClientRect();
      const box = el.getBoundingClientRect();
      return cur.left >= box.left - 1 && cur.right <= box.right + 1;
    });
    await expect.poll(inView).toBe(true);
    const scroll = () => list.evaluate((el) => ({ left: el.scrollLeft, overflow: el.scrollWidth > el.clientWidth }));
    const before = await scroll();
    expect(before.overflow).toBe(true);
    expect(before.left).toBeGreaterThan(0);
    // The wheel scrolls the tabs back to the first.
    const r = (await list.boundingBox())!;
    await page.mouse.move(r.x + r.width / 2, r.y + r.height / 2);
    for (let i = 0; i < 20 && (await scroll()).left > 0; i++) await page.mouse.wheel(0, -400);
    await expect.poll(async () => (await scroll()).left).toBe(0);
    expect(await list.getByRole("tab").first().isVisible()).toBe(true);
  });
});
