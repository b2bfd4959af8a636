// Agent activity on real frames in Chromium: hidden additions shown one after another, paths
// drawn with the pen following them, moves, blur-in, and nothing of it under reduced motion.
// Documents change through the execute route without an agent header (actor "external"), or
// with one naming a running session of a fake Claude Code program.
import { describe, expect, it } from "vitest";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { session } from "./session";

const e2e = session({ agents: true });
const { D, create, edit, scenarios } = e2e;

// Runs a script on the document; an agent session's id in X-Vantle-Agent makes it that session's change.
async function execute(id: string, input: string, agent?: string): Promise<void> {
  const headers: Record<string, string> = { "Content-Type": "application/json" };
  if (agent) headers["X-Vantle-Agent"] = agent;
  const res = await fetch(e2e.daemon.url + D(id) + "/execute", { method: "POST", headers, body: JSON.stringify({ input }) });
  expect(res.status).toBe(200);
  const r = (await res.json()) as { error?: string };
  expect(r.error ?? "").toBe("");
}

// A document with one 600 × 400 frame "Board" (and the given children), opened in a page.
async function board(name: string, children: unknown[] = [], reduced = false) {
  const doc = await create(name);
  const made = await edit(doc.id, [
    {
      op: "insert",
      parent: "document",
      node: { type: "frame", name: "Board", x: 0, y: 0, width: 600, height: 400, layout: "none", fill: "#FFFFFF", children },
    },
  ]);
  const page = await e2e.browser.newPage({ viewport: { width: 1200, height: 800 }, reducedMotion: reduced ? "reduce" : "no-preference" });
  await page.goto(`${e2e.daemon.url}/#/project/${doc.id}`);
  await expect
    .poll(() => page.evaluate(() => !!document.querySelector<HTMLIFrameElement>('iframe[title="Board"]')?.contentDocument?.querySelector("[data-pid]")))
    .toBe(true);
  // Let the first render settle before anything changes.
  await page.waitForTimeout(300);
  return { doc, frameId: made.ids[0], page };
}

