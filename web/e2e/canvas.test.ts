// The canvas and the project view in Chromium against the real daemon.
import { beforeAll, describe, expect, it } from "vitest";
import { rmSync } from "node:fs";
import type { Page, Request } from "playwright-core";
import { startDaemon } from "./daemon";
import { session, type DocInfo } from "./session";

const e2e = session();
const { D, create, edit } = e2e;

// The daemon names new nodes itself; tests find them by name.
const frame = (x: number, name: string, text: string, parent = "document") => ({
  op: "insert",
  parent,
  node: {
    type: "frame", name, x, y: 0, width: 400, height: 300, layout: "none", fill: "#FFFFFF",
    children: [
      { type: "text", name: name + " title", content: text, fill: "#000000", x: 20, y: 20, width: 200, height: 40 },
      { type: "rectangle", name: name + " rect", x: 20, y: 200, width: 100, height: 60, fill: "#3366FF" },
    ],
  },
});

async function idsByName(id: string): Promise<Record<string, string>> {
  const doc = await e2e.daemon.api<{ content: string }>(D(id));
  const out: Record<string, string> = {};
  const walk = (n: { id?: string; name?: string; children?: unknown[] }) => {
    if (n.id && n.name) out[n.name] = n.id;
    for (const c of n.children ?? []) walk(c as typeof n);
  };
  walk(JSON.parse(doc.content));
  return out;
}

async function openProject(id: string, query = ""): Promise<Page> {
  const page = await e2e.browser.newPage({ viewport: { width: 1200, height: 800 } });
  await page.goto(`${e2e.daemon.url}/#/project/${id}${query}`);
  return page;
}

interface View {
  x: number;
  y: number;
  zoom: number;
}

// The viewport at full precision (the transform's text rounds to six digits).
async function viewOf(page: Page): Promise<View> {
  const t = (await page.getByTestId("canvas-world").getAttribute("data-viewport")) ?? "";
  const [x, y, zoom] = t.split(" ").map(Number);
  if (![x, y, zoom].every(Number.isFinite)) throw new Error("no viewport: " + t);
  return { x, y, zoom };
}

async function canvasRect(page: Page) {
  return (await page.getByTestId("canvas").boundingBox())!;
}

// A canvas point in page coordinates.
async function at(page: Page, cx: number, cy: number) {
  const v = await viewOf(page);
  const r = await canvasRect(page);
  return { x: r.x + v.x + cx * v.zoom, y: r.y + v.y + cy * v.zoom };
}

const frames = (page: Page) => page.getByTestId("canvas-world").locator("iframe");
const outlines = (page: Page) =>
  page.getByTestId("selection-outline").evaluateAll((els) => els.map((e) => e.getAttribute("data-node-id")).sort());

