// Resizing a frame with 500 constrained children. Prints the figures; never fails on speed.
//  1. The controller's `update` for one pointer move of the resize (new box, constraints of all
//     children, their previews written into a real Chromium document).
//  2. Frame times in the editor while the frame's handle is dragged against the real daemon.
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { build } from "esbuild";
import { launchBrowser, stats, startDaemon } from "./daemon.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const children = 500;
const kinds = ["right", "left_right", "center", "scale", "left"];
const kids = Array.from({ length: children }, (_, i) => ({
  type: "rectangle", name: `C${i}`, x: (i % 25) * 40, y: Math.floor(i / 25) * 40, width: 30, height: 30, fill: "#3366FF",
  constraints: { horizontal: kinds[i % kinds.length], vertical: kinds[(i + 2) % kinds.length].replace("left_right", "top_bottom").replace("right", "bottom").replace("left", "top") },
}));

const line = (s, what, target) =>
  `  median ${s.median.toFixed(2)} ms  p95 ${s.p95.toFixed(2)} ms  min ${s.min.toFixed(2)} ms  max ${s.max.toFixed(2)} ms  (target: ${what} ≤ ${target} ms)`;

const daemon = await startDaemon();
let browser;
try {
  browser = await launchBrowser();

  // 1. update() in a page of its own.
  const bundle = await build({
    stdin: {
      contents: 'export { Manipulator } from "./manipulate/controller"; export { indexTree } from "../editor/tree";',
      resolveDir: join(here, "../src/canvas"),
      loader: "ts",
    },
    bundle: true,
    format: "iife",
    globalName: "VantleManipulate",
    write: false,
  });
  const blank = await browser.newPage();
  await blank.addScriptTag({ content: bundle.outputFiles[0].text });
  const updates = await blank.evaluate(({ kids }) => {
    const { Manipulator, indexTree } = globalThis.VantleManipulate;
    const frame = { id: "f", type: "frame", layout: "none", x: 0, y: 0, width: 1000, height: 800,
      children: kids.map((k, i) => ({ ...k, id: "c" + i })) };
    const boxes = new Map([["f", { x: 0, y: 0, width: 1000, height: 800 }]]);
    for (const c of frame.children) boxes.set(c.id, { x: c.x, y: c.y, width: c.width, height: c.height });
    const root = document.createElement("div");
    root.setAttribute("data-pid", "f");
    root.style.cssText = "position:relative;width:1000px;height:800px";
    root.innerHTML = frame.children.map((c) => `<div data-pid="${c.id}" style="position:absolute;left:${c.x}px;top:${c.y}px;width:30px;height:30px"></div>`).join("");
    document.body.append(root);
    const ix = indexTree([frame]);
    const ctl = new Manipulator({
      docId: "d", ix, lookup: () => null, boxOf: (id) => boxes.get(id), frames: () => [], edit: () => Promise.resolve(undefined),
      paused: false, zoom: 1, renderTime: () => 0, element: (id) => document.querySelector(`[data-pid="${id}"]`),
    });
    const mods = { shift: false, alt: false, snap: true, pointer: { x: 0, y: 0 }, free: false, keep: false };
    const times = [];
    for (let run = 0; run < 5; run++) {
      const g = ctl.begin("f", "e", ["f"]);
      for (let i = 1; i <= 60; i++) {
        const t0 = performance.now();
        ctl.update(g, i * 3.3, 0, mods);
        const t = performance.now() - t0;
        if (run > 0) times.push(t); // the first run warms the engine up
      }
      ctl.cancel(g);
    }
    return times;
  }, { kids });
  console.log(`web/bench resize: update while resizing a frame with ${children} constrained children, ${updates.length} updates`);
  console.log(line(stats(updates), "update median", 3));

  // 2. Frame times while dragging the handle in the editor.
  const api = daemon.api;
  const doc = await api("/api/documents", { name: "Resize bench" });
  await api(`/api/documents/${doc.id}/edit`, { ops: [{ op: "insert", parent: "document", node: {
    type: "frame", name: "Bench", x: 0, y: 0, width: 1000, height: 800, layout: "none", fill: "#FFFFFF", children: kids,
  } }] });
  const frameId = JSON.parse((await api(`/api/documents/${doc.id}`)).content).children[0].id;
  const page = await browser.newPage({ viewport: { width: 1300, height: 900 } });
  await page.goto(`${daemon.base}/#/project/${doc.id}`);
  await page.waitForFunction(() => document.querySelector('[data-testid="canvas-world"] iframe')?.contentDocument?.querySelectorAll("[data-pid]").length > 500);
  await page.locator(`[data-testid="frame-label"][data-node-id="${frameId}"]`).click();
  const h = await page.locator('[data-testid="resize-handle"][data-handle="e"]').boundingBox();
  const frames = [];
  for (let run = 0; run < 3; run++) {
    const x0 = h.x + h.width / 2;
    const y0 = h.y + h.height / 2;
    await page.mouse.move(x0, y0);
    await page.mouse.down();
    await page.evaluate(() => {
      globalThis.__frames = [];
      const tick = (t) => {
        globalThis.__frames.push(t);
        if (!globalThis.__stop) requestAnimationFrame(tick);
      };
      globalThis.__stop = false;
      requestAnimationFrame(tick);
    });
    for (let i = 1; i <= 60; i++) {
      await page.mouse.move(x0 + i * 2, y0);
      await page.waitForTimeout(8);
    }
    const ts = await page.evaluate(() => {
      globalThis.__stop = true;
      return globalThis.__frames;
    });
    for (let i = 1; i < ts.length; i++) frames.push(ts[i] - ts[i - 1]);
    // Cancel: back to the start and release there, so nothing is sent.
    await page.mouse.move(x0, y0);
    await page.mouse.up();
    await page.waitForTimeout(200);
  }
  console.log(`web/bench resize: frame time while dragging the handle of a frame with ${children} constrained children, ${frames.length} frames`);
  console.log(line(stats(frames), "frame time p95", 20));
} finally {
  await browser?.close();
  await daemon.stop();
}
