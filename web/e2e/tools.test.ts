// Drawing tools, text editing in place, the pen and point editing in Chromium against the daemon.
import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { session } from "./session";

interface Node {
  id: string;
  type?: string;
  name?: string;
  children?: Node[];
  [key: string]: unknown;
}

const e2e = session();
const { D, create, edit } = e2e;

async function tree(id: string): Promise<Node[]> {
  const doc = await e2e.daemon.api<{ content: string }>(D(id));
  return (JSON.parse(doc.content) as { children: Node[] }).children;
}

function find(nodes: Node[], pred: (n: Node) => boolean): Node | undefined {
  for (const n of nodes) {
    if (pred(n)) return n;
    const c = find(n.children ?? [], pred);
    if (c) return c;
  }
  return undefined;
}

const byName = async (id: string, name: string) => find(await tree(id), (n) => n.name === name);

async function openProject(id: string): Promise<Page> {
  const page = await e2e.browser.newPage({ viewport: { width: 1200, height: 800 } });
  await page.goto(`${e2e.daemon.url}/#/project/${id}`);
  await page.getByTestId("canvas").waitFor();
  return page;
}

async function view(page: Page) {
  const t = (await page.getByTestId("canvas-world").getAttribute("data-viewport")) ?? "";
  const [x, y, zoom] = t.split(" ").map(Number);
  return { x, y, zoom };
}

// A canvas point in page coordinates.
async function at(page: Page, cx: number, cy: number) {
  const v = await view(page);
  const r = (await page.getByTestId("canvas").boundingBox())!;
  return { x: r.x + v.x + cx * v.zoom, y: r.y + v.y + cy * v.zoom };
}

async function click(page: Page, cx: number, cy: number, opts: { shift?: boolean } = {}) {
  const p = await at(page, cx, cy);
  if (opts.shift) await page.keyboard.down("Shift");
  await page.mouse.click(p.x, p.y);
  if (opts.shift) await page.keyboard.up("Shift");
}

async function drag(page: Page, from: [number, number], to: [number, number], opts: { shift?: boolean } = {}) {
  const a = await at(page, ...from);
  const b = await at(page, ...to);
  if (opts.shift) await page.keyboard.down("Shift");
  await page.mouse.move(a.x, a.y);
  await page.mouse.down();
  await page.mouse.move((a.x + b.x) / 2, (a.y + b.y) / 2, { steps: 3 });
  await page.mouse.move(b.x, b.y, { steps: 3 });
  await page.mouse.up();
  if (opts.shift) await page.keyboard.up("Shift");
}

const tool = (page: Page, label: string) => page.getByRole("toolbar", { name: "Canvas tools" }).getByRole("button", { name: label, exact: true }).click();
const frames = (page: Page) => page.getByTestId("canvas-world").locator("iframe");

// A page with a plain frame and an auto-layout row, fitted so that canvas points are known.
async function setUp(name: string) {
  const doc = await create(name);
  await edit(doc.id, [
    { op: "insert", parent: "document", node: { type: "frame", name: "Board", x: 0, y: 0, width: 400, height: 300, layout: "none", fill: "#FFFFFF" } },
    {
      op: "insert", parent: "document", node: {
        type: "frame", name: "Row", x: 500, y: 0, width: 300, height: 100, layout: "horizontal", fill: "#EEEEEE",
        children: [
          { type: "rectangle", name: "R1", width: 100, height: 100, fill: "#FF0000" },
          { type: "rectangle", name: "R2", width: 100, height: 100, fill: "#00FF00" },
        ],
      },
    },
  ]);
  return doc;
}

async function ready(page: Page, n: number) {
  await expect.poll(() => frames(page).count()).toBe(n);
  await expect.poll(async () => (await view(page)).zoom).toBeGreaterThan(0);
  await page.waitForTimeout(300);
}

