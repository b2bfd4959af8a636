// Layers the canvas must show whole: a frame grouped with a rectangle (also once the rectangle is
// hidden), a top-level frame turned by 20°, and a horizontal line drawn with the Line tool on the
// page. Each is checked by the colours on screen where the layer is.
import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { byName, canvasPoint, canvasView, session } from "./session";

const e2e = session({ context: { viewport: { width: 1440, height: 900 } } });
const { create, edit, openCanvas: open } = e2e;

// The colours on screen at canvas points, as [r, g, b] each, read from one screenshot.
async function coloursAt(page: Page, points: readonly (readonly [number, number])[]): Promise<number[][]> {
  const at = await Promise.all(points.map(([x, y]) => canvasPoint(page, x, y)));
  const png = (await page.screenshot()).toString("base64");
  return page.evaluate(async ([b64, spots]) => {
    const img = new Image();
    img.src = "data:image/png;base64," + b64;
    await img.decode();
    const c = document.createElement("canvas");
    c.width = img.width;
    c.height = img.height;
    const g = c.getContext("2d")!;
    g.drawImage(img, 0, 0);
    return spots.map((p) => Array.from(g.getImageData(Math.round(p.x), Math.round(p.y), 1, 1).data.slice(0, 3)));
  }, [png, at] as const);
}

const near = (got: number[], want: number[]) => got.every((v, i) => Math.abs(v - want[i]) <= 8);
const hex = (h: string) => [1, 3, 5].map((i) => parseInt(h.slice(i, i + 2), 16));

