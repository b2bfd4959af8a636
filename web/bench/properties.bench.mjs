// The properties panel on a page of 2,000 layers (20 frames of 99 children) against the real daemon.
// Prints the figures; never fails on speed.
//  1. A selection change (a frame label pressed) until the properties panel shows that frame.
//  2. A W commit (Enter in the field) until the frame is rendered at the new width.
import { launchBrowser, stats, startDaemon } from "./daemon.mjs";

const frames = 20;
const perFrame = 99;

const line = (s, what, target) =>
  `  median ${s.median.toFixed(2)} ms  p95 ${s.p95.toFixed(2)} ms  min ${s.min.toFixed(2)} ms  max ${s.max.toFixed(2)} ms  (target: ${what} ≤ ${target} ms)`;

const daemon = await startDaemon();
let browser;
try {
  browser = await launchBrowser();
  const api = daemon.api;
  const doc = await api("/api/documents", { name: "Inspector bench" });
  const ops = Array.from({ length: frames }, (_, f) => ({
    op: "insert", parent: "document", node: {
      type: "frame", name: `Frame ${f}`, x: (f % 5) * 700, y: Math.floor(f / 5) * 700, width: 600, height: 600, layout: "none", fill: "#FFFFFF",
      children: Array.from({ length: perFrame }, (_, i) => ({
        type: "rectangle", name: `R${f}.${i}`, x: (i % 10) * 60, y: Math.floor(i / 10) * 60, width: 50, height: 50, fill: "#3366FF",
        constraints: { horizontal: "scale" },
      })),
    },
  }));
  await api(`/api/documents/${doc.id}/edit`, { ops });
  const ids = JSON.parse((await api(`/api/documents/${doc.id}`)).content).children.map((c) => c.id);

  const page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
  await page.goto(`${daemon.base}/#/project/${doc.id}`);
  await page.waitForFunction((n) => document.querySelectorAll('[data-testid="frame-label"]').length === n, frames, { timeout: 60_000 });
  await page.waitForSelector('[data-testid="inspector"]');

  // 1. Selection changes, measured inside the page from the press to the panel showing the frame.
  const selections = [];
  for (let i = 0; i < 40; i++) {
    const f = i % frames;
    const t = await page.evaluate(async ({ id, name }) => {
      const label = document.querySelector(`[data-testid="frame-label"][data-node-id="${id}"]`);
      const t0 = performance.now();
      // A mouse's press: a press of no pointer type counts as a touch, which held opens the canvas menu.
      label.dispatchEvent(new PointerEvent("pointerdown", { bubbles: true, button: 0, pointerId: 1, pointerType: "mouse" }));
      label.dispatchEvent(new PointerEvent("pointerup", { bubbles: true, button: 0, pointerId: 1, pointerType: "mouse" }));
      await new Promise((done) => {
        const check = () => (document.querySelector(".insp-name")?.textContent === name ? done() : requestAnimationFrame(check));
        check();
      });
      return performance.now() - t0;
    }, { id: ids[f], name: `Frame ${f}` });
    if (i >= 5) selections.push(t);
  }
  console.log(`web/bench inspector: selection change to the inspector shown on a ${frames * (perFrame + 1)}-layer page, ${selections.length} changes`);
  console.log(line(stats(selections), "median", 30));

  // 2. W commits on the first frame, from Enter to the frame rendered at the new width.
  await page.evaluate((id) => {
    const label = document.querySelector(`[data-testid="frame-label"][data-node-id="${id}"]`);
    label.dispatchEvent(new PointerEvent("pointerdown", { bubbles: true, button: 0, pointerId: 1, pointerType: "mouse" }));
    label.dispatchEvent(new PointerEvent("pointerup", { bubbles: true, button: 0, pointerId: 1, pointerType: "mouse" }));
  }, ids[0]);
  await page.waitForFunction(() => document.querySelector(".insp-name")?.textContent === "Frame 0");
  const commits = [];
  const fields = [];
  for (let i = 0; i < 12; i++) {
    const width = 600 + (i % 2 === 0 ? 10 + i : -i);
    const input = page.locator('[data-testid="inspector"] input[aria-label="W"]');
    await input.fill(String(width));
    // The frame: its rendered width. The field: the W field showing it from the reloaded content.
    if ((await input.inputValue()) !== String(width)) throw new Error(`the W field holds ${await input.inputValue()} after typing ${width}`);
    const t = await page.evaluate(async ({ want, id }) => {
      const field = () => document.querySelector('[data-testid="inspector"] input[aria-label="W"]');
      const frame = () => document.querySelector(`iframe[data-frame-id="${id}"]`);
      const t0 = performance.now();
      let tFrame = null;
      let tField = null;
      let cleared = false;
      field().dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true }));
      return await new Promise((done, fail) => {
        const check = () => {
          const now = performance.now() - t0;
          const value = field()?.value;
          if (value !== String(want)) cleared = true;
          if (tFrame === null && parseFloat(frame()?.style.width) === want) tFrame = now;
          if (tField === null && cleared && value === String(want)) tField = now;
          if (tFrame !== null && tField !== null) done({ tFrame, tField });
          else if (now > 30_000) fail(new Error(`30 s after committing W ${want}: the frame is ${frame()?.style.width} wide, the field shows ${value}`));
          else requestAnimationFrame(check);
        };
        check();
      });
    }, { want: width, id: ids[0] });
    if (i >= 2) {
      commits.push(t.tFrame);
      fields.push(t.tField);
    }
  }
  console.log(`web/bench inspector: W commit to the frame showing the new width, ${commits.length} commits`);
  console.log(line(stats(commits), "median", 300));
  console.log(`web/bench inspector: the same commits until the W field shows the width from the reloaded content`);
  const f = stats(fields);
  console.log(`  median ${f.median.toFixed(2)} ms  p95 ${f.p95.toFixed(2)} ms  min ${f.min.toFixed(2)} ms  max ${f.max.toFixed(2)} ms`);
} finally {
  await browser?.close();
  await daemon.stop();
}
