// Agent activity figures in Chromium. Prints the figures; never fails on speed.
//  1. A batch of 1,000 rectangles added to a frame of 2,000 elements, against the real daemon:
//     the page's frame times while the batch plays.
//  2. The reveal scheduler's work per item for the same batch, on a frame document of the same
//     size in a blank page: the time each of its timers takes.
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { build } from "esbuild";
import { launchBrowser, startDaemon, stats } from "./daemon.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const existing = 2000;
const added = 1000;


const daemon = await startDaemon();
const base = daemon.base;
const api = daemon.api;

let browser;
try {
  browser = await launchBrowser();

  // 1. Frame times in the editor while the batch plays.
  const doc = await api("/api/documents", { name: "Activity bench" });
  const cell = (i, y0) => ({ type: "rectangle", name: `E${i}`, x: (i % 50) * 24, y: y0 + Math.floor(i / 50) * 24, width: 20, height: 20, fill: "#8899AA" });
  const made = await api(`/api/documents/${doc.id}/edit`, {
    ops: [{ op: "insert", parent: "document", node: {
      type: "frame", name: "Board", x: 0, y: 0, width: 1200, height: 2000, layout: "none", fill: "#FFFFFF",
      children: Array.from({ length: existing - 1 }, (_, i) => cell(i, 0)),
    } }],
  });
  const frameId = made.ids[0];
  const page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
  await page.goto(`${base}/#/project/${doc.id}`);
  await page.waitForFunction((n) => {
    const f = document.querySelector('iframe[title="Board"]');
    return (f?.contentDocument?.querySelectorAll("[data-pid]").length ?? 0) >= n;
  }, existing);
  await page.waitForTimeout(1000);
  await page.evaluate(() => {
    const doc = document.querySelector('iframe[title="Board"]').contentDocument;
    const w = { times: [], started: false, done: false };
    globalThis.__bench = w;
    let last = 0;
    const frame = (now) => {
      const marks = doc.querySelectorAll("[data-vantle-hidden]").length;
      if (marks > 0) w.started = true;
      if (w.started && last) w.times.push(now - last);
      last = now;
      if (w.started && marks === 0 && !document.querySelector('[data-testid="reveal-flash"]')) w.done = true;
      else requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
  });
  const script = `for (let i = 0; i < ${added}; i++) Insert(${JSON.stringify(frameId)}, {type: "rectangle", name: "N" + i, x: (i % 50) * 24, y: 1000 + Math.floor(i / 50) * 24, width: 20, height: 20, fill: "#E0483E"});`;
  const answer = await api(`/api/documents/${doc.id}/execute`, { input: script });
  if (answer?.error) throw new Error("execute failed: " + answer.error);
  await page.waitForFunction(() => globalThis.__bench.done, null, { timeout: 120_000, polling: 500 }).catch(async (e) => {
    console.error(await page.evaluate(() => ({ started: globalThis.__bench.started, frames: globalThis.__bench.times.length, marks: document.querySelector('iframe[title="Board"]').contentDocument.querySelectorAll("[data-vantle-hidden]").length, flashes: document.querySelectorAll('[data-testid="reveal-flash"]').length })));
    throw e;
  });
  const frames = stats(await page.evaluate(() => globalThis.__bench.times));
  console.log(`web/bench activity: ${added} rectangles revealed in a frame of ${existing} elements, ${frames.n} frames`);
  console.log(`  frame time p95 ${frames.p95.toFixed(2)} ms  median ${frames.median.toFixed(2)} ms  max ${frames.max.toFixed(2)} ms  (target p95 ≤ 20 ms)`);

  // 2. Scheduler work per item, on a same-origin frame like the editor's.
  const bundle = await build({
    stdin: {
      contents: `
        export { RevealScheduler } from "./src/canvas/activity/scheduler";
        export { BusyRegistry } from "./src/canvas/activity/busy";
        export { FlashBoard } from "./src/canvas/activity/flashes";
        export { CursorBoard } from "./src/canvas/activity/cursors";
        export { reveal, isDrawable, hide } from "./src/canvas/activity/motion";
        export { frameRegistry } from "./src/canvas/frameRegistry";
      `,
      resolveDir: join(here, ".."),
      loader: "ts",
    },
    bundle: true,
    format: "iife",
    globalName: "VantleActivity",
    write: false,
  });
  const blank = await browser.newPage();
  await blank.setContent("<!DOCTYPE html><html><body></body></html>");
  await blank.addScriptTag({ content: bundle.outputFiles[0].text });
  const perItem = await blank.evaluate(async ({ existing, added }) => {
    const A = globalThis.VantleActivity;
    const frame = document.createElement("iframe");
    frame.setAttribute("sandbox", "allow-same-origin");
    frame.style.cssText = "width:1200px;height:2000px;border:0";
    const cells = (n, prefix, y0) =>
      Array.from({ length: n }, (_, i) =>
        `<div data-pid="${prefix}${i}" style="position:absolute;left:${(i % 50) * 24}px;top:${y0 + Math.floor(i / 50) * 24}px;width:20px;height:20px;background:#8899AA"></div>`).join("");
    frame.srcdoc = `<!DOCTYPE html><html><head></head><body style="margin:0"><div data-pid="root" style="position:relative">${cells(existing - 1, "e", 0)}${cells(added, "n", 1000)}</div></body></html>`;
    await new Promise((r) => { frame.onload = r; document.body.appendChild(frame); });
    const doc = frame.contentDocument;
    for (let i = 0; i < added; i++) A.hide(doc.querySelector(`[data-pid="n${i}"]`));
    A.frameRegistry.register({ docId: "bench", document: () => doc, origin: () => ({ x: 0, y: 0 }) });
    const times = [];
    const clock = {
      now: () => Date.now(),
      setTimeout: (fn, ms) => setTimeout(() => {
        const t0 = performance.now();
        fn();
        times.push(performance.now() - t0);
      }, ms),
      clearTimeout: (h) => clearTimeout(h),
      random: Math.random,
    };
    let batches = [{ seq: 1, docId: "bench", actor: "s1", at: Date.now(), changes: Array.from({ length: added }, (_, i) => ({ id: `n${i}`, kind: "added" })) }];
    const s = new A.RevealScheduler({
      docId: "bench",
      clock,
      busy: new A.BusyRegistry(),
      flashes: new A.FlashBoard(clock),
      cursors: new A.CursorBoard(clock),
      feed: { batches: () => batches, take: (seq) => (batches = batches.filter((b) => b.seq !== seq)), clear: () => (batches = []), setPen: () => {} },
      boxOf: (id) => ({ x: 0, y: 0, width: 20, height: 20, id }),
      identify: () => ({ label: "Agent", color: "#9B87FF", running: true }),
      isDrawable: (d, id) => A.isDrawable(d, id),
      reveal: (d, id, t, pen) => A.reveal(d, id, t, pen),
    });
    const t0 = performance.now();
    s.look();
    const planMs = performance.now() - t0;
    await new Promise((r) => setTimeout(r, added * 16 + 1500));
    s.stop();
    return { times, planMs, left: doc.querySelectorAll("[data-vantle-hidden]").length };
  }, { existing, added });
  // Every timer of the scheduler and its flashes and cursors counts. The page's clock ticks in
  // 0.1 ms steps, so the mean is printed beside the median.
  const items = stats(perItem.times);
  console.log(`web/bench activity: scheduler work per timer for ${added} items (${items.n} timers, planning ${perItem.planMs.toFixed(2)} ms, ${perItem.left} left hidden)`);
  console.log(`  median ${items.median.toFixed(3)} ms  mean ${items.mean.toFixed(3)} ms  p95 ${items.p95.toFixed(3)} ms  max ${items.max.toFixed(3)} ms  (target median ≤ 0.2 ms)`);
} finally {
  await browser?.close();
  await daemon.stop();
}
