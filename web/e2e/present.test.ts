// The prototype player in Chromium against the real daemon: opening and closing through the route,
// hotspots with their transitions, overlays, back and scroll positions, after-delay visits, hints,
// wheel and drag scrolling, slide decks, smart animate, fullscreen and the view options.
import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { session, type DocInfo } from "./session";

interface Node {
  id?: string;
  name?: string;
  prototype?: unknown;
  children?: Node[];
}

const e2e = session({ context: { viewport: { width: 1200, height: 800 } } });
const { D, create, edit } = e2e;
const contentOf = async (id: string) => JSON.parse((await e2e.daemon.api<{ content: string }>(D(id))).content) as Node;

function byName(root: Node): Record<string, string> {
  const out: Record<string, string> = {};
  const walk = (n: Node) => {
    if (n.name && n.id) out[n.name] = n.id;
    for (const c of n.children ?? []) walk(c);
  };
  walk(root);
  return out;
}

const rect = (name: string, x: number, y: number, width: number, height: number, fill = "#3366FF") =>
  ({ type: "rectangle", name, x, y, width, height, fill });
const screen = (name: string, x: number, width: number, height: number, children: unknown[] = [], fill = "#FFFFFF") =>
  ({ op: "insert", parent: "document", node: { type: "frame", name, x, y: 0, width, height, layout: "none", fill, children } });

// Builds a document from its screens, then links its layers by name.
async function makeDoc(name: string, screens: unknown[], links: (ids: Record<string, string>) => unknown[] = () => []) {
  const doc = await create(name);
  await edit(doc.id, screens);
  const ids = byName(await contentOf(doc.id));
  const ops = links(ids);
  if (ops.length > 0) await edit(doc.id, ops);
  return { doc, ids };
}

// Splash (a timed flow start) leads to Home, a tall phone screen: Go slides to Detail, Sheet opens
// an overlay, Long scrolls sideways. Detail goes back.
async function flowsDoc() {
  return makeDoc(
    "Flows",
    [
      screen("Splash", 0, 390, 844, [rect("Logo", 100, 300, 190, 100)], "#222222"),
      screen("Home", 500, 390, 2000, [
        rect("Go", 20, 600, 160, 60),
        rect("Sheet button", 200, 600, 160, 60, "#33AA66"),
        { type: "frame", name: "Long", x: 0, y: 900, width: 390, height: 200, layout: "none", fill: "#EEEEEE", overflow: "scroll-x",
          children: [rect("Wide", 0, 0, 1200, 200, "#AA3366")] },
      ]),
      screen("Detail", 1000, 390, 844, [rect("Back", 20, 20, 120, 40, "#FF6633")], "#FFEEDD"),
      screen("Sheet", 1500, 390, 300, [rect("Close", 20, 20, 120, 40)], "#DDEEFF"),
    ],
    (ids) => [
      { op: "update", id: ids.Splash, props: { flowStart: "Intro", reactions: [
        { trigger: "after-delay", action: "navigate", destination: ids.Home, delay: 800, transition: "instant" },
      ] } },
      { op: "update", id: ids.Go, props: { reactions: [
        { trigger: "click", action: "navigate", destination: ids.Detail, transition: "slide-left", duration: 400 },
      ] } },
      { op: "update", id: ids["Sheet button"], props: { reactions: [
        { trigger: "click", action: "overlay", destination: ids.Sheet, position: "bottom" },
      ] } },
      { op: "update", id: ids.Back, props: { reactions: [{ trigger: "click", action: "back" }] } },
      { op: "update", id: ids.Close, props: { reactions: [{ trigger: "click", action: "close" }] } },
    ],
  );
}

async function openEditor(doc: DocInfo, count: number, search = ""): Promise<Page> {
  const page = await e2e.context.newPage();
  await page.goto(`${e2e.daemon.url}/#/project/${doc.id}${search}`);
  // Frames too small to read are still pictures: count each shown frame once, live or still.
  const shown = () =>
    page.getByTestId("canvas-world").evaluate((w) =>
      new Set([...w.querySelectorAll("iframe[data-frame-id], img[data-still-id]")].map((e) => e.getAttribute("data-frame-id") ?? e.getAttribute("data-still-id"))).size);
  if (!search) await expect.poll(shown, { timeout: 90_000 }).toBe(count);
  return page;
}