// Records, inside the page, what happens to the elements of the frame "Board": when each element
// with data-pid arrived (hidden or not, its opacity then), when its hidden mark went away and which
// animations its element and first shape had at those moments; and the flashes, cursors and pen.
async function watch(page: Page): Promise<void> {
  await page.evaluate(() => {
    const frame = document.querySelector<HTMLIFrameElement>('iframe[title="Board"]')!;
    const doc = frame.contentDocument!;
    const t0 = performance.now();
    // Elements there before the change: only their style changes are moves or new images.
    const initial = new Set(Array.from(doc.querySelectorAll("[data-pid]")).map((e) => e.getAttribute("data-pid")!));
    const anims = (el: Element) =>
      [el, el.querySelector("path")].filter(Boolean).flatMap((e) =>
        e!.getAnimations().map((a) => (a.effect as KeyframeEffect).getKeyframes().map((k) => ({ ...k }))),
      );
    interface Seen {
      id: string;
      added: number;
      hidden: boolean;
      opacity: string;
      shownAt?: number;
      animsAtShow?: unknown[];
      styleAnims?: unknown[];
      shapeStyleAtShow?: (string | null)[];
    }
    const w = {
      seen: new Map<string, Seen>(),
      flashes: new Set<string>(),
      cursors: new Set<string>(),
      cursorColors: new Set<string>(),
      flashColors: new Set<string>(),
      pens: [] as { label: string; t: string }[],
      marks: 0,
      // Where the page's main thread stalled, on the clock of `added` and `shownAt`: each a span
      // [from, to] in which a 16 ms heartbeat did not run for more than 50 ms.
      stalls: [] as [number, number][],
      // The time on the clock of `added` and `shownAt`.
      since: () => performance.now() - t0,
    };
    let beat = performance.now() - t0;
    setInterval(() => {
      const now = performance.now() - t0;
      if (now - beat > 66) w.stalls.push([beat, now]);
      beat = now;
    }, 16);
    (window as unknown as { __watch: typeof w }).__watch = w;
    new MutationObserver((records) => {
      const now = performance.now() - t0;
      for (const r of records) {
        if (r.type === "childList") {
          for (const n of Array.from(r.addedNodes)) {
            if (n.nodeType !== 1) continue;
            const el = n as Element;
            for (const e of [el, ...Array.from(el.querySelectorAll("[data-pid]"))]) {
              const id = e.getAttribute("data-pid");
              if (!id || w.seen.has(id)) continue;
              w.seen.set(id, {
                id,
                added: now,
                hidden: e.hasAttribute("data-vantle-hidden"),
                opacity: getComputedStyle(e).opacity,
              });
            }
          }
        } else if (r.attributeName === "data-vantle-hidden") {
          const el = r.target as Element;
          const s = w.seen.get(el.getAttribute("data-pid") ?? "");
          // Shown in the same task that added it: it was added hidden all the same.
          if (s && r.oldValue !== null) s.hidden = true;
          if (s && !el.hasAttribute("data-vantle-hidden") && s.shownAt === undefined) {
            s.shownAt = now;
            s.animsAtShow = anims(el);
            const shape = el.querySelector("path");
            if (shape) s.shapeStyleAtShow = [shape.getAttribute("style"), shape.getAttribute("pathLength")];
          }
        } else if (r.attributeName === "style") {
          const el = r.target as Element;
          const id = el.getAttribute("data-pid") ?? "";
          if (!initial.has(id)) continue;
          if (!w.seen.has(id)) w.seen.set(id, { id, added: -1, hidden: false, opacity: "" });
          const s = w.seen.get(id)!;
          s.styleAnims ??= anims(el);
          // The children of a moved element, at the same moment.
          for (const c of Array.from(el.querySelectorAll("[data-pid]"))) {
            const cid = c.getAttribute("data-pid")!;
            if (initial.has(cid) && !w.seen.has(cid)) w.seen.set(cid, { id: cid, added: -1, hidden: false, opacity: "", styleAnims: anims(c) });
          }
        }
      }
    }).observe(doc.body, { subtree: true, childList: true, attributes: true, attributeFilter: ["data-vantle-hidden", "style"], attributeOldValue: true });
    const sample = () => {
      for (const f of Array.from(document.querySelectorAll<HTMLElement>('[data-testid="reveal-flash"]'))) {
        w.flashes.add(f.getAttribute("data-node-id") ?? "");
        w.flashColors.add(getComputedStyle(f).outlineColor);
      }
      for (const c of Array.from(document.querySelectorAll('[data-testid="agent-cursor"]'))) {
        const label = c.getAttribute("aria-label") ?? "";
        w.cursors.add(label);
        // The arrow and the label chip, both in the actor's colour.
        const arrow = c.querySelector("path")?.getAttribute("fill") ?? "";
        const chip = c.querySelector<HTMLElement>(".agent-chip");
        w.cursorColors.add(`${label}: ${c.getAttribute("data-color")} ${arrow} ${chip ? getComputedStyle(chip).backgroundColor : ""}`);
      }
      const pen = document.querySelector<HTMLElement>('[data-testid="pen-cursor"]');
      if (pen) w.pens.push({ label: pen.getAttribute("aria-label") ?? "", t: pen.style.transform });
      w.marks = Math.max(w.marks, doc.querySelectorAll("[data-vantle-hidden]").length);
      requestAnimationFrame(sample);
    };
    requestAnimationFrame(sample);
  });
}

interface Watched {
  seen: {
    id: string;
    added: number;
    hidden: boolean;
    opacity: string;
    shownAt?: number;
    animsAtShow?: Record<string, unknown>[][];
    styleAnims?: Record<string, unknown>[][];
    shapeStyleAtShow?: (string | null)[];
  }[];
  flashes: string[];
  cursors: string[];
  cursorColors: string[];
  flashColors: string[];
  pens: { label: string; t: string }[];
  marks: number;
  marksNow: number;
  stalls: [number, number][];
}

