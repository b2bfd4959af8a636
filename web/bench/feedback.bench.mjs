// From a committed edit to its picture, on a screen of 200 layers against the real daemon. Each
// figure is the page's own clock: from the committing input event's time stamp to the animation
// frame that first shows the change. Prints the figures; never fails on speed.
//  1. A fill colour typed into the properties panel (Enter) until the frame shows the new colour.
//  2. A colour variable's value (Enter) until a layer bound to it shows the new colour.
//  3. A rectangle drawn with the rectangle tool until it shows in the frame, and in the properties panel.
//  4. A frame drawn with the frame tool until its own frame document shows it.
//  5. A text edited in place (Escape) until the frame shows the new text; and how long in all
//     neither the editor nor the text was visible in between.
import { launchBrowser, stats, startDaemon } from "./daemon.mjs";

const runs = Number(process.env.BENCH_RUNS ?? 12);
const warm = 2;

const line = (s, target) =>
  `  median ${s.median.toFixed(1)} ms  p95 ${s.p95.toFixed(1)} ms  min ${s.min.toFixed(1)} ms  max ${s.max.toFixed(1)} ms  (n=${s.n}; target: median ≤ ${target} ms)`;

// The screen: 160 rectangles (every tenth bound to $brand), 39 texts, and a free band below.
function screen() {
  const children = [];
  for (let i = 0; i < 160; i++) {
    children.push({
      type: "rectangle", name: `Box ${i}`, x: 20 + (i % 20) * 70, y: 20 + Math.floor(i / 20) * 70, width: 60, height: 60,
      fill: i % 10 === 0 ? "$brand" : "#3366FF", cornerRadius: 6,
    });
  }
  for (let i = 0; i < 39; i++) {
    children.push({
      type: "text", name: `Label ${i}`, x: 20 + (i % 13) * 108, y: 600 + Math.floor(i / 13) * 40, content: `Label ${i}`,
      fontSize: 16, fontFamily: "Inter", fill: "#111111",
    });
  }
  return { type: "frame", name: "Screen", x: 0, y: 0, width: 1440, height: 1000, layout: "none", fill: "#FFFFFF", children };
}

