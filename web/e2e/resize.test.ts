// Resizing, turning, rounding and spacing layers by their handles in Chromium against the real
// daemon, and the distances shown while Alt is held: the edit requests each gesture sends and the
// handles each selection shows.
import { describe, expect, it } from "vitest";
import type { Locator, Page } from "playwright-core";
import { session, type DocInfo } from "./session";

const e2e = session({ context: { viewport: { width: 1300, height: 860 } } });
const { D, create, edit } = e2e;

const rect = (name: string, x: number, y: number, width: number, height: number, extra: Record<string, unknown> = {}) =>
  ({ type: "rectangle", name, x, y, width, height, fill: "#3366FF", ...extra });

// Card: a frame without layout holding Box, three constrained children and two texts; Row: an
// auto layout with padding and gaps; Tiny: a 10 × 10 square; Turned: a square turned by 15°;
// Locked: a locked frame.
async function makeDoc(name: string): Promise<{ doc: DocInfo; ids: Record<string, string> }> {
  const doc = await create(name);
  await edit(doc.id, [
    { op: "insert", parent: "document", node: { type: "frame", name: "Card", x: 0, y: 0, width: 800, height: 500, layout: "none", fill: "#FFFFFF", children: [
      rect("Box", 100, 100, 200, 120, { cornerRadius: 12 }),
      rect("Pin", 600, 20, 100, 60, { constraints: { horizontal: "right", vertical: "top" } }),
      rect("Stretch", 20, 300, 200, 60, { constraints: { horizontal: "left_right", vertical: "top" } }),
      rect("Mid", 350, 400, 100, 60, { constraints: { horizontal: "center", vertical: "top" } }),
      { type: "text", name: "Label", x: 400, y: 120, content: "Hello", fontSize: 72, fill: "#000000" },
      { type: "text", name: "Caption", x: 400, y: 230, content: "World", fontSize: 72, fill: "#000000", textGrowth: "fixed-width", width: 200 },
    ] } },
    { op: "insert", parent: "document", node: { type: "frame", name: "Row", x: 0, y: 600, width: 600, height: 200, layout: "horizontal",
      padding: 20, gap: 20, fill: "#FFFFFF", children: [rect("R1", 0, 0, 100, 100), rect("R2", 0, 0, 100, 100), rect("R3", 0, 0, 100, 100)] } },
    { op: "insert", parent: "document", node: rect("Tiny", 1000, 0, 10, 10) },
    { op: "insert", parent: "document", node: rect("Turned", 1000, 200, 150, 150, { rotation: 15 }) },
    { op: "insert", parent: "document", node: { type: "frame", name: "Locked", x: 1000, y: 500, width: 200, height: 200, layout: "none", locked: true, fill: "#EEEEEE" } },
  ]);
  const content = await e2e.daemon.api<{ content: string }>(D(doc.id));
  const ids: Record<string, string> = {};
  const walk = (n: { id?: string; name?: string; children?: unknown[] }) => {
    if (n.id && n.name) ids[n.name] = n.id;
    for (const c of n.children ?? []) walk(c as typeof n);
  };
  walk(JSON.parse(content.content));
  return { doc, ids };
}

type Op = { op: string; id: string; props?: Record<string, unknown> };

async function open(doc: DocInfo): Promise<{ page: Page; edits: Op[][] }> {
  const page = await e2e.context.newPage();
  const edits: Op[][] = [];
  page.on("request", (r) => {
    if (r.method() === "POST" && r.url().endsWith("/edit")) edits.push((JSON.parse(r.postData() ?? "{}") as { ops: Op[] }).ops);
  });
  await page.goto(`${e2e.daemon.url}/#/project/${doc.id}`);
  await expect.poll(() => page.getByTestId("canvas-world").locator("iframe").count(), { timeout: 90_000 }).toBe(5);
  await expect.poll(async () => (await view(page)).zoom).toBeLessThan(1);
  await expect.poll(() => page.locator("iframe").evaluateAll((fs) => fs.every((f) => (f as HTMLIFrameElement).contentDocument?.querySelector("[data-pid]")))).toBe(true);
  return { page, edits };
}

