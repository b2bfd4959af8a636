// The layers tree on a page of 10,000 layers (50 frames of 199 children) against the real daemon.
// Prints the figures; never fails on speed.
//  1. A search typed into "Search layers…" until the matching rows are shown.
//  2. The fully expanded tree scrolled top to bottom: the time between painted frames.
import { launchBrowser, stats, startDaemon } from "./daemon.mjs";

const frames = 50;
const perFrame = 199;

const line = (s, what, target) =>
  `  median ${s.median.toFixed(2)} ms  p95 ${s.p95.toFixed(2)} ms  min ${s.min.toFixed(2)} ms  max ${s.max.toFixed(2)} ms  (target: ${what} ≤ ${target} ms)`;

const daemon = await startDaemon();
let browser;
try {
  browser = await launchBrowser();
  const api = daemon.api;
  const doc = await api("/api/documents", { name: "Layers bench" });
  const ops = Array.from({ length: frames }, (_, f) => ({
    op: "insert", parent: "document", node: {
      type: "frame", name: `Frame ${f}`, x: (f % 10) * 800, y: Math.floor(f / 10) * 900, width: 700, height: 800, layout: "none", fill: "#FFFFFF",
      children: Array.from({ length: perFrame }, (_, i) => ({
        type: "rectangle", name: `Layer ${f}.${i}`, x: (i % 14) * 50, y: Math.floor(i / 14) * 50, width: 40, height: 40, fill: "#3366FF",
      })),
    },
  }));
  await api(`/api/documents/${doc.id}/edit`, { ops });

  const page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
  await page.goto(`${daemon.base}/#/project/${doc.id}`);
  await page.waitForFunction((n) => document.querySelectorAll('[data-testid="frame-label"]').length >= 1 && document.querySelectorAll('[data-testid="canvas-world"] :is(iframe, img[data-still-id])').length === n, frames, { timeout: 120_000 });
  await page.getByRole("tablist", { name: "Workspace panels" }).getByRole("tab", { name: "Layers", exact: true }).click();
  await page.waitForSelector('[role="treeitem"]');

  // 1. Searches, each from the typed text to the first matching row shown.
  const searches = [];
  for (let i = 0; i < 30; i++) {
    const f = i % frames;
    const query = i % 3 === 0 ? `layer ${f}.1` : i % 3 === 1 ? `FRAME ${f}` : `${f}.19`;
    const t = await page.evaluate(async (q) => {
      const input = document.querySelector('input[aria-label="Search layers…"]');
      const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
      set.call(input, "");
      input.dispatchEvent(new Event("input", { bubbles: true }));
      await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
      const want = q.toLowerCase();
      const t0 = performance.now();
      set.call(input, q);
      input.dispatchEvent(new Event("input", { bubbles: true }));
      await new Promise((done) => {
        const check = () => {
          const first = document.querySelector('[role="treeitem"]');
          if (first && first.getAttribute("aria-label").toLowerCase().includes(want)) done();
          else requestAnimationFrame(check);
        };
        check();
      });
      // Until the frame holding the rows is painted.
      await new Promise((r) => requestAnimationFrame(() => r()));
      return performance.now() - t0;
    }, query);
    if (i >= 3) searches.push(t);
  }
  console.log(`web/bench sidebar: search to rows shown on a ${frames * (perFrame + 1)}-layer page, ${searches.length} searches`);
  console.log(line(stats(searches), "median", 100));

  // 2. Expand every frame from the keyboard (bottom up, so each row above is the next frame), then
  //    scroll the whole tree and time the painted frames.
  await page.locator('input[aria-label="Search layers…"]').fill("");
  await page.waitForSelector('[role="treeitem"]');
  await page.locator('[role="treeitem"]').first().focus();
  await page.keyboard.press("End");
  for (let f = 0; f < frames; f++) {
    await page.keyboard.press("ArrowRight");
    await page.keyboard.press("ArrowUp");
  }
  const rows = await page.evaluate(() => Math.round(document.querySelector('[role="tree"]').getBoundingClientRect().height / 28));
  const scroll = () => page.evaluate(async () => {
    const el = document.querySelector('[data-testid="layers-scroll"]');
    el.scrollTop = 0;
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    const out = [];
    let last = performance.now();
    const step = 280; // ten rows a frame
    while (el.scrollTop + el.clientHeight < el.scrollHeight - 1) {
      el.scrollTop += step;
      await new Promise((r) => requestAnimationFrame(r));
      const now = performance.now();
      out.push(now - last);
      last = now;
    }
    return out;
  });
  const gaps = await scroll();
  console.log(`web/bench sidebar: the fully expanded tree (${rows} rows) scrolled beside the canvas, ${gaps.length} frames`);
  console.log(line(stats(gaps), "frame p95", 20));
  // The same with the canvas's frames hidden: what the tree itself costs a frame. Every painted frame
  // of the page also paints the canvas's frames, which dominates under software rendering.
  await page.addStyleTag({ content: '[data-testid="canvas-world"] :is(iframe, img) { visibility: hidden; }' });
  const alone = await scroll();
  console.log(`web/bench sidebar: the same scroll with the canvas's frames hidden, ${alone.length} frames`);
  console.log(line(stats(alone), "frame p95", 20));
} finally {
  await browser?.close();
  await daemon.stop();
}