const daemon = await startDaemon();
let browser;
try {
  browser = await launchBrowser();
  const api = daemon.api;
  const doc = await api("/api/documents", { name: "Feedback bench" });
  await api(`/api/documents/${doc.id}/edit`, { ops: [{ op: "variables", variables: { brand: { type: "color", value: "#FF0000" } } }] });
  const made = await api(`/api/documents/${doc.id}/edit`, {
    ops: [
      { op: "insert", parent: "document", node: screen() },
      // Below the band where new frames are drawn, so that the first fit shows that band.
      { op: "insert", parent: "document", node: { type: "frame", name: "Footer", x: 0, y: 1500, width: 1440, height: 200, layout: "none", fill: "#EEEEEE" } },
    ],
  });
  const screenId = made.ids[0];
  const content = JSON.parse((await api(`/api/documents/${doc.id}`)).content);
  const kids = content.children.find((c) => c.id === screenId).children;
  const idOf = (name) => kids.find((k) => k.name === name).id;

  const page = await browser.newPage({ viewport: { width: 1600, height: 1000 } });
  await page.goto(`${daemon.base}/#/project/${doc.id}`);
  await page.waitForFunction(() => document.querySelectorAll('[data-testid="canvas-world"] iframe').length === 2, null, { timeout: 60_000 });
  await page.waitForTimeout(1000);

  // A canvas point in page coordinates.
  const at = async (cx, cy) => {
    const v = (await page.getByTestId("canvas-world").getAttribute("data-viewport")).split(" ").map(Number);
    const r = await page.getByTestId("canvas").boundingBox();
    return { x: r.x + v[0] + cx * v[2], y: r.y + v[1] + cy * v[2] };
  };
  const click = async (cx, cy) => {
    const p = await at(cx, cy);
    await page.mouse.click(p.x, p.y);
  };

  // Arms the page's clock: the next `event` (of `key`, when given) starts it, and the first
  // animation frame where `done` holds stops it. `blank` is asked on every frame in between.
  const arm = (event, key, done, blank = "() => false") => page.evaluate(({ event, key, done, blank }) => {
    const isDone = new Function("return (" + done + ")")();
    const isBlank = new Function("return (" + blank + ")")();
    globalThis.__took = new Promise((resolve) => {
      const start = (e) => {
        if (key && e.key !== key) return;
        window.removeEventListener(event, start, true);
        const t0 = e.timeStamp;
        let blankFor = 0;
        let last = performance.now();
        const tick = (now) => {
          if (isBlank()) blankFor += now - last;
          last = now;
          if (isDone()) resolve({ took: now - t0, blank: blankFor });
          else if (now - t0 > 20_000) resolve({ took: NaN, blank: blankFor });
          else requestAnimationFrame(tick);
        };
        requestAnimationFrame(tick);
      };
      window.addEventListener(event, start, true);
    });
  }, { event, key, done: done.toString(), blank: blank.toString() });
  const took = () => page.evaluate(() => globalThis.__took);

  // Helpers the page's checks use, kept on the window.
  await page.evaluate(() => {
    globalThis.__el = (pid) => {
      for (const f of document.querySelectorAll('[data-testid="canvas-world"] iframe')) {
        const el = f.contentDocument?.querySelector(`[data-pid="${pid}"]`);
        if (el) return el;
      }
      return null;
    };
    globalThis.__bg = (pid) => {
      const el = globalThis.__el(pid);
      return el ? el.ownerDocument.defaultView.getComputedStyle(el).backgroundColor : "";
    };
  });
  const rgb = (hex) => `rgb(${parseInt(hex.slice(1, 3), 16)}, ${parseInt(hex.slice(3, 5), 16)}, ${parseInt(hex.slice(5, 7), 16)})`;
  const hex = (i) => "#" + [(i * 37) % 200, (i * 91) % 200, 40 + ((i * 53) % 200)].map((c) => c.toString(16).padStart(2, "0")).join("").toUpperCase();
  const results = {};
  const keep = (name, i, r) => {
    if (i < warm) return;
    (results[name] ??= []).push(r);
  };

  // 1. Fill colour from the properties panel.
  const boxId = idOf("Box 22");
  await click(20 + 2 * 70 + 30, 20 + 70 + 30);
  await page.waitForFunction(() => document.querySelector(".insp-name")?.textContent === "Box 22");
  const fill = page.locator('[data-testid="inspector"] input[aria-label="Fill color"]');
  for (let i = 0; i < runs; i++) {
    const c = hex(i + 1);
    await fill.fill(c);
    await arm("keydown", "Enter", `() => globalThis.__bg(${JSON.stringify(boxId)}) === ${JSON.stringify(rgb(c))}`);
    await fill.press("Enter");
    keep("fill", i, await took());
    await page.waitForTimeout(300);
  }

  // 2. A variable's value, seen on a layer bound to it.
  const boundId = idOf("Box 10");
  await page.getByRole("tablist", { name: "Workspace panels" }).getByRole("tab", { name: "Variables" }).click();
  const value = page.getByTestId("variables-tab").getByLabel("brand color", { exact: true });
  await value.waitFor();
  for (let i = 0; i < runs; i++) {
    const c = hex(i + 50);
    await value.fill(c);
    await arm("keydown", "Enter", `() => globalThis.__bg(${JSON.stringify(boundId)}) === ${JSON.stringify(rgb(c))}`);
    await value.press("Enter");
    keep("variable", i, await took());
    await page.waitForTimeout(300);
  }

  const tool = (label) => page.getByRole("toolbar", { name: "Canvas tools" }).getByRole("button", { name: label, exact: true }).click();
  const childCount = () => page.evaluate((id) => globalThis.__el(id)?.querySelectorAll("[data-pid]").length ?? 0, screenId);

  // 3. A new rectangle: in the frame, and in the properties panel.
  const inInspector = [];
  for (let i = 0; i < runs; i++) {
    await tool("Rectangle");
    const n = await childCount();
    const name = `Rectangle ${i + 1}`;
    await arm("pointerup", null, `() => (globalThis.__el(${JSON.stringify(screenId)})?.querySelectorAll("[data-pid]").length ?? 0) > ${n}`);
    const inspected = page.evaluate((name) => new Promise((resolve) => {
      const start = (e) => {
        window.removeEventListener("pointerup", start, true);
        const t0 = e.timeStamp;
        const tick = (now) => (document.querySelector(".insp-name")?.textContent === name ? resolve(now - t0) : requestAnimationFrame(tick));
        requestAnimationFrame(tick);
      };
      window.addEventListener("pointerup", start, true);
    }), name);
    await page.waitForTimeout(50);
    await click(20 + (i % 12) * 110, 760 + Math.floor(i / 12) * 110);
    keep("rectangle", i, await took());
    const t = await inspected;
    if (i >= warm) inInspector.push(t);
    await page.waitForTimeout(300);
  }

  // 4. A new top-level frame drawn in the band between the screen and the footer.
  for (let i = 0; i < runs; i++) {
    await tool("Frame");
    await arm("pointerup", null, `() => [...document.querySelectorAll('[data-testid="canvas-world"] iframe')]
      .filter((f) => f.title.startsWith("Frame ") && f.contentDocument?.querySelector("[data-pid]")).length > ${i}`);
    const a = await at(20 + i * 110, 1100);
    const b = await at(20 + i * 110 + 100, 1200);
    await page.mouse.move(a.x, a.y);
    await page.mouse.down();
    await page.mouse.move(b.x, b.y, { steps: 3 });
    await page.mouse.up();
    keep("frame", i, await took());
    await page.waitForTimeout(300);
  }

  // 5. Text edited in place.
  const textId = idOf("Label 14");
  const tx = 20 + 1 * 108 + 10;
  const ty = 640 + 8;
  for (let i = 0; i < runs; i++) {
    await page.keyboard.press("Escape");
    const p = await at(tx, ty);
    await page.mouse.dblclick(p.x, p.y);
    const box = page.getByTestId("text-editor");
    await box.waitFor();
    await page.keyboard.press("Control+a");
    const text = `Edited ${i}`;
    await page.keyboard.type(text);
    await arm("keydown", "Escape", `() => {
      const el = globalThis.__el(${JSON.stringify(textId)});
      return !!el && el.textContent === ${JSON.stringify(text)} && getComputedStyle(el).visibility !== "hidden";
    }`, `() => {
      if (document.querySelector('[data-testid="text-editor"]')) return false;
      const el = globalThis.__el(${JSON.stringify(textId)});
      return !el || getComputedStyle(el).visibility === "hidden";
    }`);
    await page.keyboard.press("Escape");
    keep("text", i, await took());
    await page.waitForTimeout(300);
  }

  const show = (what, list) => {
    console.log(`web/bench feedback: ${what}`);
    console.log(line(stats(list), 150));
  };
  console.log(`web/bench feedback: a ${kids.length + 1}-layer screen; ${runs - warm} edits each`);
  show("fill colour from the inspector to the frame", results.fill.map((r) => r.took));
  show("variable value to a bound layer in the frame", results.variable.map((r) => r.took));
  show("new rectangle to the frame", results.rectangle.map((r) => r.took));
  show("new rectangle to the inspector", inInspector);
  show("new frame to its rendered frame", results.frame.map((r) => r.took));
  show("committed text to the frame", results.text.map((r) => r.took));
  const blank = stats(results.text.map((r) => r.blank));
  console.log("web/bench feedback: committed text, time with neither the editor nor the text visible");
  console.log(`  median ${blank.median.toFixed(1)} ms  max ${blank.max.toFixed(1)} ms  (target: 0 ms)`);
} finally {
  await browser?.close();
  await daemon.stop();
}