describe("drawing tools", () => {
  it("a rectangle click inside a frame lands at the click point relative to it, and is selected", async () => {
    const doc = await setUp("Tools rect");
    const page = await openProject(doc.id);
    await ready(page, 2);
    await tool(page, "Rectangle");
    await click(page, 50, 70);
    await expect.poll(async () => (await byName(doc.id, "Rectangle 1")) ?? null).not.toBeNull();
    const r = (await byName(doc.id, "Rectangle 1"))!;
    expect(r).toMatchObject({ x: 50, y: 70, width: 100, height: 100, fill: "#D9D9D9" });
    const board = (await byName(doc.id, "Board"))!;
    expect(board.children?.map((c) => c.name)).toEqual(["Rectangle 1"]);
    expect(await page.getByRole("button", { name: "Select tool" }).getAttribute("aria-pressed")).toBe("true");
    await expect.poll(() => page.getByTestId("selection-outline").getAttribute("data-node-id")).toBe(r.id);
    await page.close();
  });

  it("inside an auto-layout frame the new node takes the index of its centre, without x and y", async () => {
    const doc = await setUp("Tools row");
    const page = await openProject(doc.id);
    await ready(page, 2);
    await tool(page, "Ellipse");
    // Centre 610 lies past R1's centre (550) and before R2's (650).
    await click(page, 560, 10);
    await expect.poll(async () => (await byName(doc.id, "Row"))?.children?.map((c) => c.name)).toEqual(["R1", "Ellipse 1", "R2"]);
    const e = (await byName(doc.id, "Ellipse 1"))!;
    expect(e.x).toBeUndefined();
    await page.close();
  });

  it("Shift drags a square with a preview; a line click is 100 long", async () => {
    const doc = await setUp("Tools square");
    const page = await openProject(doc.id);
    await ready(page, 2);
    await tool(page, "Frame");
    const a = await at(page, 20, 350);
    const b = await at(page, 120, 390);
    await page.keyboard.down("Shift");
    await page.mouse.move(a.x, a.y);
    await page.mouse.down();
    await page.mouse.move(b.x, b.y, { steps: 4 });
    expect(await page.getByTestId("draw-preview").count()).toBe(1);
    await page.mouse.up();
    await page.keyboard.up("Shift");
    await expect.poll(async () => (await byName(doc.id, "Frame 1")) ?? null).not.toBeNull();
    const f = (await byName(doc.id, "Frame 1"))!;
    expect(f.width).toBe(f.height);
    expect(Math.abs((f.width as number) - 100)).toBeLessThanOrEqual(1);
    expect(await page.getByTestId("draw-preview").count()).toBe(0);

    await tool(page, "Line");
    await click(page, 300, 350);
    await expect.poll(async () => (await byName(doc.id, "Line 1")) ?? null).not.toBeNull();
    expect(await byName(doc.id, "Line 1")).toMatchObject({ type: "path", geometry: "M 0 0.5 L 100 0.5", width: 100, height: 1 });
    await page.close();
  });

  it("names the next rectangle after the largest number on the page", async () => {
    const doc = await setUp("Tools names");
    await edit(doc.id, [
      { op: "insert", parent: "document", node: { type: "rectangle", name: "Rectangle 3", x: 0, y: 500, width: 10, height: 10 } },
      { op: "insert", parent: "document", node: { type: "rectangle", name: "Rectangle 7", x: 20, y: 500, width: 10, height: 10 } },
    ]);
    const page = await openProject(doc.id);
    await ready(page, 4);
    await tool(page, "Rectangle");
    await click(page, 600, 400);
    await expect.poll(async () => (await byName(doc.id, "Rectangle 8")) ?? null).not.toBeNull();
    await page.close();
  });
});