describe("layers drawn whole", () => {
  it("a frame grouped with a rectangle, also once the rectangle is hidden", async () => {
    const doc = await create("Grouped frame");
    await edit(doc.id, [{ op: "insert", parent: "document", node: {
      type: "group", name: "Group 1", children: [
        { type: "rectangle", name: "Box", x: 0, y: 0, width: 200, height: 150, fill: "#3366FF" },
        { type: "frame", name: "Card", x: 260, y: 40, width: 160, height: 160, fill: "#FF6633" },
      ],
    } }]);
    const page = await open(doc, 1);
    // Inside the card, below and right of where the rectangle ends.
    const spots = [[300, 190], [410, 100], [100, 75]] as const;
    await expect.poll(async () => (await coloursAt(page, spots)).map((c, i) => near(c, hex(i < 2 ? "#FF6633" : "#3366FF"))))
      .toEqual([true, true, true]);

    await edit(doc.id, [{ op: "update", id: byName(await e2e.content(doc.id)).Box.id, props: { visible: false } }]);
    await expect.poll(async () => (await coloursAt(page, spots)).map((c, i) => near(c, hex("#FF6633")) === (i < 2)))
      .toEqual([true, true, true]);
    await page.close();
  });

  it("a top-level frame turned by 20°, with its corners outside its unturned box", async () => {
    const doc = await create("Turned frame");
    await edit(doc.id, [{ op: "insert", parent: "document", node: {
      type: "frame", name: "Screen", x: 0, y: 0, width: 800, height: 500, layout: "none", fill: "#3366FF",
    } }]);
    const page = await open(doc, 1);
    const id = byName(await e2e.content(doc.id)).Screen.id;
    // The turn an inspector or a rotation handle sends.
    await edit(doc.id, [{ op: "update", id, props: { rotation: 20 } }]);
    // Turned about the centre (400, 250): the points (20, 20) and (780, 480) of the frame land
    // above and below its unturned box; (5, 5) of the unturned box is outside the turned frame.
    const spots = [[121.6, -96.1], [678.4, 596.1], [5, 5]] as const;
    await expect.poll(async () => (await coloursAt(page, spots)).map((c) => near(c, hex("#3366FF"))), { timeout: 20_000 })
      .toEqual([true, true, false]);

    // Turned further with a rotation handle, to 45° with Shift: the frame shows at 45° while the
    // handle is held and after the turn is written, never at 20° more than that. On screen an
    // 800 × 500 box at 45° is 1300 × cos 45° wide; at 65° it would be some 790.
    const frame = page.getByTestId("canvas-world").locator("iframe").first();
    const { zoom } = await canvasView(page);
    const shownWidth = async () => Math.round((await frame.boundingBox())!.width / zoom);
    const at45 = Math.round(1300 * Math.SQRT1_2);
    const c = await canvasPoint(page, 400, 250);
    await page.mouse.click(c.x, c.y);
    const zone = page.locator('[data-testid="rotation-zone"][data-corner="se"]');
    await expect.poll(() => zone.count()).toBe(1);
    const z = (await zone.boundingBox())!;
    const a = { x: z.x + z.width / 2, y: z.y + z.height / 2 };
    const r = Math.hypot(a.x - c.x, a.y - c.y);
    const a0 = Math.atan2(a.y - c.y, a.x - c.x);
    await page.keyboard.down("Shift");
    await page.mouse.move(a.x, a.y);
    await page.mouse.down();
    for (let i = 1; i <= 8; i++) {
      const t = a0 + ((25 * Math.PI) / 180) * (i / 8);
      await page.mouse.move(c.x + r * Math.cos(t), c.y + r * Math.sin(t));
    }
    await expect.poll(shownWidth).toBeGreaterThan(at45 - 3);
    expect(await shownWidth()).toBeLessThan(at45 + 3);
    await page.mouse.up();
    await page.keyboard.up("Shift");
    await expect.poll(async () => byName(await e2e.content(doc.id)).Screen.rotation).toBe(45);
    await expect.poll(() => frame.evaluate((f) => (f as HTMLElement).style.rotate), { timeout: 20_000 }).toBe("");
    expect(Math.abs((await shownWidth()) - at45)).toBeLessThan(3);
    await page.close();
  });

  it("a horizontal line drawn on the page with a click of the Line tool", async () => {
    const doc = await create("Line");
    await edit(doc.id, [{ op: "insert", parent: "document", node: {
      type: "frame", name: "Board", x: 0, y: 0, width: 400, height: 300, layout: "none", fill: "#FFFFFF",
    } }]);
    const page = await open(doc, 1);
    await page.getByRole("toolbar", { name: "Canvas tools" }).getByRole("button", { name: "Line", exact: true }).click();
    const p = await canvasPoint(page, 100, 400);
    await page.mouse.click(p.x, p.y);
    await expect.poll(() => page.getByTestId("canvas-world").locator("iframe").count(), { timeout: 20_000 }).toBe(2);
    const line = byName(await e2e.content(doc.id))["Line 1"];
    expect([line.width, line.height]).toEqual([100, 1]);
    // Nothing drawn over the line: no selection outline, no hover.
    await page.keyboard.press("Escape");
    await page.mouse.move(5, 890);
    await expect.poll(() => page.locator(".canvas-outline, .selection-box").count()).toBe(0);
    // Every point along the line is lit in the page's ink, light on the dark canvas; a strip of
    // three rows is read, the line being 1 px thick on screen at the fitted zoom.
    const y = (line.y as number) + 0.5;
    const spots = [20, 50, 80].flatMap((dx) => [-1, 0, 1].map((dy) => [(line.x as number) + dx, y + dy] as const));
    const lit = async () => {
      const c = await coloursAt(page, spots);
      return [0, 1, 2].map((k) => c.slice(k * 3, k * 3 + 3).some((px) => px[0] + px[1] + px[2] > 300));
    };
    await expect.poll(lit, { timeout: 20_000 }).toEqual([true, true, true]);
    await page.close();
  });

  it("a text on the page smaller than the page's own font starts at the top of its frame", async () => {
    const doc = await create("Small text");
    await edit(doc.id, [
      { op: "insert", parent: "document", node: { type: "frame", name: "Board", x: 0, y: 0, width: 400, height: 300, layout: "none", fill: "#FFFFFF" } },
      { op: "insert", parent: "document", node: { type: "text", name: "Note", x: 0, y: 340, content: "Small print", fontSize: 10, fill: "#FFFFFF" } },
    ]);
    const page = await open(doc, 2);
    const id = byName(await e2e.content(doc.id)).Note.id;
    // Where the text's element sits in its frame, and how high the frame is.
    const placed = () => page.locator(`iframe[data-frame-id="${id}"]`).evaluate((f) => {
      const frame = f as HTMLIFrameElement;
      const el = frame.contentDocument?.getElementById("vantle-root");
      return el ? { top: el.getBoundingClientRect().top, fits: el.getBoundingClientRect().bottom <= frame.clientHeight + 0.5 } : null;
    });
    await expect.poll(placed, { timeout: 20_000 }).toEqual({ top: 0, fits: true });
    await page.close();
  });
});