async function view(page: Page) {
  const [x, y, zoom] = ((await page.getByTestId("canvas-world").getAttribute("data-viewport")) ?? "").split(" ").map(Number);
  return { x, y, zoom };
}

async function at(page: Page, cx: number, cy: number) {
  const v = await view(page);
  const r = (await page.getByTestId("canvas").boundingBox())!;
  return { x: r.x + v.x + cx * v.zoom, y: r.y + v.y + cy * v.zoom };
}

async function clickAt(page: Page, cx: number, cy: number) {
  const p = await at(page, cx, cy);
  await page.mouse.click(p.x, p.y);
}

const selectFrame = (page: Page, id: string) => page.locator(`[data-testid="frame-label"][data-node-id="${id}"]`).click();

async function centre(l: Locator) {
  const b = (await l.boundingBox())!;
  return { x: b.x + b.width / 2, y: b.y + b.height / 2 };
}

// Drags from an element's centre by a movement in canvas units, holding keys from before the press.
async function dragBy(page: Page, l: Locator, dx: number, dy: number, keys: string[] = []) {
  const { zoom } = await view(page);
  const a = await centre(l);
  for (const k of keys) await page.keyboard.down(k);
  await page.mouse.move(a.x, a.y);
  await page.mouse.down();
  await page.mouse.move(a.x + dx * zoom / 3, a.y + dy * zoom / 3, { steps: 2 });
  await page.mouse.move(a.x + dx * zoom, a.y + dy * zoom, { steps: 4 });
  await page.mouse.up();
  for (const k of keys) await page.keyboard.up(k);
}

const handle = (page: Page, testId: string, attr?: string, value?: string) =>
  page.locator(`[data-testid="${testId}"]${attr ? `[${attr}="${value}"]` : ""}`);