describe("text editing", () => {
  it("a text of only spaces creates nothing; a drawn box gives a fixed-width text", async () => {
    const doc = await setUp("Tools text");
    const page = await openProject(doc.id);
    await ready(page, 2);
    await tool(page, "Text");
    await click(page, 20, 20);
    const box = page.getByTestId("text-editor");
    await box.waitFor();
    await page.keyboard.type("   ");
    await page.keyboard.press("Escape");
    await expect.poll(() => box.count()).toBe(0);
    await page.waitForTimeout(300);
    expect((await byName(doc.id, "Board"))!.children ?? []).toEqual([]);

    await tool(page, "Text");
    await drag(page, [20, 100], [220, 140]);
    await box.waitFor();
    await page.keyboard.type("Wide text");
    await page.keyboard.press("Control+Enter");
    await expect.poll(async () => (await byName(doc.id, "Text 1")) ?? null).not.toBeNull();
    const t = (await byName(doc.id, "Text 1"))!;
    expect(t).toMatchObject({ content: "Wide text", textGrowth: "fixed-width", fontSize: 16, fontFamily: "Inter", x: 20, y: 100 });
    expect(Math.abs((t.width as number) - 200)).toBeLessThanOrEqual(1);
    await page.close();
  });

  it("edits an existing text in place: the font size × zoom, a family from a text style, no outside request; cleared deletes it", async () => {
    const doc = await setUp("Tools edit text");
    await e2e.daemon.api(D(doc.id) + "/edit", {
      method: "POST",
      body: { ops: [{ op: "textStyles", textStyles: { Heading: { fontFamily: "Playfair Display", fontSize: 30 } } }] },
    });
    const made = await edit(doc.id, [{
      op: "insert", parent: (await byName(doc.id, "Board"))!.id,
      node: { type: "text", name: "Title", content: "Hello", textStyle: "Heading", x: 20, y: 20, fill: "#112233" },
    }]);
    const id = made.ids[0];
    const page = await openProject(doc.id);
    const outside: string[] = [];
    page.on("request", (r) => {
      const u = new URL(r.url());
      if (u.hostname !== "127.0.0.1" && u.protocol !== "data:" && u.protocol !== "blob:") outside.push(r.url());
    });
    await ready(page, 2);
    const v = await view(page);
    const p = await at(page, 30, 30);
    await page.mouse.dblclick(p.x, p.y);
    // The first double-click selects into the frame; the text is its direct child, so it edits.
    const box = page.getByTestId("text-editor");
    await box.waitFor();
    const style = await box.evaluate((el) => {
      const s = getComputedStyle(el);
      return { size: parseFloat(s.fontSize), family: s.fontFamily, value: (el as HTMLTextAreaElement).value, color: s.color };
    });
    expect(style.size).toBeCloseTo(30 * v.zoom, 1);
    expect(style.family.startsWith('"Playfair Display"')).toBe(true);
    expect(style.value).toBe("Hello");
    expect(style.color).toBe("rgb(17, 34, 51)");
    // The element in its frame is hidden while editing.
    const hidden = await frames(page).first().evaluate((f, nid) => {
      const el = (f as HTMLIFrameElement).contentDocument!.querySelector(`[data-pid="${nid}"]`)!;
      return getComputedStyle(el).visibility;
    }, id);
    expect(hidden).toBe("hidden");

    // Unchanged: nothing is sent.
    const edits: string[] = [];
    page.on("request", (r) => {
      if (r.url().includes("/edit")) edits.push(r.url());
    });
    await page.keyboard.press("Escape");
    await expect.poll(() => box.count()).toBe(0);
    await page.waitForTimeout(400);
    expect(edits).toEqual([]);

    // Enter on the selected text edits it again; cleared, the node goes.
    await page.keyboard.press("Enter");
    await box.waitFor();
    await page.keyboard.press("Backspace");
    await page.keyboard.press("Escape");
    await expect.poll(async () => (await byName(doc.id, "Title")) ?? null).toBeNull();
    expect(outside).toEqual([]);
    await page.close();
  });
});