describe("canvas", () => {
  let doc: DocInfo;
  let A = "", B = "", AT = "", AR = "";

  beforeAll(async () => {
    doc = await create("Canvas");
    await edit(doc.id, [frame(0, "Alpha", "Hello"), frame(500, "Beta", "World")]);
    const ids = await idsByName(doc.id);
    [A, B, AT, AR] = [ids["Alpha"], ids["Beta"], ids["Alpha title"], ids["Alpha rect"]];
  });

  it("shows frames at their boxes after the first fit", async () => {
    const page = await openProject(doc.id);
    await expect.poll(() => frames(page).count()).toBe(2);
    const styles = await frames(page).evaluateAll((els) =>
      els.map((e) => {
        const s = (e as HTMLElement).style;
        return [e.getAttribute("title"), s.left, s.top, s.width, s.height, e.getAttribute("sandbox")];
      }),
    );
    expect(styles).toEqual([
      ["Alpha", "0px", "0px", "400px", "300px", "allow-same-origin"],
      ["Beta", "500px", "0px", "400px", "300px", "allow-same-origin"],
    ]);
    const r = await canvasRect(page);
    const zoom = Math.min(1, (r.width - 128) / 900, (r.height - 128) / 300);
    await expect.poll(async () => (await viewOf(page)).zoom).toBeCloseTo(zoom, 5);
    const v = await viewOf(page);
    expect(v.x + 450 * v.zoom).toBeCloseTo(r.width / 2, 3);
    expect(await page.getByTestId("zoom-level").innerText()).toBe(`${Math.round(zoom * 100)}%`);
    await expect.poll(() => frames(page).first().evaluate((f) => (f as HTMLIFrameElement).contentDocument?.body.innerText ?? "")).toContain("Hello");
    expect(await page.getByTestId("frame-label").count()).toBe(2);
    await page.close();
  });

  it("zooms with Control+wheel about the pointer, pans with the wheel and zooms with keys", async () => {
    const page = await openProject(doc.id);
    await expect.poll(() => frames(page).count()).toBe(2);
    await expect.poll(async () => (await viewOf(page)).zoom).toBeLessThan(1);
    const q = await at(page, 200, 150);
    const p = { x: Math.round(q.x), y: Math.round(q.y) };
    const r = await canvasRect(page);
    await page.mouse.move(p.x, p.y);
    const before = await viewOf(page);
    const under = { x: (p.x - r.x - before.x) / before.zoom, y: (p.y - r.y - before.y) / before.zoom };
    await page.keyboard.down("Control");
    await page.mouse.wheel(0, -100);
    await page.keyboard.up("Control");
    await expect.poll(async () => (await viewOf(page)).zoom).toBeCloseTo(before.zoom * Math.E, 3);
    const after = await viewOf(page);
    expect((p.x - r.x - after.x) / after.zoom).toBeCloseTo(under.x, 3);
    expect((p.y - r.y - after.y) / after.zoom).toBeCloseTo(under.y, 3);

    await page.mouse.wheel(30, 40);
    await expect.poll(async () => (await viewOf(page)).x).toBeCloseTo(after.x - 30, 3);
    expect((await viewOf(page)).y).toBeCloseTo(after.y - 40, 3);

    await page.keyboard.press("Control+0");
    await expect.poll(() => page.getByTestId("zoom-level").innerText()).toBe("100%");
    await page.keyboard.press("Control+=");
    await expect.poll(() => page.getByTestId("zoom-level").innerText()).toBe("125%");
    await page.keyboard.press("Control+-");
    await expect.poll(() => page.getByTestId("zoom-level").innerText()).toBe("100%");
    await page.getByRole("button", { name: "Fit" }).click();
    await expect.poll(async () => (await viewOf(page)).zoom).toBeCloseTo(before.zoom, 5);
    await page.close();
  });

  it("selects by click, double-click and marquee, hovers, and clears with Escape", async () => {
    const page = await openProject(doc.id);
    await expect.poll(() => frames(page).count()).toBe(2);
    await expect.poll(async () => (await viewOf(page)).zoom).toBeLessThan(1);

    // A click on a child selects the frame's direct child.
    let p = await at(page, 60, 220);
    await page.mouse.move(p.x, p.y);
    await expect.poll(() => page.getByTestId("hover-outline").getAttribute("data-node-id")).toBe(AR);
    await page.mouse.click(p.x, p.y);
    await expect.poll(() => outlines(page)).toEqual([AR]);
    expect(await page.getByTestId("hover-outline").count()).toBe(0);

    // A click on the frame's own background selects the frame.
    p = await at(page, 300, 100);
    await page.mouse.click(p.x, p.y);
    await expect.poll(() => outlines(page)).toEqual([A]);

    // Double-click goes one level deeper.
    p = await at(page, 40, 30);
    await page.mouse.dblclick(p.x, p.y);
    await expect.poll(() => outlines(page)).toEqual([AT]);

    // A label press selects its frame.
    await page.getByTestId("frame-label").and(page.locator(`[data-node-id="${B}"]`)).click();
    await expect.poll(() => outlines(page)).toEqual([B]);

    // A marquee from empty canvas selects the frames it touches.
    const a = await at(page, -40, 320);
    const b = await at(page, 600, 250);
    await page.mouse.move(a.x, a.y);
    await page.mouse.down();
    await page.mouse.move((a.x + b.x) / 2, (a.y + b.y) / 2, { steps: 3 });
    await page.mouse.move(b.x, b.y, { steps: 3 });
    expect(await page.getByTestId("marquee").count()).toBe(1);
    await page.mouse.up();
    await expect.poll(() => outlines(page)).toEqual([A, B].sort());
    expect(await page.getByTestId("marquee").count()).toBe(0);

    // A marquee inside a frame selects its children; Shift adds to the selection.
    await page.keyboard.press("Escape");
    await expect.poll(() => outlines(page)).toEqual([]);
    const c = await at(page, 10, 10);
    const d = await at(page, 150, 90);
    await page.mouse.move(c.x, c.y);
    await page.mouse.down();
    await page.mouse.move(d.x, d.y, { steps: 4 });
    await page.mouse.up();
    await expect.poll(() => outlines(page)).toEqual([AT]);
    const e = await at(page, 380, 280);
    const f = await at(page, 60, 220);
    await page.keyboard.down("Shift");
    await page.mouse.move(e.x, e.y);
    await page.mouse.down();
    await page.mouse.move(f.x, f.y, { steps: 4 });
    await page.mouse.up();
    await page.keyboard.up("Shift");
    await expect.poll(() => outlines(page)).toEqual([AR, AT].sort());

    await page.keyboard.press("Escape");
    await expect.poll(() => outlines(page)).toEqual([]);

    // The footer follows the pointer.
    p = await at(page, 100, 50);
    await page.mouse.move(p.x, p.y);
    await expect.poll(() => page.getByTestId("pointer-position").innerText()).toBe("X 100  Y 50");
    await page.close();
  });

  it("patches a frame in place on an outside change, fetches no other frame, adds and removes frames", async () => {
    const page = await openProject(doc.id);
    await expect.poll(() => frames(page).count()).toBe(2);
    const alpha = frames(page).first();
    await expect.poll(() => alpha.evaluate((f) => (f as HTMLIFrameElement).contentDocument?.body.innerText ?? "")).toContain("Hello");
    await page.waitForTimeout(300);
    await alpha.evaluate((f) => {
      const doc = (f as HTMLIFrameElement).contentDocument!;
      for (const el of Array.from(doc.querySelectorAll("[data-pid]"))) (el as unknown as { kept: boolean }).kept = true;
    });
    const renders: string[] = [];
    page.on("request", (r: Request) => {
      const u = new URL(r.url());
      if (u.pathname.endsWith("/render")) renders.push(u.searchParams.get("node") ?? "");
    });

    await edit(doc.id, [{ op: "update", id: AT, props: { content: "Changed" } }]);
    await expect.poll(() => alpha.evaluate((f) => (f as HTMLIFrameElement).contentDocument!.body.innerText)).toContain("Changed");
    const replaced = await alpha.evaluate((f) =>
      Array.from((f as HTMLIFrameElement).contentDocument!.querySelectorAll("[data-pid]"))
        .filter((el) => !(el as unknown as { kept?: boolean }).kept)
        .map((el) => el.getAttribute("data-pid")),
    );
    expect(replaced).toEqual([]);
    expect(renders).toEqual([A]);

    // Mod+Z undoes the outside change.
    await page.mouse.move(5, 300);
    await page.keyboard.press("Control+z");
    await expect.poll(() => alpha.evaluate((f) => (f as HTMLIFrameElement).contentDocument!.body.innerText)).toContain("Hello");

    const added = await edit(doc.id, [frame(1000, "Gamma", "New")]);
    await expect.poll(() => frames(page).evaluateAll((els) => els.map((e) => e.getAttribute("title")))).toEqual(["Alpha", "Beta", "Gamma"]);
    await edit(doc.id, [{ op: "delete", id: added.ids[0] }]);
    await expect.poll(() => frames(page).evaluateAll((els) => els.map((e) => e.getAttribute("title")))).toEqual(["Alpha", "Beta"]);
    await page.close();
  });

  it("patches a new render in as its answer is read, unless it moves or resizes the frame", async () => {
    const own = await create("Canvas arrivals");
    await edit(own.id, [frame(0, "Gamma", "First")]);
    const ids = await idsByName(own.id);
    const page = await openProject(own.id);
    const gamma = frames(page).first();
    await expect.poll(() => gamma.evaluate((f) => (f as HTMLIFrameElement).contentDocument?.body?.innerText ?? "")).toContain("First");
    // What the frame shows in the first timer after an answer holding `marker` is read: the canvas
    // itself hears of the answer only in a later one.
    interface Seen { marker: string; text: string; width: string }
    await page.evaluate((node) => {
      const w = window as unknown as { __seen: Seen[]; fetch: typeof fetch };
      w.__seen = [];
      const read = w.fetch;
      w.fetch = async (input, init) => {
        const res = await read(input, init);
        if (!String(input).includes(`/render?node=${node}`)) return res;
        const text = res.text.bind(res);
        res.text = async () => {
          const body = await text();
          const marker = ["Second", "Third"].find((m) => body.includes(m));
          if (marker) {
            setTimeout(() => {
              const f = document.querySelector<HTMLIFrameElement>('[data-testid="canvas-world"] iframe')!;
              w.__seen.push({ marker, text: f.contentDocument!.body.innerText, width: f.style.width });
            }, 0);
          }
          return body;
        };
        return res;
      };
    }, ids["Gamma"]);
    const seen = async (marker: string) =>
      (await page.evaluate(() => (window as unknown as { __seen: Seen[] }).__seen)).find((s) => s.marker === marker);

    await edit(own.id, [{ op: "update", id: ids["Gamma title"], props: { content: "Second" } }]);
    await expect.poll(() => seen("Second")).toBeTruthy();
    expect((await seen("Second"))!.text).toContain("Second");

    // A wider frame: its picture waits for its new box, so that the two change together.
    await edit(own.id, [
      { op: "update", id: ids["Gamma"], props: { width: 500 } },
      { op: "update", id: ids["Gamma title"], props: { content: "Third" } },
    ]);
    await expect.poll(() => seen("Third")).toBeTruthy();
    const wider = (await seen("Third"))!;
    expect([wider.width, wider.text.includes("Third")]).toEqual(wider.width === "500px" ? ["500px", true] : ["400px", false]);
    await expect.poll(() => gamma.evaluate((f) => [(f as HTMLIFrameElement).style.width, (f as HTMLIFrameElement).contentDocument!.body.innerText]))
      .toEqual(["500px", expect.stringContaining("Third")]);
    await page.close();
  });

  it("shows the empty page texts", async () => {
    const empty = await create("Empty");
    const page = await openProject(empty.id);
    await expect.poll(() => page.getByText("Your blank canvas").count()).toBe(1);
    expect(await page.getByText("Describe a screen to the agent, or connect Claude Code through Vantle's MCP.").count()).toBe(1);
    await page.getByRole("tab", { name: "Layers" }).click();
    expect(await page.getByRole("button", { name: "Page 1" }).getAttribute("aria-current")).toBe("page");
    await page.close();
  });
});

