// Moving layers on the canvas in Chromium against the real daemon: the edit requests a drag or the
// arrow keys send, the preview in the frame documents, and the pause while an agent works (the fake
// Claude Code waiting in its scenario).
import { describe, expect, it } from "vitest";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { session, type DocInfo } from "./session";

const e2e = session({ agents: true, context: { viewport: { width: 1300, height: 860 } } });
const { D, create, edit, scenarios } = e2e;

const rect = (name: string, x: number, y: number, width: number, height: number) =>
  ({ type: "rectangle", name, x, y, width, height, fill: "#3366FF" });

// Row: an auto layout of three squares; Free: a frame without layout holding Box and Big (300 ×
// 200); Small: an empty 200 × 200 frame.
async function makeDoc(name: string): Promise<{ doc: DocInfo; ids: Record<string, string> }> {
  const doc = await create(name);
  await edit(doc.id, [
    { op: "insert", parent: "document", node: { type: "frame", name: "Row", x: 0, y: 0, width: 400, height: 140, layout: "horizontal",
      gap: 20, padding: 20, fill: "#FFFFFF", children: [rect("A", 0, 0, 100, 100), rect("B", 0, 0, 100, 100), rect("C", 0, 0, 100, 100)] } },
    { op: "insert", parent: "document", node: { type: "frame", name: "Free", x: 0, y: 400, width: 600, height: 400, layout: "none",
      fill: "#FFFFFF", children: [rect("Box", 20, 20, 100, 60), rect("Other", 400, 20, 100, 60), rect("Big", 20, 150, 300, 200)] } },
    { op: "insert", parent: "document", node: { type: "frame", name: "Small", x: 800, y: 0, width: 200, height: 200, layout: "none", fill: "#EEEEEE" } },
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

interface Opened {
  page: Page;
  edits: unknown[][];
}

async function open(doc: DocInfo): Promise<Opened> {
  const page = await e2e.context.newPage();
  const edits: unknown[][] = [];
  page.on("request", (r) => {
    if (r.method() === "POST" && r.url().endsWith("/edit")) edits.push((JSON.parse(r.postData() ?? "{}") as { ops: unknown[] }).ops);
  });
  await page.goto(`${e2e.daemon.url}/#/project/${doc.id}`);
  await expect.poll(() => page.getByTestId("canvas-world").locator("iframe").count(), { timeout: 90_000 }).toBe(3);
  // The first fit is in and the frames have their documents.
  await expect.poll(async () => (await view(page)).zoom).toBeLessThan(1);
  await expect.poll(() => page.locator("iframe").evaluateAll((fs) => fs.every((f) => (f as HTMLIFrameElement).contentDocument?.querySelector("[data-pid]")))).toBe(true);
  return { page, edits };
}

async function view(page: Page) {
  const [x, y, zoom] = ((await page.getByTestId("canvas-world").getAttribute("data-viewport")) ?? "").split(" ").map(Number);
  return { x, y, zoom };
}

// A canvas point in page coordinates.
async function at(page: Page, cx: number, cy: number) {
  const v = await view(page);
  const r = (await page.getByTestId("canvas").boundingBox())!;
  return { x: r.x + v.x + cx * v.zoom, y: r.y + v.y + cy * v.zoom };
}

async function drag(page: Page, from: [number, number], to: [number, number], during?: () => Promise<void>) {
  const a = await at(page, ...from);
  const b = await at(page, ...to);
  await page.mouse.move(a.x, a.y);
  await page.mouse.down();
  await page.mouse.move(a.x + 10, a.y + 10, { steps: 2 });
  await page.mouse.move(b.x, b.y, { steps: 6 });
  await during?.();
  await page.mouse.up();
}

// The style attribute of a node's element in its frame document.
const styleOf = (page: Page, frameId: string, id: string) =>
  page.locator(`iframe[data-frame-id="${frameId}"]`).evaluate((f, pid) =>
    (f as HTMLIFrameElement).contentDocument?.querySelector(`[data-pid="${pid}"]`)?.getAttribute("style") ?? null, id);

// The part of a held preview's 4 s that a sample must fall in to count.
const holdWindowMs = 3500;

// What the page records of one element: its place every 40 ms and each value its style attribute
// takes, with the time of each.
type LeftSampler = {
  leftSamples: { at: number; left: number }[];
  leftTimer: number;
  styles: { at: number; style: string | null }[];
  firstStyle: string | null;
};

const leftOf = (page: Page, frameId: string, id: string) =>
  page.locator(`iframe[data-frame-id="${frameId}"]`).evaluate((f, pid) =>
    (f as HTMLIFrameElement).contentDocument?.querySelector(`[data-pid="${pid}"]`)?.getBoundingClientRect().left ?? NaN, id);

describe("moving layers", () => {
  it("reorders an auto-layout child with one move and an index, no x or y", async () => {
    const { doc, ids } = await makeDoc("Reorder");
    const { page, edits } = await open(doc);
    await drag(page, [70, 70], [270, 70], async () => {
      await expect.poll(() => page.getByTestId("insertion-line").count()).toBe(1);
      expect(await styleOf(page, ids.Row, ids.A)).toContain("translate");
    });
    await expect.poll(() => edits.length).toBe(1);
    expect(edits[0]).toEqual([{ op: "move", id: ids.A, parent: ids.Row, index: 1 }]);
  });

  it("moves a free child onto the page with absolute x and y", async () => {
    const { doc, ids } = await makeDoc("Out");
    const { page, edits } = await open(doc);
    await drag(page, [70, 450], [1170, 50], async () => {
      // Outside its frame the layer is still seen, as a copy under the pointer, not only its outline.
      const ghost = page.getByTestId("drag-ghost");
      await expect.poll(() => ghost.count()).toBe(1);
      const pointer = await at(page, 1170, 50);
      const b = (await ghost.boundingBox())!;
      expect(pointer.x).toBeGreaterThan(b.x);
      expect(pointer.x).toBeLessThan(b.x + b.width);
      const shown = await ghost.evaluate((f, pid) => {
        const el = (f as HTMLIFrameElement).contentDocument?.querySelector(`[data-pid="${pid}"]`);
        if (!el) return null;
        const cs = getComputedStyle(el);
        const r = el.getBoundingClientRect();
        return { background: cs.backgroundColor, width: Math.round(r.width), height: Math.round(r.height) };
      }, ids.Box);
      expect(shown).toEqual({ background: "rgb(51, 102, 255)", width: 100, height: 60 });
    });
    await expect.poll(() => edits.length).toBe(1);
    const [move, update] = edits[0] as { op: string; id: string; parent?: string; props?: { x: number; y: number } }[];
    expect(move).toEqual({ op: "move", id: ids.Box, parent: "document" });
    expect(update.op).toBe("update");
    expect(Math.abs(update.props!.x - 1120)).toBeLessThanOrEqual(2);
    expect(Math.abs(update.props!.y - 20)).toBeLessThanOrEqual(2);
  });

  it.each([
    ["without the free modifier a smaller frame is refused", null],
    ["Control takes it", "Control"],
    ["Meta takes it", "Meta"],
  ])("drops 300 × 200 onto a 200 × 200 frame: %s", async (_, key) => {
    const { doc, ids } = await makeDoc("Drop " + (key ?? "none"));
    const { page, edits } = await open(doc);
    const a = await at(page, 170, 650);
    const b = await at(page, 900, 100);
    await page.mouse.move(a.x, a.y);
    await page.mouse.down();
    await page.mouse.move(a.x + 10, a.y + 10, { steps: 2 });
    if (key) await page.keyboard.down(key);
    await page.mouse.move(b.x, b.y, { steps: 6 });
    await page.mouse.move(b.x + 1, b.y + 1);
    if (key) await expect.poll(() => page.getByTestId("drop-target").count()).toBe(1);
    else expect(await page.getByTestId("drop-target").count()).toBe(0);
    await page.mouse.up();
    if (key) await page.keyboard.up(key);
    await expect.poll(() => edits.length).toBe(1);
    const ops = edits[0] as { op: string; parent?: string }[];
    expect(ops[0]).toMatchObject({ op: "move", id: ids.Big, parent: key ? ids.Small : "document" });
    expect(ops[1]).toMatchObject({ op: "update", id: ids.Big });
  });

  it("holds the preview until the frame reloads, without jumping back", async () => {
    const { doc, ids } = await makeDoc("Hold");
    const { page, edits } = await open(doc);
    const start = await leftOf(page, ids.Free, ids.Box);
    // The page itself samples the element every 40 ms with the time of each sample, so that a
    // busy machine cannot stretch the sampling past the hold.
    await page.evaluate(([frameId, pid]) => {
      const w = window as unknown as LeftSampler;
      w.leftSamples = [];
      // The edit's request must still find room in the page's list of requests.
      performance.setResourceTimingBufferSize(100_000);
      const target = document.querySelector<HTMLIFrameElement>(`iframe[data-frame-id="${frameId}"]`)!.contentDocument!.querySelector(`[data-pid="${pid}"]`)!;
      w.firstStyle = target.getAttribute("style");
      w.styles = [];
      new MutationObserver(() => w.styles.push({ at: performance.now(), style: target.getAttribute("style") })).observe(target, { attributes: true, attributeFilter: ["style"] });
      w.leftTimer = window.setInterval(() => {
        const f = document.querySelector<HTMLIFrameElement>(`iframe[data-frame-id="${frameId}"]`);
        const el = f?.contentDocument?.querySelector(`[data-pid="${pid}"]`);
        w.leftSamples.push({ at: performance.now(), left: el?.getBoundingClientRect().left ?? NaN });
      }, 40);
    }, [ids.Free, ids.Box]);
    await drag(page, [70, 450], [170, 450]);
    await expect.poll(() => edits.length).toBe(1);
    expect(edits[0]).toEqual([{ op: "update", id: ids.Box, props: { x: expect.any(Number) as number } }]);
    // Until the new render is in, the element never returns to where it started. The hold lasts
    // at most 4 s from the edit (a render slower than that on a busy machine lets the element go
    // back first, as it should), so the samples that count are those of the first 3.5 s after
    // the edit's request went out.
    const editSent = () =>
      page.evaluate(() => performance.getEntriesByType("resource").find((e) => new URL(e.name).pathname.endsWith("/edit"))?.startTime ?? null);
    await expect.poll(editSent).not.toBeNull();
    const sent = (await editSent())!;
    await expect.poll(() => page.evaluate(() => performance.now())).toBeGreaterThan(sent + holdWindowMs);
    const { leftSamples: samples, styles, firstStyle } = await page.evaluate(() => {
      const w = window as unknown as LeftSampler;
      clearInterval(w.leftTimer);
      return { leftSamples: w.leftSamples, styles: w.styles, firstStyle: w.firstStyle };
    });
    const seen = samples.filter((x) => x.at >= sent && x.at <= sent + holdWindowMs && Number.isFinite(x.left)).map((x) => x.left);
    expect(seen.length).toBeGreaterThan(5);
    expect(Math.min(...seen)).toBeGreaterThan(start + 50);
    // The held preview lets go after the new render is patched in, never before: its style then
    // is the render's, and the element's style before the drag is never written back (which would
    // send it to its old place for a moment and glide it from there).
    expect(styles.filter((x) => x.at >= sent && x.at <= sent + holdWindowMs).map((x) => x.style)).not.toContain(firstStyle);
    await expect.poll(() => styleOf(page, ids.Free, ids.Box)).not.toContain("translate");
    expect(await leftOf(page, ids.Free, ids.Box)).toBeGreaterThan(start + 50);
  });

  it("draws a dropped top-level frame where it went, not moved a second time by the held preview", async () => {
    const { doc, ids } = await makeDoc("Top");
    const { page, edits } = await open(doc);
    const frameLeft = () => page.locator(`iframe[data-frame-id="${ids.Small}"]`).evaluate((f) => f.getBoundingClientRect().left);
    const start = await frameLeft();
    const { zoom } = await view(page);
    await page.evaluate((frameId) => {
      const w = window as unknown as LeftSampler;
      w.leftSamples = [];
      performance.setResourceTimingBufferSize(100_000);
      w.leftTimer = window.setInterval(() => {
        const f = document.querySelector(`iframe[data-frame-id="${frameId}"]`);
        w.leftSamples.push({ at: performance.now(), left: f?.getBoundingClientRect().left ?? NaN });
      }, 40);
    }, ids.Small);
    await drag(page, [900, 100], [1000, 100]);
    await expect.poll(() => edits.length).toBe(1);
    expect(edits[0]).toEqual([{ op: "update", id: ids.Small, props: { x: 900 } }]);
    const editSent = () =>
      page.evaluate(() => performance.getEntriesByType("resource").find((e) => new URL(e.name).pathname.endsWith("/edit"))?.startTime ?? null);
    await expect.poll(editSent).not.toBeNull();
    const sent = (await editSent())!;
    // The new render (the frame's new box) comes in well inside the hold on a free machine; from
    // then on the frame stands 100 units right of where it started, never 200.
    await expect.poll(() => page.getByLabel("X", { exact: true }).inputValue()).toBe("900");
    await expect.poll(() => page.evaluate(() => performance.now())).toBeGreaterThan(sent + holdWindowMs);
    const samples = await page.evaluate(() => {
      const w = window as unknown as LeftSampler;
      clearInterval(w.leftTimer);
      return w.leftSamples;
    });
    const seen = samples.filter((x) => x.at >= sent && Number.isFinite(x.left)).map((x) => x.left);
    expect(seen.length).toBeGreaterThan(5);
    expect(Math.max(...seen)).toBeLessThan(start + 150 * zoom);
    expect(Math.abs((await frameLeft()) - (start + 100 * zoom))).toBeLessThan(2);
    // The ruler's band marks the frame where it now is.
    const bandLeft = async () => (await page.getByTestId("ruler-x").getByTestId("ruler-band").boundingBox())?.x ?? NaN;
    await expect.poll(async () => Math.abs((await bandLeft()) - (await frameLeft()))).toBeLessThan(2);
  });

  it("snaps back at once when the edit fails", async () => {
    const { doc, ids } = await makeDoc("Fail");
    const { page, edits } = await open(doc);
    const before = await styleOf(page, ids.Free, ids.Box);
    await page.route("**/edit", (route) => route.fulfill({ status: 400, contentType: "application/json", body: JSON.stringify({ error: "invalid edit: refused" }) }));
    await drag(page, [70, 450], [170, 450]);
    await expect.poll(() => edits.length).toBe(1);
    // Well inside the 4 s after which a held preview lets go anyway, so only the failure's own
    // snap-back can pass, with room for a busy machine.
    await expect.poll(() => styleOf(page, ids.Free, ids.Box), { timeout: 3000 }).toBe(before);
  });

  it("shows the size badge, the union of several and moves two free layers as one gesture", async () => {
    const { doc, ids } = await makeDoc("Two");
    const { page, edits } = await open(doc);
    let p = await at(page, 70, 450);
    await page.mouse.click(p.x, p.y);
    await expect.poll(() => page.getByTestId("selection-badge").innerText()).toBe("100 × 60");
    p = await at(page, 450, 450);
    await page.keyboard.down("Shift");
    await page.mouse.click(p.x, p.y);
    await page.keyboard.up("Shift");
    await expect.poll(() => page.getByTestId("selection-outline").count()).toBe(2);
    expect(await page.getByTestId("selection-badge").count()).toBe(0);
    expect(await page.getByTestId("selection-box").count()).toBe(1);
    await drag(page, [450, 450], [450, 600]);
    await expect.poll(() => edits.length).toBe(1);
    const ops = edits[0] as { op: string; id: string; props: { y: number } }[];
    expect(ops.map((o) => [o.op, o.id]).sort()).toEqual([["update", ids.Box], ["update", ids.Other]].sort());
    expect(ops[0].props.y).toBe(ops[1].props.y);
  });
});

describe("arrow keys", () => {
  it.each([
    ["", 10],
    ["Shift+", 100],
  ])("ten %sarrows send one update", async (mod, by) => {
    const { doc, ids } = await makeDoc("Nudge " + by);
    const { page, edits } = await open(doc);
    const p = await at(page, 70, 450);
    await page.mouse.click(p.x, p.y);
    // The ten presses go in one task: on a loaded machine one real press can take longer than the
    // 350 ms a nudge waits for the next before it commits.
    await page.evaluate((shiftKey) => {
      const target = document.activeElement ?? document.body;
      for (let i = 0; i < 10; i++) {
        for (const type of ["keydown", "keyup"]) {
          target.dispatchEvent(new KeyboardEvent(type, { key: "ArrowRight", code: "ArrowRight", shiftKey, bubbles: true, cancelable: true }));
        }
      }
    }, mod === "Shift+");
    await expect.poll(() => edits.length).toBe(1);
    await page.waitForTimeout(500);
    expect(edits).toEqual([[{ op: "update", id: ids.Box, props: { x: 20 + by } }]]);
  });

  it("moves a flow child one place", async () => {
    const { doc, ids } = await makeDoc("Place");
    const { page, edits } = await open(doc);
    const p = await at(page, 70, 70);
    await page.mouse.click(p.x, p.y);
    await page.keyboard.press("ArrowRight");
    await expect.poll(() => edits.length).toBe(1);
    expect(edits[0]).toEqual([{ op: "move", id: ids.A, parent: ids.Row, index: 1 }]);
  });
});

describe("while an agent works", () => {
  it("starts no move: the drag pans instead", async () => {
    const { doc } = await makeDoc("Paused");
    writeFileSync(join(scenarios, "hold.json"), JSON.stringify([{ text: "Working on it" }, { waitFor: "hold.release" }]));
    const { page, edits } = await open(doc);
    // Until the backends are read the composer would send the prompt to an agent that is not there.
    await page.getByRole("button", { name: /^Choose model, Claude Code/ }).waitFor({ timeout: 90_000 });
    await page.getByLabel("Design prompt").fill("scenario:hold Wait");
    await page.getByLabel("Design prompt").press("Enter");
    await expect.poll(() => page.getByText("editing is paused").count(), { timeout: 90_000 }).toBe(1);
    const before = await view(page);
    await drag(page, [70, 450], [170, 450]);
    await page.keyboard.press("ArrowRight");
    await page.waitForTimeout(600);
    expect(edits).toEqual([]);
    expect((await view(page)).x).not.toBe(before.x);
  });
});