describe("pen", () => {
  it("three anchors closed on the first end in Z; handles dragged give C segments; Escape finishes open", async () => {
    const doc = await setUp("Tools pen");
    const page = await openProject(doc.id);
    await ready(page, 2);
    await tool(page, "Pen");
    await click(page, 100, 350);
    await click(page, 200, 350);
    await click(page, 200, 450);
    expect(await page.getByTestId("pen-anchor").count()).toBe(3);
    const hover = await at(page, 150, 400);
    await page.mouse.move(hover.x, hover.y);
    expect(await page.getByTestId("pen-rubber-band").getAttribute("stroke-dasharray")).toBe("4 3");
    await click(page, 100, 350);
    await expect.poll(async () => (await byName(doc.id, "Vector 1")) ?? null).not.toBeNull();
    const v1 = (await byName(doc.id, "Vector 1"))!;
    expect(String(v1.geometry).endsWith("Z")).toBe(true);
    expect(v1).toMatchObject({ type: "path", width: 100, height: 100, x: 100, y: 350 });

    // Two anchors and a press on the first adds a third; a drag gives handles; Escape ends open.
    await tool(page, "Pen");
    await click(page, 400, 350);
    await drag(page, [500, 350], [550, 350]);
    await click(page, 400, 350);
    expect(await page.getByTestId("pen-anchor").count()).toBe(3);
    await page.keyboard.press("Backspace");
    expect(await page.getByTestId("pen-anchor").count()).toBe(2);
    await page.keyboard.press("Escape");
    await expect.poll(async () => (await byName(doc.id, "Vector 2")) ?? null).not.toBeNull();
    const g = String((await byName(doc.id, "Vector 2"))!.geometry);
    expect(g).toMatch(/^M [\d.]+ [\d.]+ C( -?\d+(\.\d{1,2})?){6}$/);
    expect(g.includes("Z")).toBe(false);
    await page.close();
  });
});