// Records in the page each position the player shows, as it changes: a screen with an after-delay
// can be up for less time than a poll from the test takes on a loaded machine.
function recordScreens() {
  const w = window as unknown as { shownScreens?: { text: string; at: number }[] };
  if (w.shownScreens) return;
  const seen: { text: string; at: number }[] = [];
  w.shownScreens = seen;
  new MutationObserver(() => {
    const text = document.querySelector('[data-testid="present-position"]')?.textContent;
    if (text && seen[seen.length - 1]?.text !== text) seen.push({ text, at: performance.now() });
  }).observe(document, { subtree: true, childList: true, characterData: true });
}
const shownScreens = (page: Page) =>
  page.evaluate(() => (window as unknown as { shownScreens: { text: string; at: number }[] }).shownScreens);

// What the page put in window[key], once it has put something there.
async function pageValue<T>(page: Page, key: string): Promise<T> {
  await expect.poll(() => page.evaluate((k) => (window as unknown as Record<string, unknown>)[k] !== undefined, key)).toBe(true);
  return page.evaluate((k) => (window as unknown as Record<string, T>)[k], key);
}

const presentParam = (page: Page) => new URL(page.url().replace("#", "")).searchParams.get("present");
const position = (page: Page) => page.getByTestId("present-position").textContent();

// The document of the slot playing a role, once it plays.
async function whenReady(page: Page, role = "screen") {
  await expect
    .poll(() => page.evaluate((r) => {
      const f = document.querySelector<HTMLIFrameElement>(`[data-testid="present"] [data-role="${r}"] iframe`);
      return !!f?.contentDocument?.documentElement?.classList.contains("play") && !!f.contentDocument.querySelector("[data-pid]");
    }, role), { timeout: 15_000 })
    .toBe(true);
}

// The page point at the centre of a layer inside the slot playing a role.
function pointOf(page: Page, pid: string, role = "screen") {
  return page.evaluate(({ pid, role }) => {
    const slot = document.querySelector<HTMLElement>(`[data-testid="present"] [data-role="${role}"]`)!;
    const frame = slot.querySelector("iframe")!;
    const r = frame.contentDocument!.querySelector(`[data-pid="${pid}"]`)!.getBoundingClientRect();
    const s = slot.getBoundingClientRect();
    const scale = s.width / frame.offsetWidth;
    return { x: s.left + (r.left + r.width / 2) * scale, y: s.top + (r.top + r.height / 2) * scale };
  }, { pid, role });
}

const scrollOf = (page: Page, role = "screen") =>
  page.evaluate((r) => {
    const doc = document.querySelector<HTMLIFrameElement>(`[data-testid="present"] [data-role="${r}"] iframe`)!.contentDocument!;
    return doc.scrollingElement!.scrollTop;
  }, role);

describe("opening and closing", () => {
  it("adds the present parameter, starts at the selection's frame, else the first flow, and removes it on exit", async () => {
    const { doc, ids } = await flowsDoc();
    const page = await openEditor(doc, 4);
    await page.evaluate(recordScreens);
    // Without a selection the header's Present starts at the first flow.
    await page.getByRole("button", { name: "Present", exact: true }).click();
    await expect.poll(() => presentParam(page)).toBe("");
    await expect.poll(async () => (await shownScreens(page))[0]?.text).toBe("Splash · 1 / 4");
    await page.getByRole("button", { name: "Exit Present" }).click();
    await expect.poll(() => presentParam(page)).toBe(null);
    await expect.poll(() => page.getByTestId("present").count()).toBe(0);

    // A layer of Detail selected: Mod+Alt+P starts at Detail.
    const box = (await page.locator(`iframe[title="Detail"]`).boundingBox())!;
    await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
    await page.keyboard.press("Control+Alt+KeyP");
    await expect.poll(() => presentParam(page)).toBe(ids.Detail);
    await expect.poll(() => position(page)).toBe("Detail · 3 / 4");
    await page.keyboard.press("Escape");
    await expect.poll(() => presentParam(page)).toBe(null);
  });

  it("shows that a page without frames has nothing to present", async () => {
    const { doc } = await makeDoc("Empty", [{ op: "insert", parent: "document", node: { type: "note", name: "Idea", x: 0, y: 0, width: 200, height: 100 } }]);
    const page = await openEditor(doc, 0, "?present=");
    await expect.poll(() => page.getByTestId("present-stage").textContent()).toContain("Nothing to present yet: this file has no frames.");
  });
});