// Whether the page's main thread stood still at, or just before, `t` (ms): a timer due then ran late
// by as much. A timer that ran with no stall ending in the 50 ms before it ran on time, give or take
// a gap too short for the heartbeat to count.
const stallBefore = (w: Watched, t: number) => w.stalls.some(([a, b]) => a < t && b > t - 50);

const watched = (page: Page): Promise<Watched> =>
  page.evaluate(() => {
    const w = (
      window as unknown as {
        __watch: {
          seen: Map<string, unknown>;
          flashes: Set<string>;
          cursors: Set<string>;
          cursorColors: Set<string>;
          flashColors: Set<string>;
          pens: unknown[];
          marks: number;
          stalls: [number, number][];
        };
      }
    ).__watch;
    const doc = document.querySelector<HTMLIFrameElement>('iframe[title="Board"]')!.contentDocument!;
    return {
      seen: Array.from(w.seen.values()),
      flashes: Array.from(w.flashes),
      cursors: Array.from(w.cursors),
      cursorColors: Array.from(w.cursorColors),
      flashColors: Array.from(w.flashColors),
      pens: w.pens,
      marks: w.marks,
      stalls: w.stalls,
      marksNow: doc.querySelectorAll("[data-vantle-hidden]").length,
    } as Watched;
  });

// The canvas hides what a batch adds only while the batch waits for the added layers' render, for
// at most 1.5 s from the change's arrival; a render that comes later (a loaded machine) shows them
// at once, as it should, and shows nothing of a reveal. A reveal can be checked only on a try whose
// render came within that wait, so a later one is tried again.
const renderWait = 1500;
const tries = 4;

// Watches the page, makes the change and waits for its `count` new elements: null when they came
// within the batch's wait (so they must have come hidden), else how late they came (ms).
async function changeInTime(page: Page, change: () => Promise<void>, count: number): Promise<number | null> {
  await watch(page);
  // Before the change is sent, so no later than its batch arrives.
  const sent = await page.evaluate(() => (window as unknown as { __watch: { since: () => number } }).__watch.since());
  await change();
  const added = async () => (await watched(page)).seen.filter((s) => s.added >= 0);
  await expect.poll(async () => (await added()).length, { timeout: 30_000 }).toBe(count);
  const came = Math.max(...(await added()).map((s) => s.added)) - sent;
  return came > renderWait ? came : null;
}

// Makes tries until one's render came in time (`attempt` answers as `changeInTime` does).
async function untilInTime(attempt: () => Promise<number | null>): Promise<void> {
  const lates: number[] = [];
  for (let i = 0; i < tries; i++) {
    const late = await attempt();
    if (late === null) return;
    lates.push(Math.round(late));
  }
  throw new Error(`on every try the render came later than the ${renderWait} ms a batch waits for it: ${lates.join(", ")} ms`);
}

// A board with the change made on it, from the first try whose render came in time.
async function changedBoard(name: string, change: (docId: string, frameId: string) => Promise<void>, count: number) {
  let b: Awaited<ReturnType<typeof board>> | null = null;
  await untilInTime(async () => {
    await b?.page.close();
    b = await board(name);
    const made = b;
    return changeInTime(made.page, () => change(made.doc.id, made.frameId), count);
  });
  return b!;
}

const rect = (i: number) => `{type: "rectangle", name: "R${i}", x: ${20 + i * 110}, y: 40, width: 90, height: 90, fill: "#E0483E"}`;
const props = (frames: Record<string, unknown>[][] | undefined, key: string) => (frames ?? []).flat().map((k) => k[key]).filter((v) => v !== undefined);