describe("point editing", () => {
  it("deletes anchors of M0 0 L10 0 L10 10 Z: first an open two-anchor path, then the node", async () => {
    const doc = await setUp("Tools points");
    const made = await edit(doc.id, [{
      op: "insert", parent: "document",
      node: { type: "path", name: "Tri", x: 100, y: 350, width: 100, height: 100, viewBox: [0, 0, 10, 10], geometry: "M0 0 L10 0 L10 10 Z", stroke: "#000000", strokeWidth: 2 },
    }]);
    const id = made.ids[0];
    const page = await openProject(doc.id);
    await ready(page, 3);
    const p = await at(page, 150, 351);
    await page.mouse.click(p.x, p.y);
    await page.keyboard.press("Enter");
    await expect.poll(() => page.getByTestId("path-anchor").count()).toBe(3);
    // Pick the first anchor (canvas 100, 350) and delete it.
    await click(page, 100, 350);
    await page.keyboard.press("Delete");
    await expect.poll(async () => String((await byName(doc.id, "Tri"))?.geometry)).toBe("M 0.5 0 L 0.5 100");
    const n = (await byName(doc.id, "Tri"))!;
    expect(n).toMatchObject({ width: 1, height: 100, strokeWidth: 20, x: 199.5, y: 350 });
    expect(n.viewBox ?? null).toBeNull();
    await expect.poll(() => page.getByTestId("path-anchor").count()).toBe(2);
    await click(page, 200, 450);
    await page.keyboard.press("Delete");
    await expect.poll(async () => (await byName(doc.id, "Tri")) ?? null).toBeNull();
    expect(find(await tree(doc.id), (x) => x.id === id)).toBeUndefined();
    await page.close();
  });

  it("a point drag follows the pointer and is sent once, on release", async () => {
    const doc = await setUp("Tools drag");
    await edit(doc.id, [{
      op: "insert", parent: "document",
      node: { type: "path", name: "Bend", x: 100, y: 350, width: 100, height: 100, geometry: "M0 0 C0 50 50 100 100 100", stroke: "#000000", strokeWidth: 1 },
    }]);
    const page = await openProject(doc.id);
    await ready(page, 3);
    const mid = await at(page, 150, 400);
    await page.mouse.dblclick(mid.x, mid.y);
    await expect.poll(() => page.getByTestId("path-anchor").count()).toBe(2);
    const p = await at(page, 100, 350);
    expect(await page.getByTestId("path-handle").count()).toBe(2);
    const edits: string[] = [];
    page.on("request", (r) => {
      if (r.url().includes("/edit")) edits.push(r.url());
    });
    const first = page.getByTestId("path-anchor").first();
    const before = (await first.boundingBox())!;
    const to = await at(page, 100, 400);
    await page.mouse.move(p.x, p.y);
    await page.mouse.down();
    await page.mouse.move((p.x + to.x) / 2, (p.y + to.y) / 2, { steps: 4 });
    await page.mouse.move(to.x, to.y, { steps: 4 });
    const during = (await first.boundingBox())!;
    expect(during.y).toBeGreaterThan(before.y + 10);
    expect(edits).toEqual([]);
    await page.mouse.up();
    await expect.poll(async () => String((await byName(doc.id, "Bend"))?.geometry)).toBe("M 0 0 C 0 50 50 50 100 50");
    expect(await byName(doc.id, "Bend")).toMatchObject({ x: 100, y: 400, width: 100, height: 50 });
    // The browser reports a request to the test on its own schedule, which can come after the
    // daemon already answers with the edit; what is counted is one edit, however late its report.
    await expect.poll(() => edits.length).toBe(1);
    await page.close();
  });

  it("after a drag that changes the path's box, the shown points stay on the path and can be dragged again", async () => {
    const doc = await setUp("Tools bounds");
    await edit(doc.id, [{
      op: "insert", parent: "document",
      node: { type: "path", name: "Slope", x: 100, y: 350, width: 100, height: 100, geometry: "M0 0 L100 100", stroke: "#000000", strokeWidth: 2 },
    }]);
    const page = await openProject(doc.id);
    await ready(page, 3);
    const mid = await at(page, 150, 400);
    await page.mouse.dblclick(mid.x, mid.y);
    await expect.poll(() => page.getByTestId("path-anchor").count()).toBe(2);
    // Where the anchors are drawn, in canvas units.
    const anchors = async () => {
      const v = await view(page);
      const r = (await page.getByTestId("canvas").boundingBox())!;
      return page.getByTestId("path-anchor").evaluateAll((els, [ox, oy, zoom]) => els.map((e) => {
        const b = e.getBoundingClientRect();
        return [Math.round((b.x + b.width / 2 - ox) / zoom), Math.round((b.y + b.height / 2 - oy) / zoom)];
      }), [r.x + v.x, r.y + v.y, v.zoom]);
    };
    expect(await anchors()).toEqual([[100, 350], [200, 450]]);
    // The path's new render comes in well after the document has its new geometry, as on a busy
    // machine: the points must follow the render when it comes, not stay mapped into the old box.
    let slow = true;
    await page.route(/\/render\?node=/, async (route) => {
      if (slow) await new Promise((r) => setTimeout(r, 1500));
      await route.continue();
    });
    await drag(page, [200, 450], [300, 500]);
    await expect.poll(async () => (await byName(doc.id, "Slope")) ?? null).toMatchObject({ geometry: "M 0 0 L 200 150", x: 100, y: 350, width: 200, height: 150 });
    // Before the render too (it is held back 1.5 s), the points are where they were put.
    expect(await anchors()).toEqual([[100, 350], [300, 500]]);
    // The new render is in (its box is the selection's) and the points still sit on the path.
    await expect.poll(async () => (await page.getByTestId("selection-outline").boundingBox())?.width).toBeGreaterThan((await view(page)).zoom * 190);
    await expect.poll(anchors).toEqual([[100, 350], [300, 500]]);
    // The end point is where it is drawn: it can be dragged again, point editing goes on.
    slow = false;
    await drag(page, [300, 500], [300, 550]);
    await expect.poll(async () => String((await byName(doc.id, "Slope"))?.geometry)).toBe("M 0 0 L 200 200");
    expect(await page.getByTestId("path-anchor").count()).toBe(2);
    await expect.poll(anchors).toEqual([[100, 350], [300, 550]]);
    await page.close();
  });

  it("refuses a path with an svgTransform with its text", async () => {
    const doc = await setUp("Tools refuse");
    await edit(doc.id, [{
      op: "insert", parent: "document",
      node: { type: "path", name: "Turned", x: 100, y: 350, width: 100, height: 100, geometry: "M0 0 L100 100", svgTransform: "rotate(10)", stroke: "#000000" },
    }]);
    const page = await openProject(doc.id);
    await ready(page, 3);
    const p = await at(page, 150, 400);
    await page.mouse.dblclick(p.x, p.y);
    await expect.poll(() => page.getByText("This path cannot be edited point by point.").count()).toBeGreaterThan(0);
    expect(await page.getByTestId("path-anchor").count()).toBe(0);
    await page.close();
  });
});
