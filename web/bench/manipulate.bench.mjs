// Moving one layer among 2,000 top-level layers. Prints the figures; never fails on speed.
//  1. The controller's update per pointer move (snapping against every sibling), in Chromium.
//  2. Frame times while dragging one layer on the canvas of the real daemon.
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { build } from "esbuild";
import { launchBrowser, startDaemon, stats } from "./daemon.mjs";

const count = Number(process.env.BENCH_LAYERS ?? 2000);
const here = dirname(fileURLToPath(import.meta.url));
const daemon = await startDaemon();
const base = daemon.base;
const api = daemon.api;



// A grid of layers, 50 to a row.
const grid = (i) => ({ x: (i % 50) * 120, y: Math.floor(i / 50) * 120, width: 100, height: 100 });

let browser;
try {
  browser = await launchBrowser();

  // 1. update in Chromium.
  const bundle = await build({
    stdin: {
      contents: `export { Manipulator } from "./src/canvas/manipulate/controller.ts"; export { indexTree } from "./src/editor/tree.ts";`,
      resolveDir: join(here, ".."),
      loader: "ts",
    },
    bundle: true,
    format: "iife",
    globalName: "VantleMove",
    write: false,
  });
  const blank = await browser.newPage();
  await blank.addScriptTag({ content: bundle.outputFiles[0].text });
  const updates = await blank.evaluate(({ n }) => {
    const { Manipulator, indexTree } = globalThis.VantleMove;
    const box = (i) => ({ x: (i % 50) * 120, y: Math.floor(i / 50) * 120, width: 100, height: 100 });
    const tree = Array.from({ length: n }, (_, i) => ({ id: "n" + i, type: "frame", layout: "none", x: box(i).x, y: box(i).y, children: [] }));
    const boxes = new Map(tree.map((t, i) => [t.id, box(i)]));
    const ix = indexTree(tree);
    const ctl = new Manipulator({
      docId: "d", ix, lookup: () => null, boxOf: (id) => boxes.get(id),
      frames: () => [...boxes].map(([id, b]) => ({ id, box: b })),
      edit: () => Promise.resolve({ ids: [], warnings: null }), paused: false, zoom: 1,
      renderTime: () => 0, element: () => null,
    });
    // A layer in the middle of the grid (the 1,226th of the usual 2,000).
    const pick = Math.min(1225, n - 1);
    const at = box(pick);
    const g = ctl.begin("n" + pick, null, ["n" + pick]);
    const times = [];
    for (let i = 1; i <= 205; i++) {
      const dx = i * 3.3;
      const dy = i * 1.7;
      const t0 = performance.now();
      ctl.update(g, dx, dy, { shift: false, alt: false, snap: true, pointer: { x: at.x + 50 + dx, y: at.y + 50 + dy }, free: false, keep: false });
      if (i > 5) times.push(performance.now() - t0);
    }
    ctl.cancel(g);
    return times;
  }, { n: count });
  const u = stats(updates);
  console.log(`web/bench manipulate: update while dragging one of ${count} top-level layers, 200 moves`);
  console.log(`  median ${u.median.toFixed(3)} ms  p95 ${u.p95.toFixed(3)} ms  max ${u.max.toFixed(3)} ms  (target median ≤ 2 ms)`);

  // 2. Frame times on the canvas.
  const doc = await api("/api/documents", { name: "Bench moves" });
  for (let start = 0; start < count; start += 250) {
    const ops = [];
    for (let i = start; i < Math.min(count, start + 250); i++) {
      ops.push({ op: "insert", parent: "document", node: { type: "rectangle", name: "L" + i, ...grid(i), fill: "#3366FF" } });
    }
    await api(`/api/documents/${doc.id}/edit`, { ops });
  }
  const page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
  await page.goto(`${base}/#/project/${doc.id}`);
  // Until at least `least` layers are shown and every one shown has its picture: a still image once
  // decoded, a live frame once loaded.
  const pictured = (least) => page.waitForFunction((n) => {
    const shown = document.querySelectorAll('[data-testid="canvas-world"] :is(iframe, img[data-still-id])');
    if (shown.length < n) return false;
    for (const el of shown) {
      if (el instanceof HTMLImageElement ? !el.complete || el.naturalWidth === 0 : !el.contentDocument?.body?.firstElementChild) return false;
    }
    return true;
  }, least, { timeout: 900_000, polling: 1000 });
  await pictured(count);
  await page.waitForTimeout(2000);
  // Frame times over 120 pointer moves from the first layer's frame that lies in the view with
  // room for the drag, as the page's animation frames see them.
  const measure = async (space) => {
    const canvas = await page.getByTestId("canvas").boundingBox();
    const from = await page.evaluate((c) => {
      for (const f of document.querySelectorAll('[data-testid="canvas-world"] :is(iframe, img[data-still-id])')) {
        const r = f.getBoundingClientRect();
        const x = r.left + r.width / 2;
        const y = r.top + r.height / 2;
        if (x > c.x + 10 && y > c.y + 10 && x < c.x + c.width - 250 && y < c.y + c.height - 130) return { x, y };
      }
      throw new Error("no layer in view");
    }, canvas);
    await page.evaluate(() => {
      globalThis.__stop = false;
      globalThis.__frames = [];
      let last = performance.now();
      const tick = (t) => {
        globalThis.__frames.push(t - last);
        last = t;
        if (!globalThis.__stop) requestAnimationFrame(tick);
      };
      requestAnimationFrame(tick);
    });
    if (space) await page.keyboard.down(" ");
    await page.mouse.move(from.x, from.y);
    await page.mouse.down();
    for (let i = 1; i <= 120; i++) await page.mouse.move(from.x + i * 2, from.y + i);
    await page.mouse.up();
    if (space) await page.keyboard.up(" ");
    const frames = await page.evaluate(() => {
      globalThis.__stop = true;
      return globalThis.__frames.slice(2);
    });
    await page.waitForTimeout(5000);
    return stats(frames);
  };
  const report = (what, f) => {
    console.log(`web/bench manipulate: frame time ${what}`);
    console.log(`  median ${f.median.toFixed(2)} ms  p95 ${f.p95.toFixed(2)} ms  max ${f.max.toFixed(2)} ms  (target p95 ≤ 20 ms)`);
  };
  report(`dragging one of ${count} top-level layers, all in view`, await measure(false));
  // For comparison: panning the same view (Space held), which moves no layer.
  report(`panning the same view (for comparison)`, await measure(true));
  // At 100 % the layers in and near the view become live frames: measured once they have loaded.
  await page.keyboard.press("Control+0");
  await page.waitForTimeout(1000);
  await pictured(1);
  await page.waitForTimeout(2000);
  report(`dragging one of ${count} top-level layers at 100 %`, await measure(false));
} finally {
  await browser?.close();
  await daemon.stop();
}