describe("playing", () => {
  it("runs an 800 ms after-delay on every visit of its screen", async () => {
    const { doc } = await flowsDoc();
    const page = await e2e.context.newPage();
    await page.addInitScript(recordScreens);
    await page.goto(`${e2e.daemon.url}/#/project/${doc.id}?present=`);
    const shown = () => shownScreens(page);
    // Each visit of Splash is followed by Home no sooner than the delay.
    const visits = async (n: number) => {
      await expect.poll(async () => (await shown()).filter((s) => s.text === "Home · 2 / 4").length, { timeout: 30_000 }).toBe(n);
      const seen = await shown();
      const gaps = seen.flatMap((s, i) => (s.text === "Home · 2 / 4" && seen[i - 1]?.text === "Splash · 1 / 4" ? [s.at - seen[i - 1].at] : []));
      expect(gaps).toHaveLength(n);
      for (const g of gaps) expect(g).toBeGreaterThan(600);
    };
    await visits(1);
    // Restart visits Splash again: its timer runs again.
    await page.keyboard.press("r");
    await visits(2);
  });

  it("goes back after a slide-left with a slide-right and the scroll position it left", async () => {
    const { doc, ids } = await flowsDoc();
    const page = await openEditor(doc, 0, `?present=${ids.Home}`);
    await whenReady(page);
    await expect(page.getByRole("button", { name: "Back", exact: true }).isDisabled()).resolves.toBe(true);
    const stage = (await page.getByTestId("present-screen").boundingBox())!;
    await page.mouse.move(stage.x + stage.width / 2, stage.y + 50);
    await page.mouse.wheel(0, 300);
    await expect.poll(() => scrollOf(page)).toBe(300);
    const go = await pointOf(page, ids.Go);
    await page.mouse.click(go.x, go.y);
    await expect.poll(() => position(page)).toBe("Detail · 3 / 4");
    await expect(page.getByRole("button", { name: "Back", exact: true }).isDisabled()).resolves.toBe(false);
    await whenReady(page);
    await page.waitForTimeout(500);
    // The entering screen's animation is read in the page on the first frame that has it: on a
    // loaded machine the slide can be over before a read from here arrives. The slide that brought
    // Detail in has ended first.
    await expect
      .poll(() => page.evaluate(() => document.querySelector('[data-testid="present"] [data-role="screen"]')?.getAnimations().length))
      .toBe(0);
    await page.evaluate(() => {
      const w = window as unknown as { entering?: unknown[] };
      const look = () => {
        const slot = document.querySelector('[data-testid="present"] [data-role="screen"]');
        const found = slot?.getAnimations().map((a) => (a.effect as KeyframeEffect).getKeyframes()[0].transform) ?? [];
        if (found.length > 0) w.entering = found;
        else requestAnimationFrame(look);
      };
      requestAnimationFrame(look);
    });
    await page.keyboard.press("Backspace");
    const entering = await pageValue<string[]>(page, "entering");
    expect(entering).toHaveLength(1);
    expect(entering[0]).toMatch(/^translate\(-\d+(\.\d+)?px, 0px\)$/);
    await expect.poll(() => position(page)).toBe("Home · 2 / 4");
    await expect.poll(() => scrollOf(page)).toBe(300);
  });

  it("opens an overlay at the bottom with a dim layer and closes it with Back", async () => {
    const { doc, ids } = await flowsDoc();
    const page = await openEditor(doc, 0, `?present=${ids.Home}`);
    await whenReady(page);
    const p = await pointOf(page, ids["Sheet button"]);
    await page.mouse.click(p.x, p.y);
    await whenReady(page, "overlay");
    const place = await page.evaluate(() => {
      const area = document.querySelector('[data-testid="present-screen"]')!.getBoundingClientRect();
      const o = document.querySelector('[data-testid="present"] [data-role="overlay"]')!.getBoundingClientRect();
      return { bottom: Math.round(area.bottom - o.bottom), centred: Math.round(o.left - area.left - (area.right - o.right)) };
    });
    expect(place).toEqual({ bottom: 0, centred: 0 });
    expect(await page.getByTestId("present-dim").count()).toBe(1);
    await page.getByRole("button", { name: "Back", exact: true }).click();
    await expect.poll(() => page.locator('[data-testid="present"] [data-role="overlay"]').count()).toBe(0);
    await expect.poll(() => page.locator('[data-testid="present"] [data-role="closing"]').count()).toBe(0);
    expect(await page.getByTestId("present-dim").count()).toBe(0);
    await expect(page.getByRole("button", { name: "Back", exact: true }).isDisabled()).resolves.toBe(true);
  });

  it("flashes the hotspots on a click outside them, and shows a hand over them", async () => {
    const { doc, ids } = await flowsDoc();
    const page = await openEditor(doc, 0, `?present=${ids.Home}`);
    await whenReady(page);
    const area = (await page.getByTestId("present-screen").boundingBox())!;
    // The flash is read as it comes in: a loaded machine can take longer than it lasts to look again.
    await page.evaluate(() => {
      new MutationObserver((_, observer) => {
        const spans = document.querySelectorAll('[data-testid="present-hints"] span');
        if (spans.length === 0) return;
        (window as unknown as Record<string, unknown>).hintsSeen = { count: spans.length, animation: getComputedStyle(spans[0]).animationName };
        observer.disconnect();
      }).observe(document, { subtree: true, childList: true });
    });
    await page.mouse.click(area.x + area.width / 2, area.y + 20);
    expect(await pageValue(page, "hintsSeen")).toEqual({ count: 2, animation: "vantle-hotspot" });
    await expect.poll(() => page.getByTestId("present-hints").count(), { timeout: 10_000 }).toBe(0);
    expect(await position(page)).toBe("Home · 2 / 4");
    const go = await pointOf(page, ids.Go);
    await page.mouse.move(go.x, go.y);
    await expect.poll(() => page.getByTestId("present-stage").evaluate((e) => (e as HTMLElement).style.cursor)).toBe("pointer");
  });

  it("scrolls by dragging from 4 px on, and the drag's release clicks nothing", async () => {
    const { doc, ids } = await flowsDoc();
    const page = await openEditor(doc, 0, `?present=${ids.Home}`);
    await whenReady(page);
    const area = (await page.getByTestId("present-screen").boundingBox())!;
    const x = area.x + area.width / 2;
    const y = area.y + area.height - 40;
    await page.mouse.move(x, y);
    await page.mouse.down();
    await page.mouse.move(x, y - 3);
    expect(await scrollOf(page)).toBe(0);
    await page.mouse.move(x, y - 150, { steps: 5 });
    await page.mouse.up();
    const scrolled = await scrollOf(page);
    expect(scrolled).toBeGreaterThan(150);
    // A drag that starts and ends over Go does not follow it.
    const go = await pointOf(page, ids.Go);
    await page.mouse.move(go.x, go.y);
    await page.mouse.down();
    await page.mouse.move(go.x + 10, go.y, { steps: 3 });
    await page.mouse.move(go.x, go.y, { steps: 3 });
    await page.mouse.up();
    await page.waitForTimeout(300);
    expect(await position(page)).toBe("Home · 2 / 4");
    expect(await page.getByTestId("present-hints").count()).toBe(0);
  });

  it("scrolls a sideways scrolling frame under the pointer with the wheel", async () => {
    const { doc, ids } = await flowsDoc();
    const page = await openEditor(doc, 0, `?present=${ids.Home}`);
    await whenReady(page);
    await page.mouse.move(...(Object.values(await pointOf(page, ids.Go)) as [number, number]));
    await page.mouse.wheel(0, 400);
    await expect.poll(() => scrollOf(page)).toBe(400);
    const long = await pointOf(page, ids.Long);
    await page.mouse.move(long.x, long.y);
    await page.mouse.wheel(200, 0);
    await expect
      .poll(() => page.evaluate((pid) => {
        const doc = document.querySelector<HTMLIFrameElement>('[data-testid="present"] [data-role="screen"] iframe')!.contentDocument!;
        return doc.querySelector(`[data-pid="${pid}"]`)!.scrollLeft;
      }, ids.Long))
      .toBe(200);
  });

  it("steps with the arrows, wrapping outside a deck", async () => {
    const { doc, ids } = await flowsDoc();
    // Without Splash's after-delay, which would move on to Home before a loaded machine's next look.
    await edit(doc.id, [{ op: "update", id: ids.Splash, props: { reactions: [] } }]);
    const page = await openEditor(doc, 0, `?present=${ids.Home}`);
    await expect.poll(() => position(page)).toBe("Home · 2 / 4");
    await page.keyboard.press("ArrowLeft");
    await expect.poll(() => position(page)).toBe("Splash · 1 / 4");
    await page.keyboard.press("ArrowLeft");
    await expect.poll(() => position(page)).toBe("Sheet · 4 / 4");
    await page.keyboard.press("ArrowRight");
    await expect.poll(() => position(page)).toBe("Splash · 1 / 4");
  });
});