describe("resizing", () => {
  it("the w handle with Alt changes the width by twice the movement about the centre", async () => {
    const { doc, ids } = await makeDoc("Alt");
    const { page, edits } = await open(doc);
    await clickAt(page, 200, 160);
    await expect.poll(() => handle(page, "resize-handle").count()).toBe(8);
    await dragBy(page, handle(page, "resize-handle", "data-handle", "w"), -40, 0, ["Alt"]);
    await expect.poll(() => edits.length).toBe(1);
    const [op] = edits[0];
    expect(op.id).toBe(ids.Box);
    const w = op.props!.width as number;
    const x = op.props!.x as number;
    expect(Math.abs(w - 280)).toBeLessThanOrEqual(2);
    // The centre stays at 200.
    expect(Math.abs(x + w / 2 - 200)).toBeLessThanOrEqual(1);
  });

  it("Shift on a side handle derives the other side", async () => {
    const { doc, ids } = await makeDoc("Shift");
    const { page, edits } = await open(doc);
    await clickAt(page, 200, 160);
    await dragBy(page, handle(page, "resize-handle", "data-handle", "e"), 100, 0, ["Shift"]);
    await expect.poll(() => edits.length).toBe(1);
    const { width, height } = edits[0][0].props as { width: number; height: number };
    expect(edits[0][0].id).toBe(ids.Box);
    expect(Math.abs(width - 300)).toBeLessThanOrEqual(2);
    expect(Math.abs(height - (width * 120) / 200)).toBeLessThanOrEqual(1);
  });

  it("a frame widened by 100 moves its right-pinned child, widens its left_right child and moves its centred child by 50", async () => {
    const { doc, ids } = await makeDoc("Constraints");
    const { page, edits } = await open(doc);
    await selectFrame(page, ids.Card);
    await dragBy(page, handle(page, "resize-handle", "data-handle", "e"), 100, 0);
    await expect.poll(() => edits.length).toBe(1);
    const ops = edits[0];
    const w = ops[0].props!.width as number;
    expect(ops[0]).toEqual({ op: "update", id: ids.Card, props: { width: w } });
    const d = w - 800;
    expect(Math.abs(d - 100)).toBeLessThanOrEqual(2);
    const byId = new Map(ops.map((o) => [o.id, o.props]));
    expect(byId.get(ids.Pin)).toEqual({ x: 600 + d, y: 20, width: 100, height: 60 });
    expect(byId.get(ids.Stretch)).toEqual({ x: 20, y: 300, width: 200 + d, height: 60 });
    expect(byId.get(ids.Mid)).toEqual({ x: 350 + d / 2, y: 400, width: 100, height: 60 });
    expect(byId.has(ids.Box)).toBe(false);
  });

  it("with Meta held the children stay", async () => {
    const { doc, ids } = await makeDoc("Free");
    const { page, edits } = await open(doc);
    await selectFrame(page, ids.Card);
    await dragBy(page, handle(page, "resize-handle", "data-handle", "e"), 100, 0, ["Meta"]);
    await expect.poll(() => edits.length).toBe(1);
    expect(edits[0].map((o) => o.id)).toEqual([ids.Card]);
  });

  it("the children follow in the preview", async () => {
    const { doc, ids } = await makeDoc("Preview");
    const { page } = await open(doc);
    await selectFrame(page, ids.Card);
    const a = await centre(handle(page, "resize-handle", "data-handle", "e"));
    const { zoom } = await view(page);
    await page.mouse.move(a.x, a.y);
    await page.mouse.down();
    await page.mouse.move(a.x + 100 * zoom, a.y, { steps: 4 });
    const style = await page.locator(`iframe[data-frame-id="${ids.Card}"]`).evaluate((f, pid) =>
      (f as HTMLIFrameElement).contentDocument?.querySelector(`[data-pid="${pid}"]`)?.getAttribute("style") ?? "", ids.Pin);
    expect(style).toContain("translate");
    await expect.poll(() => page.getByTestId("selection-badge").textContent()).toMatch(/^\d+ × 500$/);
    await page.mouse.up();
  });

  it("keeps the size at least 1", async () => {
    const { doc, ids } = await makeDoc("Min");
    const { page, edits } = await open(doc);
    await clickAt(page, 200, 160);
    await dragBy(page, handle(page, "resize-handle", "data-handle", "s"), 0, -400);
    await expect.poll(() => edits.length).toBe(1);
    expect(edits[0]).toEqual([{ op: "update", id: ids.Box, props: { height: 1 } }]);
  });

  it("a text gets fixed-width after a width change and fixed-width-height after a height change", async () => {
    const { doc, ids } = await makeDoc("Text");
    const { page, edits } = await open(doc);
    await clickAt(page, 420, 150);
    await expect.poll(() => page.locator('[data-testid="selection-box"]').getAttribute("data-node-id")).toBe(ids.Label);
    await dragBy(page, handle(page, "resize-handle", "data-handle", "e"), 40, 0);
    await expect.poll(() => edits.length).toBe(1);
    expect(edits[0][0]).toMatchObject({ id: ids.Label, props: { textGrowth: "fixed-width" } });
    expect(Object.keys(edits[0][0].props!).sort()).toEqual(["textGrowth", "width"]);
    await clickAt(page, 420, 270);
    await expect.poll(() => page.locator('[data-testid="selection-box"]').getAttribute("data-node-id")).toBe(ids.Caption);
    await dragBy(page, handle(page, "resize-handle", "data-handle", "s"), 0, 40);
    await expect.poll(() => edits.length).toBe(2);
    expect(edits[1][0]).toMatchObject({ id: ids.Caption, props: { width: 200, textGrowth: "fixed-width-height" } });
    expect(typeof edits[1][0].props!.height).toBe("number");
  });
});

