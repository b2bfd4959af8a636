// Icons drawn the same on any machine: the canvas toolbar's and a comment thread's icon buttons
// hold drawn SVG (no font glyph that a machine without the font shows as an empty box), and
// their screenshots are not one flat colour.
import { describe, expect, it } from "vitest";
import type { Locator, Page } from "playwright-core";
import { session, byName } from "./session";

const e2e = session({ context: { viewport: { width: 1440, height: 900 } } });
const { create, edit, D } = e2e;

// The number of distinct colours in a screenshot of the element, counted in the page.
async function colours(page: Page, el: Locator): Promise<number> {
  const png = (await el.screenshot()).toString("base64");
  return page.evaluate(async (b64) => {
    const img = new Image();
    img.src = "data:image/png;base64," + b64;
    await img.decode();
    const c = document.createElement("canvas");
    c.width = img.width;
    c.height = img.height;
    const g = c.getContext("2d")!;
    g.drawImage(img, 0, 0);
    const data = g.getImageData(0, 0, c.width, c.height).data;
    const seen = new Set<number>();
    for (let i = 0; i < data.length; i += 4) seen.add((data[i] << 16) | (data[i + 1] << 8) | data[i + 2]);
    return seen.size;
  }, png);
}

// What an icon button holds: its text without white space and the box of its drawn SVG shapes.
async function drawn(el: Locator) {
  return el.evaluate((b) => {
    const svg = b.querySelector("svg");
    const shapes = svg ? [...svg.querySelectorAll("path, rect, circle, line, polyline, polygon, ellipse")] : [];
    const boxes = shapes.map((s) => (s as SVGGraphicsElement).getBBox()).filter((r) => r.width > 0 || r.height > 0);
    return { text: (b.textContent ?? "").replace(/\s/g, ""), svg: !!svg, shapes: boxes.length };
  });
}

async function expectIcon(page: Page, el: Locator) {
  const d = await drawn(el);
  expect(d.svg, await el.getAttribute("aria-label") ?? "").toBe(true);
  expect(d.shapes).toBeGreaterThan(0);
  expect(d.text).toBe("");
  expect(await colours(page, el)).toBeGreaterThan(2);
}

describe("icons", () => {
  it("the canvas tools and a comment thread's buttons are drawn icons", async () => {
    const doc = await create("Icons");
    await edit(doc.id, [{ op: "insert", parent: "document", node: { type: "frame", name: "Card", x: 0, y: 0, width: 300, height: 200, layout: "none", fill: "#FFFFFF" } }]);
    const card = byName(await e2e.content(doc.id)).Card;
    const res = await fetch(e2e.daemon.url + D(doc.id) + "/comments", {
      method: "POST", headers: { "Content-Type": "application/json" },
      body: JSON.stringify({ anchor: { node: card.id, x: 40, y: 40 }, body: "Looks good" }),
    });
    expect(res.ok).toBe(true);

    const page = await e2e.context.newPage();
    await page.goto(`${e2e.daemon.url}/#/project/${doc.id}`);
    await expect.poll(() => page.getByTestId("canvas-world").locator("iframe").count()).toBe(1);
    const toolbar = page.getByRole("toolbar", { name: "Canvas tools" });
    const buttons = toolbar.getByRole("button");
    await expect.poll(() => buttons.count()).toBe(10);
    for (const b of await buttons.all()) await expectIcon(page, b);

    await page.getByTestId("comment-pin").first().click();
    const thread = page.getByRole("dialog", { name: "Comment thread" });
    await expect.poll(() => thread.count()).toBe(1);
    for (const name of ["Resolve thread", "Close thread", "Delete comment"]) {
      await expectIcon(page, thread.getByRole("button", { name, exact: true }));
    }
    await page.close();
  });
});
