// Present figures in Chromium against the real daemon. Prints the figures; never fails on speed.
//  1. From a hotspot click to the first frame of the push transition it starts.
//  2. Frame times while a push transition runs between two 1440 × 900 screens of 1,000 elements.
import { launchBrowser, startDaemon, stats } from "./daemon.mjs";

const runs = Number(process.env.BENCH_RUNS ?? 15);
const daemon = await startDaemon();
const base = daemon.base;
const api = daemon.api;


const byName = (root) => {
  const out = {};
  const walk = (n) => {
    if (n.name && n.id) out[n.name] = n.id;
    for (const c of n.children ?? []) walk(c);
  };
  walk(root);
  return out;
};

const rect = (name, x, y, width, height, fill) => ({ type: "rectangle", name, x, y, width, height, fill });
const frame = (name, x, width, height, children, fill = "#FFFFFF") =>
  ({ op: "insert", parent: "document", node: { type: "frame", name, x, y: 0, width, height, layout: "none", fill, children } });

// Two screens, each with a button leading to the other by a push.
async function pushPair(name, width, height, extra) {
  const doc = await api("/api/documents", { name });
  await api(`/api/documents/${doc.id}/edit`, {
    ops: [
      frame("A", 0, width, height, [...extra("a"), rect("To B", 20, 20, 200, 60, "#3366FF")]),
      frame("B", width + 200, width, height, [...extra("b"), rect("To A", 20, 20, 200, 60, "#FF6633")], "#FFEEDD"),
    ],
  });
  const ids = byName(JSON.parse((await api(`/api/documents/${doc.id}`)).content));
  await api(`/api/documents/${doc.id}/edit`, {
    ops: [
      { op: "update", id: ids["To B"], props: { reactions: [{ trigger: "click", action: "navigate", destination: ids.B, transition: "push-left", duration: 300 }] } },
      { op: "update", id: ids["To A"], props: { reactions: [{ trigger: "click", action: "navigate", destination: ids.A, transition: "push-right", duration: 300 }] } },
    ],
  });
  return { doc, ids };
}


// Waits until the slot playing the screen holds a loaded, playing document.
const ready = (page) =>
  page.waitForFunction(() => {
    const f = document.querySelector('[data-testid="present"] [data-role="screen"] iframe');
    return f?.contentDocument?.documentElement?.classList.contains("play") && f.contentDocument.querySelector("[data-pid]");
  });

// The page point at the centre of a layer of the shown screen.
const pointOf = (page, pid) =>
  page.evaluate((pid) => {
    const slot = document.querySelector('[data-testid="present"] [data-role="screen"]');
    const f = slot.querySelector("iframe");
    const r = f.contentDocument.querySelector(`[data-pid="${pid}"]`).getBoundingClientRect();
    const s = slot.getBoundingClientRect();
    const scale = s.width / f.offsetWidth;
    return { x: s.left + (r.left + r.width / 2) * scale, y: s.top + (r.top + r.height / 2) * scale };
  }, pid);

// Arms a watch in the page: from the next pointerup to the first animation frame in which the
// slot of the screen `to` plays its entering animation, and, when asked, the frame times until the
// transition has settled. The watch is in place before the click; `result` waits for it.
const arm = (page, to, frames) =>
  page.evaluate(
    ({ to, frames }) => {
      const w = { t0: null, first: null, last: null, deltas: [], done: null };
      window.__presentWatch = w;
      w.result = new Promise((resolve) => (w.done = resolve));
      window.addEventListener("pointerup", () => (w.t0 = performance.now()), { capture: true, once: true });
      const tick = () => {
        const now = performance.now();
        if (w.t0 !== null && w.first === null) {
          const slot = document.querySelector(`[data-testid="present"] [data-role="screen"][data-screen-id="${to}"]`);
          if (slot && slot.getAnimations().some((a) => a.playState === "running")) w.first = now - w.t0;
        }
        if (w.first !== null) {
          if (w.last !== null) w.deltas.push(now - w.last);
          w.last = now;
          const moving = document.querySelector('[data-testid="present"] [data-role="leaving"]');
          if (!frames || !moving) return w.done({ first: w.first, deltas: w.deltas });
        }
        requestAnimationFrame(tick);
      };
      requestAnimationFrame(tick);
    },
    { to, frames },
  );
const result = (page) => page.evaluate(() => window.__presentWatch.result);

let browser;
try {
  browser = await launchBrowser();

  // 1. Hotspot click to the first frame of a push.
  {
    const { doc, ids } = await pushPair("Push", 390, 844, () => []);
    const page = await browser.newPage({ viewport: { width: 1200, height: 800 } });
    await page.goto(`${base}/#/project/${doc.id}?present=${ids.A}`);
    const spans = [];
    for (let r = 0; r < runs; r++) {
      for (const [button, to] of [["To B", ids.B], ["To A", ids.A]]) {
        await ready(page);
        await page.waitForFunction(() => !document.querySelector('[data-testid="present"] [data-role="leaving"]'));
        const p = await pointOf(page, ids[button]);
        await arm(page, to, false);
        await page.mouse.click(p.x, p.y);
        spans.push((await result(page)).first);
      }
    }
    const s = stats(spans);
    console.log(`web/bench present: hotspot click to the first frame of a push transition, ${spans.length} runs`);
    console.log(`  median ${s.median.toFixed(2)} ms  min ${s.min.toFixed(2)} ms  max ${s.max.toFixed(2)} ms  (target ≤ 50 ms)`);
    await page.close();
  }

  // 2. Frame times during a transition between two 1440 × 900 screens of 1,000 elements.
  {
    const grid = (prefix) =>
      Array.from({ length: 1000 }, (_, i) =>
        rect(`${prefix}${i}`, 20 + (i % 40) * 35, 100 + Math.floor(i / 40) * 31, 30, 26, i % 2 ? "#DDE3F0" : "#C9D4EA"));
    const { doc, ids } = await pushPair("Heavy", 1440, 900, grid);
    const page = await browser.newPage({ viewport: { width: 1600, height: 1000 } });
    await page.goto(`${base}/#/project/${doc.id}?present=${ids.A}`);
    const deltas = [];
    for (let r = 0; r < Math.max(3, Math.round(runs / 3)); r++) {
      for (const [button, to] of [["To B", ids.B], ["To A", ids.A]]) {
        await ready(page);
        await page.waitForFunction(() => !document.querySelector('[data-testid="present"] [data-role="leaving"]'));
        await page.waitForTimeout(200);
        const p = await pointOf(page, ids[button]);
        await arm(page, to, true);
        await page.mouse.click(p.x, p.y);
        const seen = (await result(page)).deltas;
        if (process.env.BENCH_VERBOSE) console.log(seen.map((d) => d.toFixed(0)).join(" "));
        deltas.push(...seen);
      }
    }
    const s = stats(deltas);
    console.log(`web/bench present: frame time during a push between 1440 × 900 screens of 1,000 elements, ${deltas.length} frames`);
    console.log(`  p95 ${s.p95.toFixed(2)} ms  median ${s.median.toFixed(2)} ms  max ${s.max.toFixed(2)} ms  (target p95 ≤ 20 ms)`);
    await page.close();
  }
} finally {
  await browser?.close();
  await daemon.stop();
}
