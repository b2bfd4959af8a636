// How frames keep a picture on screen, in Chromium against the real daemon: frames too small to
// read are still images and swap to their live document when selected or zoomed in, and a text
// committed in place stays in view until its frame shows it. In every case the page is watched on
// each animation frame for a moment where neither the old nor the new picture shows.
import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { session } from "./session";

const e2e = session();
const { create, edit } = e2e;

async function openProject(id: string): Promise<Page> {
  const page = await e2e.browser.newPage({ viewport: { width: 1200, height: 800 } });
  await page.goto(`${e2e.daemon.url}/#/project/${id}`);
  await page.getByTestId("canvas").waitFor();
  return page;
}

async function at(page: Page, cx: number, cy: number) {
  const [x, y, zoom] = ((await page.getByTestId("canvas-world").getAttribute("data-viewport")) ?? "").split(" ").map(Number);
  const r = (await page.getByTestId("canvas").boundingBox())!;
  return { x: r.x + x + cx * zoom, y: r.y + y + cy * zoom };
}

// Starts counting animation frames on which `blank` (a function's source, run in the page) holds;
// `stop` ends the count and answers it.
async function watch(page: Page, blank: string) {
  await page.evaluate((src) => {
    const isBlank = new Function("return (" + src + ")")();
    const w = { blank: 0, frames: 0, on: true };
    (globalThis as Record<string, unknown>).__watch = w;
    const tick = () => {
      if (!w.on) return;
      w.frames++;
      if (isBlank()) w.blank++;
      requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  }, blank);
  return async () => page.evaluate(() => {
    const w = (globalThis as Record<string, unknown>).__watch as { blank: number; frames: number; on: boolean };
    w.on = false;
    return { blank: w.blank, frames: w.frames };
  });
}

// In the page: whether the frame of a top-level node shows no picture, neither live (loaded) nor still.
const blankFrame = (id: string) => `() => {
  const world = document.querySelector('[data-testid="canvas-world"]');
  const still = world.querySelector('img[data-still-id="${id}"]');
  if (still && still.complete && still.naturalWidth > 0) return false;
  const f = world.querySelector('iframe[data-frame-id="${id}"]');
  return !(f && f.contentDocument && f.contentDocument.querySelector("[data-pid]"));
}`;

const kind = (page: Page, id: string) => page.evaluate((id) => {
  const world = document.querySelector('[data-testid="canvas-world"]')!;
  return [world.querySelector(`iframe[data-frame-id="${id}"]`) ? "live" : "", world.querySelector(`img[data-still-id="${id}"]`) ? "still" : ""]
    .filter(Boolean).join("+");
}, id);

describe("frame pictures", () => {
  it("shows small frames as stills, swaps in the live frame when selected or zoomed in, never blank", async () => {
    const doc = await create("Stills");
    // Forty small frames in a long row: fitted, each is a few screen px wide.
    const made = await edit(doc.id, Array.from({ length: 40 }, (_, i) => ({
      op: "insert", parent: "document", node: {
        type: "frame", name: `Tile ${i}`, x: i * 150, y: 0, width: 100, height: 100, layout: "none", fill: "#FFFFFF",
        children: [{ type: "rectangle", name: `Dot ${i}`, x: 20, y: 20, width: 60, height: 60, fill: "#3366FF" }],
      },
    })));
    const target = made.ids[5];
    const page = await openProject(doc.id);
    await expect.poll(() => page.locator('[data-testid="canvas-world"] img[data-still-id]').count(), { timeout: 90_000 }).toBe(40);
    await expect.poll(() => page.locator('[data-testid="canvas-world"] iframe').count(), { timeout: 30_000 }).toBe(0);
    await expect.poll(() => page.evaluate(`(${blankFrame(target)})()`), { timeout: 30_000 }).toBe(false);

    // Selected: the live frame replaces the still once loaded, with a picture on every frame.
    let stop = await watch(page, blankFrame(target));
    const p = await at(page, 5 * 150 + 50, 50);
    await page.mouse.click(p.x, p.y);
    await expect.poll(() => kind(page, target), { timeout: 30_000 }).toBe("live");
    let seen = await stop();
    expect(seen.frames).toBeGreaterThan(0);
    expect(seen.blank).toBe(0);
    const others = await page.locator('[data-testid="canvas-world"] iframe').count();
    expect(others).toBe(1);

    // Deselected: back to the still, the live frame kept until the still is in.
    stop = await watch(page, blankFrame(target));
    await page.keyboard.press("Escape");
    await expect.poll(() => kind(page, target), { timeout: 30_000 }).toBe("still");
    seen = await stop();
    expect(seen.blank).toBe(0);

    // Zoomed in to 100 %: frames in view are large enough to read and all go live.
    stop = await watch(page, blankFrame(target));
    await page.keyboard.press("Control+0");
    await expect.poll(() => page.locator('[data-testid="canvas-world"] img[data-still-id]').count(), { timeout: 30_000 }).toBe(0);
    expect(await page.locator('[data-testid="canvas-world"] iframe').count()).toBeGreaterThan(0);
    seen = await stop();
    expect(seen.blank).toBe(0);
    await page.close();
  });

  it("keeps a committed text in view until its frame shows it", async () => {
    const doc = await create("Text hold");
    await edit(doc.id, [{
      op: "insert", parent: "document", node: {
        type: "frame", name: "Board", x: 0, y: 0, width: 400, height: 300, layout: "none", fill: "#FFFFFF",
        children: [{ type: "text", name: "Title", content: "Hello", x: 20, y: 20, fontSize: 24, fill: "#000000" }],
      },
    }]);
    const page = await openProject(doc.id);
    await expect.poll(() => page.locator('[data-testid="canvas-world"] iframe').count(), { timeout: 90_000 }).toBe(1);
    const textId = await page.evaluate(() => {
      const f = document.querySelector('[data-testid="canvas-world"] iframe') as HTMLIFrameElement;
      return [...f.contentDocument!.querySelectorAll("[data-pid]")].find((e) => e.textContent === "Hello")?.getAttribute("data-pid") ?? "";
    });
    expect(textId).not.toBe("");
    const p = await at(page, 40, 32);
    await page.mouse.dblclick(p.x, p.y);
    await page.getByTestId("text-editor").waitFor();
    await page.keyboard.press("Control+a");
    await page.keyboard.type("Goodbye");

    // Blank: the editor gone while the text's element is hidden or missing.
    const stop = await watch(page, `() => {
      if (document.querySelector('[data-testid="text-editor"]')) return false;
      const f = document.querySelector('[data-testid="canvas-world"] iframe');
      const el = f && f.contentDocument.querySelector('[data-pid="${textId}"]');
      return !el || getComputedStyle(el).visibility === "hidden";
    }`);
    await page.keyboard.press("Escape");
    await expect.poll(() => page.evaluate((id) => {
      const f = document.querySelector('[data-testid="canvas-world"] iframe') as HTMLIFrameElement;
      const el = f.contentDocument!.querySelector(`[data-pid="${id}"]`);
      return el ? `${el.textContent} ${getComputedStyle(el).visibility}` : "";
    }, textId), { timeout: 30_000 }).toBe("Goodbye visible");
    await expect.poll(() => page.getByTestId("text-editor").count(), { timeout: 30_000 }).toBe(0);
    const seen = await stop();
    expect(seen.frames).toBeGreaterThan(0);
    expect(seen.blank).toBe(0);
    await page.close();
  });
});