describe("a slide deck", () => {
  const deckDoc = () =>
    makeDoc("Deck", [
      screen("One", 0, 1920, 1080, [rect("A", 100, 100, 400, 200)]),
      screen("Two", 2000, 1920, 1080, [rect("B", 100, 100, 400, 200)]),
      screen("Three", 4000, 1920, 1080, [rect("C", 100, 100, 400, 200)]),
    ]);

  it("advances on a click anywhere, with PageDown and Space, and stays at the last slide", async () => {
    const { doc } = await deckDoc();
    const page = await openEditor(doc, 0, "?present=");
    await whenReady(page);
    expect(await page.getByTestId("present-device").getAttribute("data-kind")).toBe("slide");
    expect(await page.getByRole("button", { name: "Previous frame" }).isDisabled()).toBe(true);
    const stage = (await page.getByTestId("present-stage").boundingBox())!;
    await page.mouse.click(stage.x + 10, stage.y + 10);
    await expect.poll(() => position(page)).toBe("Two · 2 / 3");
    await page.keyboard.press("PageDown");
    await expect.poll(() => position(page)).toBe("Three · 3 / 3");
    expect(await page.getByRole("button", { name: "Next frame" }).isDisabled()).toBe(true);
    await page.keyboard.press("ArrowRight");
    await page.waitForTimeout(200);
    expect(await position(page)).toBe("Three · 3 / 3");
    await page.keyboard.press("PageUp");
    await page.keyboard.press("PageUp");
    await expect.poll(() => position(page)).toBe("One · 1 / 3");
    await page.keyboard.press(" ");
    await expect.poll(() => position(page)).toBe("Two · 2 / 3");
  });

  it("fills the screen edge to edge in fullscreen; Escape leaves fullscreen first, then Present", async () => {
    const { doc } = await deckDoc();
    const page = await openEditor(doc, 0, "?present=");
    await whenReady(page);
    const before = (await page.getByTestId("present-screen").boundingBox())!;
    expect(before.x).toBeGreaterThanOrEqual(32);
    await page.getByRole("button", { name: "Fullscreen", exact: true }).click();
    await expect.poll(() => page.evaluate(() => document.fullscreenElement?.getAttribute("data-testid") ?? null)).toBe("present");
    await expect.poll(async () => (await page.getByTestId("present-screen").boundingBox())!.x).toBe(0);
    const vp = page.viewportSize()!;
    const after = (await page.getByTestId("present-screen").boundingBox())!;
    expect(after.width).toBeCloseTo(vp.width, 0);
    expect(await page.getByTestId("present").evaluate((e) => getComputedStyle(e).backgroundColor)).toBe("rgb(0, 0, 0)");
    await page.keyboard.press("Escape");
    await expect.poll(() => page.evaluate(() => document.fullscreenElement === null)).toBe(true);
    expect(await page.getByTestId("present").count()).toBe(1);
    expect(presentParam(page)).toBe("");
    await page.keyboard.press("Escape");
    await expect.poll(() => page.getByTestId("present").count()).toBe(0);
    expect(presentParam(page)).toBe(null);
  });
});

