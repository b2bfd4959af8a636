// Canvas figures in Chromium against the real daemon. Prints the figures; never fails on speed.
//  1. From an execute answer that changes one text to that text shown in its frame.
//  2. Patching a 2,000-element frame document in which one element changed.
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { build } from "esbuild";
import { launchBrowser, startDaemon, stats } from "./daemon.mjs";

const runs = Number(process.env.BENCH_RUNS ?? 15);
const here = dirname(fileURLToPath(import.meta.url));
const daemon = await startDaemon();
const base = daemon.base;
const api = daemon.api;


const line = (s, target) =>
  `  median ${s.median.toFixed(2)} ms  min ${s.min.toFixed(2)} ms  max ${s.max.toFixed(2)} ms  (target ≤ ${target} ms)`;

let browser;
try {
  browser = await launchBrowser();

  // 1. Execute to text shown.
  const doc = await api("/api/documents", { name: "Bench" });
  await api(`/api/documents/${doc.id}/edit`, {
    ops: [{ op: "insert", parent: "document", node: {
      type: "frame", name: "Bench", x: 0, y: 0, width: 600, height: 400, layout: "none", fill: "#FFFFFF",
      children: [{ type: "text", name: "Bench text", content: "Start", fill: "#000000", x: 20, y: 20, width: 300, height: 40 }],
    } }],
  });
  const tree = JSON.parse((await api(`/api/documents/${doc.id}`)).content);
  const textId = tree.children[0].children[0].id;
  const page = await browser.newPage({ viewport: { width: 1200, height: 800 } });
  await page.goto(`${base}/#/project/${doc.id}`);
  const frame = page.locator('[data-testid="canvas-world"] iframe');
  await page.waitForFunction(() => {
    const f = document.querySelector('[data-testid="canvas-world"] iframe');
    return f?.contentDocument?.body?.innerText.includes("Start");
  });
  const shown = [];
  for (let r = 0; r < runs; r++) {
    const text = `Text ${r}`;
    const waiting = frame.evaluate(
      (f, want) =>
        new Promise((resolve) => {
          const check = () => {
            if (f.contentDocument?.body?.innerText.includes(want)) resolve(performance.now());
            else requestAnimationFrame(check);
          };
          check();
        }),
      text,
    );
    const answered = await api(`/api/documents/${doc.id}/execute`, { input: `Update(${JSON.stringify(textId)}, {content: ${JSON.stringify(text)}})` });
    const answeredAt = await page.evaluate(() => performance.now());
    if (answered?.success === false) throw new Error("execute failed: " + JSON.stringify(answered));
    const shownAt = await waiting;
    shown.push(Math.max(0, shownAt - answeredAt));
  }
  console.log(`web/bench canvas: execute answer to the text shown in its frame, ${runs} runs`);
  console.log(line(stats(shown), 300));

  // 2. Patching a 2,000-element frame document in Chromium.
  const bundle = await build({
    entryPoints: [join(here, "../src/canvas/patch.ts")],
    bundle: true,
    format: "iife",
    globalName: "VantlePatch",
    write: false,
  });
  const blank = await browser.newPage();
  await blank.addScriptTag({ content: bundle.outputFiles[0].text });
  const patchTimes = await blank.evaluate((n) => {
    const items = (changed) =>
      Array.from({ length: n / 2 - 1 }, (_, i) =>
        `<div data-pid="i${i}" style="padding:4px"><span data-pid="s${i}">${i === 500 && changed ? "changed " + changed : "item " + i}</span></div>`,
      ).join("");
    const page = (changed) =>
      `<!DOCTYPE html><html><head><style>div{display:block}</style></head><body><div data-pid="root">${items(changed)}</div></body></html>`;
    const doc = document.implementation.createHTMLDocument("");
    doc.open();
    doc.write(page(0));
    doc.close();
    const times = [];
    // The first five warm the engine up and are not counted.
    for (let r = 1; r <= 56; r++) {
      const html = page(r);
      const t0 = performance.now();
      globalThis.VantlePatch.patchDocument(doc, html);
      if (r > 5) times.push(performance.now() - t0);
    }
    return { times, count: doc.body.querySelectorAll("*").length };
  }, 2000);
  console.log(`web/bench canvas: patching a ${patchTimes.count}-element frame document with one element changed, 51 runs`);
  console.log(line(stats(patchTimes.times), 5));
} finally {
  await browser?.close();
  await daemon.stop();
}