describe("pages and opening", () => {
  it("chooses pages, remembers them and reports them to the view route", async () => {
    const doc = await create("Paged");
    const made = await edit(doc.id, [
      { op: "insert", parent: "document", node: { type: "page", name: "One", children: [] } },
      { op: "insert", parent: "document", node: { type: "page", name: "Two", children: [] } },
    ]);
    const [p1, p2] = made.ids;
    await edit(doc.id, [frame(0, "On one", "One", p1)], p1);
    await edit(doc.id, [frame(0, "On two", "Two", p2)], p2);
    const page = await openProject(doc.id);
    await expect.poll(() => frames(page).evaluateAll((els) => els.map((e) => e.getAttribute("title")))).toEqual(["On one"]);
    await page.getByRole("tab", { name: "Layers" }).click();
    expect(await page.getByRole("button", { name: "One" }).getAttribute("aria-current")).toBe("page");
    await page.getByRole("button", { name: "Two" }).click();
    await expect.poll(() => frames(page).evaluateAll((els) => els.map((e) => e.getAttribute("title")))).toEqual(["On two"]);
    expect(await page.getByRole("button", { name: "Two" }).getAttribute("aria-current")).toBe("page");
    expect(page.url()).toContain("page=" + p2);
    expect(await page.evaluate((id) => localStorage.getItem("vantle:page:" + id), doc.id)).toBe(p2);
    await expect.poll(async () => (await e2e.daemon.api<{ page: string }>(D(doc.id) + "/state")).page).toBe(p2);

    // Opened again without a page parameter, the remembered page comes back.
    await page.goto(`${e2e.daemon.url}/#/project/${doc.id}`);
    await page.reload();
    await expect.poll(() => frames(page).evaluateAll((els) => els.map((e) => e.getAttribute("title")))).toEqual(["On two"]);
    await page.close();
  });

  it("keeps the project on screen when a refresh of it fails, and shows the next change once reads work again", async () => {
    const held = await create("Held");
    await edit(held.id, [frame(0, "First", "One")]);
    const ids = await idsByName(held.id);
    const page = await openProject(held.id);
    await expect.poll(() => frames(page).count()).toBe(1);
    // The project's own reads fail from now on (as they do once the daemon has gone), with their tries.
    let failed = 0;
    const reads = (u: URL) => u.pathname === D(held.id) || u.pathname === D(held.id) + "/state";
    await page.route(reads, (route) => {
      failed++;
      return route.fulfill({ status: 500, contentType: "application/json", body: JSON.stringify({ error: "gone" }) });
    });
    // A change from elsewhere makes the page read the project again.
    await edit(held.id, [{ op: "update", id: ids["First title"], props: { content: "Two" } }]);
    // Both reads have failed three times (the first try and two more): the page has given up on them.
    await expect.poll(() => failed, { timeout: 30_000 }).toBeGreaterThanOrEqual(6);
    await page.waitForTimeout(1000);
    expect(await page.getByRole("heading", { name: "Could not load this project" }).count()).toBe(0);
    expect(await page.getByTestId("save-state").count()).toBe(1);
    expect(await frames(page).evaluateAll((els) => els.map((e) => e.getAttribute("title")))).toEqual(["First"]);
    await page.unroute(reads);
    await edit(held.id, [frame(450, "Second", "Three")]);
    await expect.poll(() => frames(page).evaluateAll((els) => els.map((e) => e.getAttribute("title")).sort()))
      .toEqual(["First", "Second"]);
    await page.close();
  });

  it("re-opens a closed project from its tab's path, and shows Project not found without one", async () => {
    const doc = await create("Closed");
    await edit(doc.id, [frame(0, "Kept frame", "Kept")]);
    const page = await openProject(doc.id);
    await expect.poll(() => frames(page).count()).toBe(1);
    await page.goto(`${e2e.daemon.url}/#/`);
    await e2e.daemon.api(D(doc.id), { method: "DELETE" });
    await page.goto(`${e2e.daemon.url}/#/project/${doc.id}`);
    await expect.poll(() => frames(page).evaluateAll((els) => els.map((e) => e.getAttribute("title")))).toEqual(["Kept frame"]);
    await page.close();

    // Its reads are slow, as on a busy machine: the event stream's tries read it again, and the
    // screen must not blink out while they run.
    const stranger = await e2e.browser.newPage({ viewport: { width: 1200, height: 800 } });
    await stranger.route((u) => u.pathname === D("0123456789ab"), async (route) => {
      await new Promise((r) => setTimeout(r, 1500));
      await route.continue();
    });
    await stranger.goto(`${e2e.daemon.url}/#/project/0123456789ab`);
    await expect.poll(() => stranger.getByRole("heading", { name: "Project not found" }).count()).toBe(1);
    for (let i = 0; i < 25; i++) {
      expect(await stranger.getByRole("heading", { name: "Project not found" }).count()).toBe(1);
      await stranger.waitForTimeout(200);
    }
    expect(await stranger.getByText("It is not open in Vantle and was not found among recent files.").count()).toBe(1);
    expect(await stranger.getByRole("link", { name: "Return to workspace" }).count()).toBe(1);
    // A read still held back when the page closes would fail in its handler, after the test.
    await stranger.unrouteAll({ behavior: "ignoreErrors" });
    await stranger.close();
  });
});