describe("smart animate", () => {
  it("moves the layers matched by name path and fades in the new ones", async () => {
    const { doc, ids } = await makeDoc(
      "Smart",
      [
        screen("First", 0, 390, 844, [rect("Card", 20, 100, 300, 100), rect("Next", 20, 700, 200, 60, "#111111")]),
        screen("Second", 500, 390, 844, [rect("Card", 20, 400, 300, 100), rect("Badge", 20, 20, 80, 30, "#FF0000")]),
      ],
      (ids) => [
        { op: "update", id: ids.Next, props: { reactions: [
          { trigger: "click", action: "navigate", destination: ids.Second, transition: "smart", duration: 1500 },
        ] } },
      ],
    );
    const names = byName(await contentOf(doc.id));
    void names;
    const page = await openEditor(doc, 0, `?present=${ids.First}`);
    await whenReady(page);
    const root = await contentOf(doc.id);
    const second = root.children!.find((c) => c.name === "Second")!;
    const card = second.children!.find((c) => c.name === "Card")!.id!;
    const badge = second.children!.find((c) => c.name === "Badge")!.id!;
    // The animations are read in the page on the first frame that has them: on a loaded machine
    // the 1.5 s transition can be over before a read from here arrives.
    type Seen = { card: { composite: string; first: Keyframe }[]; badge: { first: Keyframe }[]; leaving: boolean };
    await page.evaluate(({ card, badge }) => {
      const w = window as unknown as { smartSeen?: Seen };
      const look = () => {
        const doc = document.querySelector<HTMLIFrameElement>('[data-testid="present"] [data-role="screen"] iframe')?.contentDocument;
        const anims = (id: string) =>
          doc?.querySelector(`[data-pid="${id}"]`)?.getAnimations().map((a) => {
            const e = a.effect as KeyframeEffect;
            return { composite: e.composite, first: e.getKeyframes()[0] };
          }) ?? [];
        const c = anims(card);
        if (c.length > 0) {
          w.smartSeen = { card: c, badge: anims(badge), leaving: !!document.querySelector('[data-testid="present"] [data-role="leaving"]') };
        } else {
          requestAnimationFrame(look);
        }
      };
      requestAnimationFrame(look);
    }, { card, badge });
    const next = await pointOf(page, ids.Next);
    await page.mouse.click(next.x, next.y);
    await expect.poll(() => position(page)).toBe("Second · 2 / 2");
    const seen = await pageValue<Seen>(page, "smartSeen");
    expect(seen.card).toHaveLength(1);
    expect(seen.card[0].composite).toBe("add");
    expect(seen.card[0].first.transform).toBe("translate(0px, -300px) scale(1, 1)");
    expect(seen.badge).toHaveLength(1);
    expect(seen.badge[0].first.opacity).toBe("0");
    expect(seen.leaving).toBe(true);
  });
});

