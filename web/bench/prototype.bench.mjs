// Prototype link figures in Chromium against the real daemon. Prints the figures; never fails on speed.
//  1. 200 screens with 1,000 links drawn in Prototype mode: the page's frame times while the view
//     pans with the wheel.
import { launchBrowser, startDaemon, stats } from "./daemon.mjs";

const screens = 200;
const perScreen = 5;


const daemon = await startDaemon();
const base = daemon.base;
const api = daemon.api;

let browser;
try {
  browser = await launchBrowser();

  // 200 screens in a grid of 20 columns, each with five buttons.
  const doc = await api("/api/documents", { name: "Prototype bench" });
  const ops = [];
  for (let i = 0; i < screens; i++) {
    ops.push({ op: "insert", parent: "document", node: {
      type: "frame", name: `Screen ${i}`, x: (i % 20) * 500, y: Math.floor(i / 20) * 900, width: 390, height: 800, layout: "none",
      fill: "#FFFFFF",
      children: Array.from({ length: perScreen }, (_, b) => ({
        type: "rectangle", name: `Button ${i}-${b}`, x: 20, y: 40 + b * 120, width: 200, height: 48, fill: "#3366FF",
      })),
    } });
  }
  const made = await api(`/api/documents/${doc.id}/edit`, { ops });
  const tree = JSON.parse((await api(`/api/documents/${doc.id}`)).content);
  const frames = tree.children.filter((c) => c.type === "frame");
  if (frames.length !== screens || !made) throw new Error("the screens were not made");
  // Each button goes to another screen, spread over the grid.
  const links = [];
  frames.forEach((f, i) => f.children.forEach((b, k) => {
    const to = frames[(i + 1 + k * 37) % screens].id;
    links.push({ op: "update", id: b.id, props: { reactions: [{ trigger: "click", action: "navigate", destination: to }] } });
  }));
  await api(`/api/documents/${doc.id}/edit`, { ops: links });

  const page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
  await page.goto(`${base}/#/project/${doc.id}`);
  // Every frame shown and filled before anything is measured.
  await page.waitForFunction((n) => {
    const frames = [...document.querySelectorAll('[data-testid="canvas-world"] iframe')];
    return frames.length >= n && frames.every((f) => (f.contentDocument?.body?.childElementCount ?? 0) > 0);
  }, screens, { timeout: 120_000 });
  await page.waitForTimeout(2000);
  const canvas = await page.getByTestId("canvas").boundingBox();
  await page.mouse.move(canvas.x + canvas.width / 2, canvas.y + canvas.height / 2);

  // Frame times while the wheel pans the view for three seconds.
  const panning = async () => {
    await page.evaluate(() => {
      const w = { times: [], stop: false };
      globalThis.__bench = w;
      let last = 0;
      const frame = (now) => {
        if (last) w.times.push(now - last);
        last = now;
        if (!w.stop) requestAnimationFrame(frame);
      };
      requestAnimationFrame(frame);
    });
    const started = Date.now();
    for (let i = 0; Date.now() - started < 3000; i++) {
      const dx = Math.sin(i / 10) * 40;
      await page.mouse.wheel(dx, 30 * (i % 40 < 20 ? 1 : -1));
    }
    return stats(await page.evaluate(() => {
      globalThis.__bench.stop = true;
      return globalThis.__bench.times;
    }));
  };
  const report = (what, f) => {
    console.log(`web/bench prototype: frame times while panning over ${screens} screens ${what} (${f.n} frames)`);
    console.log(`  median ${f.median.toFixed(2)} ms  p95 ${f.p95.toFixed(2)} ms  max ${f.max.toFixed(2)} ms  (target p95 ≤ 20 ms)`);
  };

  // A first pan while the page settles is not counted.
  await panning();
  await page.getByTestId("inspector").getByRole("radio", { name: "Prototype" }).click();
  await page.waitForFunction((n) => document.querySelectorAll('[data-testid="proto-link"]').length >= n, screens * perScreen, { timeout: 120_000 });
  await page.waitForTimeout(1000);
  const drawn = await page.evaluate(() => document.querySelectorAll('[data-testid="proto-link"]').length);
  report(`with ${drawn} links`, await panning());
  // The same pan without the links, for comparison.
  await page.getByTestId("inspector").getByRole("radio", { name: "Design" }).click();
  await page.waitForTimeout(1000);
  report("in Design mode, no links drawn", await panning());
} finally {
  await browser?.close();
  await daemon.stop();
}