describe("turning", () => {
  // Drags a rotation zone around the node's centre by an angle, in canvas units.
  async function turnBy(page: Page, centreC: [number, number], deg: number, keys: string[]) {
    const zone = handle(page, "rotation-zone", "data-corner", "se");
    const a = await centre(zone);
    const c = await at(page, ...centreC);
    const r = Math.hypot(a.x - c.x, a.y - c.y);
    const a0 = Math.atan2(a.y - c.y, a.x - c.x);
    for (const k of keys) await page.keyboard.down(k);
    await page.mouse.move(a.x, a.y);
    await page.mouse.down();
    for (let i = 1; i <= 8; i++) {
      const t = a0 + ((deg * Math.PI) / 180) * (i / 8);
      await page.mouse.move(c.x + r * Math.cos(t), c.y + r * Math.sin(t));
    }
    await page.mouse.up();
    for (const k of keys) await page.keyboard.up(k);
  }

  it("snaps to 15° with Shift", async () => {
    const { doc, ids } = await makeDoc("Turn");
    const { page, edits } = await open(doc);
    await clickAt(page, 200, 160);
    await expect.poll(() => handle(page, "rotation-zone").count()).toBe(4);
    await turnBy(page, [200, 160], 37, ["Shift"]);
    await expect.poll(() => edits.length).toBe(1);
    expect(edits[0]).toEqual([{ op: "update", id: ids.Box, props: { rotation: 30 } }]);
  });

  it("back to 0 is written as null", async () => {
    const { doc, ids } = await makeDoc("Unturn");
    const { page, edits } = await open(doc);
    await clickAt(page, 1075, 275);
    await expect.poll(() => page.locator('[data-testid="selection-box"]').getAttribute("data-node-id")).toBe(ids.Turned);
    await turnBy(page, [1075, 275], -12, ["Shift"]);
    await expect.poll(() => edits.length).toBe(1);
    expect(edits[0]).toEqual([{ op: "update", id: ids.Turned, props: { rotation: null } }]);
  });
});

describe("corner radius", () => {
  it("all corners to 0 writes null; one corner with Alt writes four values", async () => {
    const { doc, ids } = await makeDoc("Radius");
    const { page, edits } = await open(doc);
    await clickAt(page, 200, 160);
    await expect.poll(() => handle(page, "radius-handle").count()).toBe(4);
    await dragBy(page, handle(page, "radius-handle", "data-corner", "nw"), -60, -60);
    await expect.poll(() => edits.length).toBe(1);
    expect(edits[0]).toEqual([{ op: "update", id: ids.Box, props: { cornerRadius: null } }]);
    // The next gesture starts from what the page has: wait until its frame shows square corners.
    await expect
      .poll(() =>
        page.locator("iframe").evaluateAll((fs, id) => fs.some((f) => {
          const w = (f as HTMLIFrameElement).contentWindow;
          const el = w?.document.querySelector(`[data-pid="${id}"]`);
          return !!el && w!.getComputedStyle(el).borderTopLeftRadius === "0px";
        }), ids.Box),
      )
      .toBe(true);
    // and the layer as the client holds it, which the gesture starts from, comes with the page's
    // content: a read of its own that may land after the render. The inspector shows it.
    await expect.poll(() => page.getByRole("textbox", { name: "Corner radius", exact: true }).inputValue()).toBe("0");
    await dragBy(page, handle(page, "radius-handle", "data-corner", "se"), -30, -30, ["Alt"]);
    await expect.poll(() => edits.length).toBe(2);
    const cr = edits[1][0].props!.cornerRadius as number[];
    expect(cr).toHaveLength(4);
    expect([cr[0], cr[1], cr[3]]).toEqual([0, 0, 0]);
    expect(cr[2]).toBeGreaterThan(20);
  });
});

describe("padding and gap", () => {
  it.each<[string, string, string | null, number, number, string[], unknown]>([
    ["a gap dragged wider", "gap-handle", null, 10, 0, [], { gap: 30 }],
    ["a gap dragged to 0 is null", "gap-handle", null, -100, 0, [], { gap: null }],
    ["one side: four values", "padding-handle", "top", 0, 10, [], { padding: [30, 20, 20, 20] }],
    ["a side with Alt: two values", "padding-handle", "left", 10, 0, ["Alt"], { padding: [20, 30] }],
    ["a side with Shift: one value", "padding-handle", "left", 10, 0, ["Shift"], { padding: 30 }],
    ["a side with Shift to 0: null", "padding-handle", "left", -50, 0, ["Shift"], { padding: null }],
  ])("%s", async (name, testId, side, dx, dy, keys, props) => {
    const { doc, ids } = await makeDoc("Spacing " + name);
    const { page, edits } = await open(doc);
    await selectFrame(page, ids.Row);
    await expect.poll(() => handle(page, "gap-handle").count()).toBe(2);
    expect(await handle(page, "padding-handle").count()).toBe(4);
    const l = side ? handle(page, testId, "data-side", side) : handle(page, testId).first();
    await dragBy(page, l, dx, dy, keys);
    await expect.poll(() => edits.length).toBe(1);
    expect(edits[0]).toEqual([{ op: "update", id: ids.Row, props }]);
  });

  it("shows the badge while dragging the gap", async () => {
    const { doc, ids } = await makeDoc("Gap badge");
    const { page } = await open(doc);
    await selectFrame(page, ids.Row);
    const a = await centre(handle(page, "gap-handle").first());
    const { zoom } = await view(page);
    await page.mouse.move(a.x, a.y);
    await page.mouse.down();
    await page.mouse.move(a.x + 12 * zoom, a.y, { steps: 4 });
    await expect.poll(() => page.getByTestId("selection-badge").textContent()).toBe("Gap 32");
    await page.mouse.up();
  });
});

