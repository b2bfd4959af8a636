// Path tool figures. Prints the figures; never fails on speed.
//  1. Parsing and writing back path data of 10,000 segments (lines, cubics, quadratics, arcs).
//  2. Dragging one anchor of a 1,000-anchor path in point editing, against the real daemon: the
//     page's frame times while the pointer moves.
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { build } from "esbuild";
import { launchBrowser, startDaemon, stats } from "./daemon.mjs";

const here = dirname(fileURLToPath(import.meta.url));

// 1. Parser and writer, in Node.
const bundle = await build({
  entryPoints: [join(here, "../src/canvas/tools/pathData.ts")],
  bundle: true,
  format: "esm",
  platform: "node",
  write: false,
});
const { parsePath, writePath, pathBounds } = await import(
  "data:text/javascript;base64," + Buffer.from(bundle.outputFiles[0].text).toString("base64")
);
const parts = ["M0 0"];
for (let i = 0; i < 10_000; i++) {
  const x = i * 3;
  switch (i % 4) {
    case 0: parts.push(`L${x} ${i % 7}`); break;
    case 1: parts.push(`C${x - 2} 5 ${x - 1} -5 ${x} 1.5`); break;
    case 2: parts.push(`Q${x - 1} 8 ${x} 2`); break;
    default: parts.push(`A4 3 0 0 1 ${x} 0`);
  }
}
const d = parts.join(" ");
const runs = Number(process.env.BENCH_RUNS ?? 30);
const times = [];
for (let r = 0; r < runs + 20; r++) {
  const t0 = performance.now();
  const subs = parsePath(d);
  const out = writePath(subs, pathBounds(subs));
  const t = performance.now() - t0;
  if (!out) throw new Error("nothing written");
  if (r >= 20) times.push(t);
}
const p = stats(times);
console.log("web/bench tools: parse and write a path of 10,000 segments");
console.log(`  median ${p.median.toFixed(2)} ms  max ${p.max.toFixed(2)} ms  (target median ≤ 5 ms)`);

// 2. Dragging an anchor in the editor.
const daemon = await startDaemon();
const base = daemon.base;
const api = daemon.api;

let browser;
try {
  browser = await launchBrowser();
  const doc = await api("/api/documents", { name: "Tools bench" });
  const anchors = 1000;
  const zig = ["M0 0"];
  for (let i = 1; i < anchors; i++) zig.push(`L${i} ${i % 2 ? 100 : 0}`);
  await api(`/api/documents/${doc.id}/edit`, {
    ops: [{ op: "insert", parent: "document", node: {
      type: "path", name: "Zigzag", x: 0, y: 0, width: anchors - 1, height: 100, geometry: zig.join(" "), stroke: "#000000", strokeWidth: 1,
    } }],
  });
  const page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
  await page.goto(`${base}/#/project/${doc.id}`);
  await page.waitForFunction(() => document.querySelectorAll("iframe").length === 1);
  await page.waitForTimeout(1000);
  const canvas = await page.getByTestId("canvas").boundingBox();
  const vp = (await page.getByTestId("canvas-world").getAttribute("data-viewport")).split(" ").map(Number);
  const sx = (x) => canvas.x + vp[0] + x * vp[2];
  const sy = (y) => canvas.y + vp[1] + y * vp[2];
  await page.mouse.click(sx(500.5), sy(50));
  await page.keyboard.press("Enter");
  await page.waitForFunction((n) => document.querySelectorAll('[data-testid="path-anchor"]').length === n, anchors);
  await page.evaluate(() => {
    const w = { times: [], on: true };
    globalThis.__bench = w;
    let last = 0;
    const frame = (now) => {
      if (last) w.times.push(now - last);
      last = now;
      if (w.on) requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
  });
  // Anchor 500 sits at (500, 0).
  await page.mouse.move(sx(500), sy(0));
  await page.mouse.down();
  for (let i = 1; i <= 120; i++) {
    await page.mouse.move(sx(500) + i, sy(0) + i / 2);
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => r(undefined))));
  }
  await page.mouse.up();
  const frames = stats(await page.evaluate(() => {
    globalThis.__bench.on = false;
    return globalThis.__bench.times;
  }));
  console.log(`web/bench tools: dragging one anchor of a ${anchors}-anchor path, ${frames.n} frames`);
  console.log(`  frame time p95 ${frames.p95.toFixed(2)} ms  median ${frames.median.toFixed(2)} ms  max ${frames.max.toFixed(2)} ms  (target p95 ≤ 20 ms)`);
} finally {
  await browser?.close();
  await daemon.stop();
}
