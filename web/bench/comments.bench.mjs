// Comment mode figures in Chromium against the real daemon. Prints the figures; never fails on speed.
//  1. 1,000 threads on one page: the page's frame times while the view pans under the pins.
//  2. The comments panel: time from turning comment mode on until its 1,000 rows are shown.
import { launchBrowser, startDaemon, stats } from "./daemon.mjs";

const threads = 1000;


const daemon = await startDaemon();
const base = daemon.base;
const api = daemon.api;

let browser;
try {
  browser = await launchBrowser();

  const doc = await api("/api/documents", { name: "Comments bench" });
  const made = await api(`/api/documents/${doc.id}/edit`, {
    ops: [{ op: "insert", parent: "document", node: {
      type: "frame", name: "Board", x: 0, y: 0, width: 2000, height: 1500, layout: "none", fill: "#FFFFFF",
    } }],
  });
  const board = made.ids[0];
  // Half of the threads on the frame, half on the canvas beside it.
  for (let i = 0; i < threads; i++) {
    const x = (i % 40) * 50 + 10;
    const y = Math.floor(i / 40) * 60 + 10;
    const anchor = i % 2 === 0 ? { node: board, x, y } : { x: x + 2100, y };
    await api(`/api/documents/${doc.id}/comments`, { anchor, body: `Comment ${i}: a note about this part of the design.` });
  }

  const page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
  await page.goto(`${base}/#/project/${doc.id}`);
  await page.waitForFunction((n) => document.querySelectorAll('[data-testid="comment-pin"]').length >= n, threads, { timeout: 60_000 });
  await page.waitForTimeout(1000);

  // 1. Panning with the wheel for three seconds while counting frames.
  const canvas = await page.getByTestId("canvas").boundingBox();
  await page.mouse.move(canvas.x + canvas.width / 2, canvas.y + canvas.height / 2);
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
  const pan = await page.evaluate(() => {
    globalThis.__bench.stop = true;
    return globalThis.__bench.times;
  });
  const f = stats(pan);
  console.log(`web/bench comments: frame times while panning under ${threads} pins (${f.n} frames)`);
  console.log(`  median ${f.median.toFixed(2)} ms  p95 ${f.p95.toFixed(2)} ms  max ${f.max.toFixed(2)} ms  (target p95 ≤ 20 ms)`);

  // 2. The panel's list: from the press of "Comment tool" until all rows are in the page.
  const shown = [];
  for (let run = 0; run < 9; run++) {
    const ms = await page.evaluate((n) => new Promise((resolve) => {
      const tool = document.querySelector('button[aria-label="Comment tool"]');
      const t0 = performance.now();
      tool.click();
      const check = () => {
        if (document.querySelectorAll('[data-testid="comment-row"]').length >= n) {
          // Counted once the rows have been laid out and painted.
          requestAnimationFrame(() => resolve(performance.now() - t0));
        } else {
          requestAnimationFrame(check);
        }
      };
      check();
    }), threads);
    shown.push(ms);
    await page.keyboard.press("Escape");
    await page.waitForFunction(() => document.querySelector('[data-testid="comments-panel"]') === null);
    await page.waitForTimeout(200);
  }
  const p = stats(shown);
  console.log(`web/bench comments: the comments panel listing ${threads} threads (${p.n} runs)`);
  console.log(`  median ${p.median.toFixed(1)} ms  p95 ${p.p95.toFixed(1)} ms  max ${p.max.toFixed(1)} ms  (target median ≤ 100 ms)`);
} finally {
  await browser?.close();
  await daemon.stop();
}