describe("handles", () => {
  it("are missing below their thresholds and on locked nodes", async () => {
    const { doc, ids } = await makeDoc("Thresholds");
    const { page } = await open(doc);
    await clickAt(page, 1005, 5);
    await expect.poll(() => page.locator('[data-testid="selection-box"]').getAttribute("data-node-id")).toBe(ids.Tiny);
    expect(await handle(page, "resize-handle").count()).toBe(0);
    await selectFrame(page, ids.Locked);
    await expect.poll(() => page.locator('[data-testid="selection-box"]').getAttribute("data-node-id")).toBe(ids.Locked);
    expect(await handle(page, "resize-handle").count()).toBe(0);
    expect(await handle(page, "rotation-zone").count()).toBe(0);
  });

  it("keep their screen size at two zooms and drop the side handles when the node gets small on screen", async () => {
    const { doc } = await makeDoc("Zooms");
    const { page } = await open(doc);
    await clickAt(page, 200, 160);
    await expect.poll(() => handle(page, "resize-handle").count()).toBe(8);
    const size1 = (await handle(page, "resize-handle").first().boundingBox())!;
    const inset1 = await radiusInset(page);
    // From 100 %, whatever zoom the first fit chose (it depends on the panels and the fonts),
    // one wheel step out about the box's centre brings its height, not its width, under the
    // side handles' threshold.
    await page.keyboard.press("Control+0");
    await expect.poll(async () => (await view(page)).zoom).toBe(1);
    const c = await at(page, 200, 160);
    await page.mouse.move(c.x, c.y);
    await page.keyboard.down("Control");
    await page.mouse.wheel(0, 120);
    await page.keyboard.up("Control");
    const { zoom } = await view(page);
    expect(zoom * 120).toBeLessThan(40);
    await expect.poll(() => handle(page, "resize-handle").count()).toBe(6);
    const size2 = (await handle(page, "resize-handle").first().boundingBox())!;
    expect([size2.width, size2.height]).toEqual([size1.width, size1.height]);
    expect(await handle(page, "radius-handle").count()).toBe(zoom * 120 >= 48 ? 4 : 0);
    expect(inset1).toBeGreaterThanOrEqual(12);
  });
});

// The nw radius handle's distance from the selection's corner, on screen.
async function radiusInset(page: Page): Promise<number> {
  const box = (await page.getByTestId("handles-chrome").boundingBox())!;
  const h = await centre(handle(page, "radius-handle", "data-corner", "nw"));
  return h.x - box.x;
}

describe("distances", () => {
  it("while Alt is held: to the hovered node, else to the parent, with their values", async () => {
    const { doc, ids } = await makeDoc("Distances");
    const { page } = await open(doc);
    await clickAt(page, 200, 160);
    await expect.poll(() => page.locator('[data-testid="selection-box"]').getAttribute("data-node-id")).toBe(ids.Box);
    const values = () => page.getByTestId("distance-line").evaluateAll((ls) => ls.map((l) => Number(l.getAttribute("data-value"))).sort((a, b) => a - b));
    const p = await at(page, 650, 50);
    await page.mouse.move(p.x, p.y);
    await page.keyboard.down("Alt");
    await expect.poll(values).toEqual([20, 300]);
    expect(await page.getByTestId("selection-badge").count()).toBe(0);
    const q = await at(page, 200, 160);
    await page.mouse.move(q.x, q.y);
    await expect.poll(values).toEqual([100, 100, 280, 500]);
    await page.keyboard.up("Alt");
    await expect.poll(() => page.getByTestId("distance-line").count()).toBe(0);
  });
});