describe("view options", () => {
  it("keeps background and hints in vantle:present and writes the device option to the page", async () => {
    const { doc, ids } = await flowsDoc();
    const page = await openEditor(doc, 0, `?present=${ids.Home}`);
    await whenReady(page);
    expect(await page.getByTestId("present-device").getAttribute("data-kind")).toBe("phone");
    await page.getByRole("button", { name: "View options" }).click();
    await page.getByRole("menuitemcheckbox", { name: /Light background/ }).click();
    await expect.poll(() => page.getByTestId("present").evaluate((e) => getComputedStyle(e).backgroundColor)).toBe("rgb(233, 233, 236)");
    await page.getByRole("button", { name: "View options" }).click();
    await page.getByRole("menuitemcheckbox", { name: /Show hotspot hints/ }).click();
    expect(JSON.parse((await page.evaluate(() => localStorage.getItem("vantle:present")))!)).toEqual({ background: "light", hints: true });
    // Hints on: the hotspots flash when a screen is shown.
    await page.keyboard.press("ArrowLeft");
    await page.keyboard.press("ArrowRight");
    await expect.poll(() => page.locator('[data-testid="present-hints"] span').count()).toBe(2);

    await page.getByRole("button", { name: "View options" }).click();
    await page.getByRole("menuitemcheckbox", { name: /No device frame/ }).click();
    await expect.poll(async () => (await contentOf(doc.id)).prototype ?? null).toEqual({ device: "none" });
    await expect.poll(() => page.getByTestId("present-device").getAttribute("data-kind")).toBe("none");
    await page.getByRole("button", { name: "View options" }).click();
    await page.getByRole("menuitemcheckbox", { name: /^Device frame/ }).click();
    await expect.poll(async () => (await contentOf(doc.id)).prototype ?? null).toBe(null);
    await expect.poll(() => page.getByTestId("present-device").getAttribute("data-kind")).toBe("phone");
  });
});