describe("reveals", () => {
  it("hides five inserted rectangles, then shows them one after another about 220 ms apart", async () => {
    // The reveals are planned at fixed times from the batch's start, and a stall of the page's main
    // thread (a loaded machine) makes those due during it late. So the step is measured between the
    // first and the last reveal that no stall touched, at least two steps apart; a try without such a
    // pair says nothing of the step and is made again.
    let page!: Page;
    let w!: Watched;
    let rects!: Watched["seen"];
    let onTime: Watched["seen"] = [];
    const stalled: string[] = [];
    for (let i = 0; i < tries; i++) {
      await page?.close();
      ({ page } = await changedBoard(
        "Five",
        (docId, frameId) => execute(docId, [0, 1, 2, 3, 4].map((i) => `Insert(${JSON.stringify(frameId)}, ${rect(i)});`).join("\n")),
        5,
      ));
      await expect.poll(async () => (await watched(page)).seen.filter((s) => s.shownAt !== undefined).length, { timeout: 30_000 }).toBe(5);
      w = await watched(page);
      rects = w.seen.filter((s) => s.added >= 0).sort((a, b) => a.shownAt! - b.shownAt!);
      const clean = rects.map((s, k) => (stallBefore(w, s.shownAt!) ? -1 : k)).filter((k) => k >= 0);
      if (clean.length >= 2 && clean[clean.length - 1] - clean[0] >= 2) {
        onTime = [rects[clean[0]], rects[clean[clean.length - 1]]];
        break;
      }
      stalled.push(`reveals ${rects.map((_, k) => (clean.includes(k) ? k : "")).join("") || "none"} on time`);
      if (stalled.length === tries) throw new Error(`on every try the page stood still while it showed them: ${stalled.join("; ")}`);
    }
    const steps = rects.indexOf(onTime[1]) - rects.indexOf(onTime[0]);
    const meanGap = (onTime[1].shownAt! - onTime[0].shownAt!) / steps;
    expect(rects.map((s) => [s.hidden, s.opacity])).toEqual(Array(5).fill([true, "0"]));
    expect(meanGap).toBeGreaterThan(150);
    expect(meanGap).toBeLessThan(320);
    // Each rises and fades in, and ends at its own opacity.
    for (const s of rects) {
      expect(props(s.animsAtShow, "transform")).toContain("translateY(50px)");
      expect(props(s.animsAtShow, "opacity").map(String)).toContain("0");
    }
    const settled = () =>
      page.evaluate((ids) => {
        const d = document.querySelector<HTMLIFrameElement>('iframe[title="Board"]')!.contentDocument!;
        return ids.map((id) => {
          const el = d.querySelector(`[data-pid="${id}"]`)!;
          return [getComputedStyle(el).opacity, el.getAnimations().length];
        });
      }, rects.map((s) => s.id));
    await expect.poll(settled, { timeout: 30_000 }).toEqual(Array(5).fill(["1", 0]));
    expect(w.flashes.length).toBeGreaterThan(0);
    // An outside change is "Agent" in its own colour.
    expect(w.cursors).toEqual(["Agent is editing"]);
    expect(w.cursorColors).toEqual(["Agent is editing: #9B87FF #9B87FF rgb(155, 135, 255)"]);
    expect(w.flashColors).toEqual(["rgba(155, 135, 255, 0.6)"]);
    // No mark is left once the document is no longer busy (+3 s).
    await expect.poll(async () => (await watched(page)).marksNow, { timeout: 30_000 }).toBe(0);
    await page.close();
  });

  it("draws an inserted path with a dash animation while the pen follows it", async () => {
    const { page } = await changedBoard(
      "Drawn",
      (docId, frameId) =>
        execute(
          docId,
          `Insert(${JSON.stringify(frameId)}, {type: "path", name: "Line", x: 40, y: 40, width: 400, height: 250, geometry: "M0 0 L400 0 L400 250 L0 250 Z", fill: "#3A7BD5"});`,
        ),
      1,
    );
    await expect.poll(async () => (await watched(page)).seen.filter((s) => s.shownAt !== undefined).length, { timeout: 30_000 }).toBe(1);
    const [path] = (await watched(page)).seen.filter((s) => s.shownAt !== undefined);
    expect(path.hidden).toBe(true);
    const offsets = props(path.animsAtShow, "strokeDashoffset").map(String);
    expect(offsets).toEqual(expect.arrayContaining(["1", "0"]));
    await page.waitForTimeout(1200);
    // Gone once the batch ends, which a loaded machine can take past the wait above to reach.
    await expect.poll(() => page.getByTestId("pen-cursor").count(), { timeout: 30_000 }).toBe(0);
    const w = await watched(page);
    expect(new Set(w.pens.map((p) => p.label))).toEqual(new Set(["Agent is drawing"]));
    expect(new Set(w.pens.map((p) => p.t)).size).toBeGreaterThan(3); // it moves along the line
    // While traced, the unstroked shape borrowed a thin stroke in its fill colour on a unit path
    // length; 50 ms after the end it has its own style and length back.
    expect(path.shapeStyleAtShow?.[0]).toMatch(/stroke: rgb\(58, 123, 213\)/);
    expect(path.shapeStyleAtShow?.[1]).toBe("1");
    const after = () => page.evaluate((id) => {
      const shape = document.querySelector<HTMLIFrameElement>('iframe[title="Board"]')!.contentDocument!.querySelector(`[data-pid="${id}"] path`)!;
      return [shape.getAttribute("style"), shape.getAttribute("pathLength"), shape.getAnimations().length];
    }, path.id);
    // (Drawing starts in the task that adds the element, so its own style is known from the
    // renderer's markup: none.)
    await expect.poll(after, { timeout: 30_000 }).toEqual([null, null, 0]);
    await page.close();
  });
});