describe("connection", () => {
  it("shows Reconnecting… while the daemon is away and recovers when it returns", async () => {
    const own = await startDaemon({ keepHome: true });
    const home = own.home;
    const addr = own.url.replace("http://", "");
    try {
      const doc = await own.api<DocInfo>("/api/documents", { method: "POST", body: { name: "Away" } });
      const page = await e2e.browser.newPage({ viewport: { width: 1200, height: 800 } });
      // The editor stays on screen through a lost daemon only once both of its reads came in; a
      // project that never loaded shows the failure screen instead, with no footer.
      const stateRead = page.waitForResponse((r) => r.url().includes(`/api/documents/${doc.id}/state`) && r.ok(), { timeout: 60_000 });
      await page.goto(`${own.url}/#/project/${doc.id}`);
      await expect.poll(() => page.getByRole("heading", { name: "Away" }).count()).toBe(1);
      await stateRead;
      await expect.poll(() => page.getByText("Reconnecting…").count()).toBe(0);
      await own.stop();
      // The page's tries back off to 10 s apart; on a slow machine the page's answers take seconds more.
      await expect.poll(() => page.getByText("Reconnecting…").count(), { timeout: 60_000 }).toBe(1);
      const back = await startDaemon({ addr, home, keepHome: true });
      try {
        await expect.poll(() => page.getByText("Reconnecting…").count(), { timeout: 60_000 }).toBe(0);
        await back.api(D(doc.id) + "/edit", { method: "POST", body: { ops: [frame(0, "After", "Back")] } });
        await expect.poll(() => frames(page).count(), { timeout: 60_000 }).toBe(1);
      } finally {
        await back.stop();
      }
      await page.close();
    } finally {
      rmSync(home, { recursive: true, force: true });
    }
  });
});