describe("moves and images", () => {
  it("glides an element moved by another run from its old place, its moved child travelling with it", async () => {
    // A child that also moved inside it glides only by its own share.
    const { doc, page } = await board("Moved", [
      {
        type: "frame",
        name: "Card",
        x: 20,
        y: 20,
        width: 200,
        height: 120,
        layout: "none",
        fill: "#DDDDDD",
        children: [
          { type: "rectangle", name: "Dot", x: 10, y: 10, width: 30, height: 30, fill: "#222222" },
          { type: "rectangle", name: "Tag", x: 60, y: 10, width: 30, height: 30, fill: "#2255AA" },
        ],
      },
    ]);
    const ids = await page.evaluate(() => {
      const d = document.querySelector<HTMLIFrameElement>('iframe[title="Board"]')!.contentDocument!;
      return Array.from(d.querySelectorAll("[data-pid]")).map((e) => e.getAttribute("data-pid")!);
    });
    const [, card, dot, tag] = ids;
    await watch(page);
    await execute(doc.id, `Update(${JSON.stringify(card)}, {x: 220, y: 60}); Update(${JSON.stringify(tag)}, {x: 110});`);
    await expect.poll(async () => (await watched(page)).seen.find((s) => s.id === card)?.styleAnims !== undefined, { timeout: 30_000 }).toBe(true);
    const w = await watched(page);
    const moved = w.seen.find((s) => s.id === card)!;
    expect(props(moved.styleAnims, "transform")).toContain("translate(-200px, -40px)");
    expect(props(w.seen.find((s) => s.id === dot)?.styleAnims, "transform")).toEqual([]);
    expect(props(w.seen.find((s) => s.id === tag)?.styleAnims, "transform")).toContain("translate(-50px, 0px)");
    await page.close();
  });

  it("blurs in a fill that gains an image", async () => {
    const { doc, page } = await board("Imaged", [{ type: "rectangle", name: "Photo", x: 20, y: 20, width: 120, height: 90, fill: "#888888" }]);
    const photo = await page.evaluate(() => {
      const d = document.querySelector<HTMLIFrameElement>('iframe[title="Board"]')!.contentDocument!;
      return d.querySelectorAll("[data-pid]")[1].getAttribute("data-pid")!;
    });
    await watch(page);
    const png = "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==";
    await execute(doc.id, `Update(${JSON.stringify(photo)}, {fill: {type: "image", url: ${JSON.stringify(png)}}});`);
    await expect.poll(async () => (await watched(page)).seen.find((s) => s.id === photo)?.styleAnims !== undefined, { timeout: 30_000 }).toBe(true);
    const filters = props((await watched(page)).seen.find((s) => s.id === photo)!.styleAnims, "filter").map(String);
    expect(filters[0]).toMatch(/^blur\(18px\) saturate\(0\.5\)$/);
    await page.close();
  });
});

describe("reduced motion", () => {
  it("hides and animates nothing", async () => {
    const { doc, frameId, page } = await board("Still", [], true);
    await watch(page);
    await execute(
      doc.id,
      [0, 1, 2].map((i) => `Insert(${JSON.stringify(frameId)}, ${rect(i)});`).join("\n") +
        `\nInsert(${JSON.stringify(frameId)}, {type: "path", name: "Line", x: 40, y: 200, width: 300, height: 100, geometry: "M0 0 L300 100", stroke: "#000000", strokeWidth: 2});`,
    );
    await expect.poll(async () => (await watched(page)).seen.filter((s) => s.added >= 0).length, { timeout: 30_000 }).toBe(4);
    await page.waitForTimeout(1500);
    const w = await watched(page);
    expect(w.marks).toBe(0);
    expect(w.seen.filter((s) => s.added >= 0).map((s) => [s.hidden, s.opacity])).toEqual(Array(4).fill([false, "1"]));
    expect(w.pens).toEqual([]);
    const running = await page.evaluate(() =>
      Array.from(document.querySelector<HTMLIFrameElement>('iframe[title="Board"]')!.contentDocument!.querySelectorAll("*")).reduce(
        (n, e) => n + e.getAnimations().length,
        0,
      ),
    );
    expect(running).toBe(0);
    await page.close();
  });
});

describe("agents", () => {
  it("shows a running fake agent's change as 'Claude Code is editing' in #E58A5F", async () => {
    const { doc, frameId, page } = await board("Agent at work");
    // The session runs until the test lets it go.
    writeFileSync(join(scenarios, "hold.json"), JSON.stringify([{ text: "Working" }, { waitFor: "hold.release" }]));
    const session = await e2e.daemon.api<{ id: string }>(D(doc.id) + "/agent/sessions", {
      method: "POST",
      body: { backend: "claude", prompt: "scenario:hold Keep working" },
    });
    try {
      // The page has read the session as running: editing is paused for it.
      await expect
        .poll(() => page.getByRole("status").filter({ hasText: "Claude Code is designing" }).count(), { timeout: 30_000 })
        .toBe(1);
      // Each try adds three more rectangles over the last ones, watched afresh.
      await untilInTime(() =>
        changeInTime(page, () => execute(doc.id, [0, 1, 2].map((i) => `Insert(${JSON.stringify(frameId)}, ${rect(i)});`).join("\n"), session.id), 3),
      );
      await expect.poll(async () => (await watched(page)).seen.filter((s) => s.shownAt !== undefined).length, { timeout: 60_000 }).toBe(3);
      const w = await watched(page);
      expect(w.seen.filter((s) => s.added >= 0).map((s) => s.hidden)).toEqual([true, true, true]);
      expect(w.cursors).toEqual(["Claude Code is editing"]);
      expect(w.cursorColors).toEqual(["Claude Code is editing: #E58A5F #E58A5F rgb(229, 138, 95)"]);
      // The flashes of added layers carry the same colour, thin (alpha 0x99).
      expect(w.flashColors).toEqual(["rgba(229, 138, 95, 0.6)"]);
      // The chip's text is dark on this light colour.
      const chipText = await page.getByTestId("agent-cursor").locator(".agent-chip").evaluate((e) => getComputedStyle(e).color);
      expect(chipText).toBe("rgb(19, 19, 22)");
      // While the agent runs its cursor outlives the 5 s of an idle one.
      await page.waitForTimeout(6500);
      expect(await page.getByRole("img", { name: "Claude Code is editing" }).count()).toBe(1);
    } finally {
      writeFileSync(join(scenarios, "hold.release"), "");
      await page.close();
    }
  });
});
