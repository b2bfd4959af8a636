// The editor shell in Chromium against the real daemon: menus, export, shortcuts, renaming and
// imports by drop and paste.
import { describe, expect, it } from "vitest";
import { readFileSync } from "node:fs";
import { deflateSync } from "node:zlib";
import type { Page, Request } from "playwright-core";
import { session, type DocInfo } from "./session";

interface Node {
  id: string;
  type: string;
  name?: string;
  x?: number;
  y?: number;
  width?: number;
  height?: number;
  fill?: unknown;
  children?: Node[];
}

const e2e = session({
  context: { viewport: { width: 1200, height: 800 }, permissions: ["clipboard-read", "clipboard-write"], acceptDownloads: true },
});
const { D, create, edit } = e2e;
const content = async (id: string) => (await e2e.daemon.api<{ content: string }>(D(id))).content;
const rootOf = async (id: string) => JSON.parse(await content(id)) as Node;

const frame = (x: number, name: string) => ({
  op: "insert",
  parent: "document",
  node: { type: "frame", name, x, y: 0, width: 300, height: 200, layout: "none", fill: "#FFFFFF" },
});

async function open(id: string): Promise<Page> {
  const page = await e2e.context.newPage();
  await page.goto(`${e2e.daemon.url}/#/project/${id}`);
  await expect.poll(() => page.getByTestId("canvas").count()).toBe(1);
  return page;
}

const frames = (page: Page) => page.getByTestId("canvas-world").locator("iframe");
const toast = (page: Page, text: string) => page.locator("[data-sonner-toast]").filter({ hasText: text });
const outlines = (page: Page) =>
  page.getByTestId("selection-outline").evaluateAll((els) => els.map((e) => e.getAttribute("data-node-id")).sort());

async function viewOf(page: Page) {
  const [x, y, zoom] = ((await page.getByTestId("canvas-world").getAttribute("data-viewport")) ?? "").split(" ").map(Number);
  return { x, y, zoom };
}

// A page point over a canvas point.
async function at(page: Page, cx: number, cy: number) {
  const v = await viewOf(page);
  const r = (await page.getByTestId("canvas").boundingBox())!;
  return { x: r.x + v.x + cx * v.zoom, y: r.y + v.y + cy * v.zoom };
}

// A PNG of one colour, encoded here so the tests need no image files.
const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(b: Buffer): number {
  let c = 0xffffffff;
  for (const x of b) c = crcTable[(c ^ x) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
function chunk(type: string, data: Buffer): Buffer {
  const len = Buffer.alloc(4);
  len.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, "ascii"), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([len, body, crc]);
}
function png(width: number, height: number): Buffer {
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr.set([8, 2, 0, 0, 0], 8);
  const row = Buffer.concat([Buffer.from([0]), Buffer.alloc(width * 3, 0x80)]);
  const raw = Buffer.concat(Array.from({ length: height }, () => row));
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", ihdr),
    chunk("IDAT", deflateSync(raw)),
    chunk("IEND", Buffer.alloc(0)),
  ]);
}

interface DropFile {
  name: string;
  type: string;
  base64?: string; // the content; without it, `size` zero bytes
  size?: number;
}

// Drops files made in the page onto the canvas area at a page point (the canvas centre without one).
async function drop(page: Page, files: DropFile[], point?: { x: number; y: number }) {
  const r = (await page.getByTestId("canvas").boundingBox())!;
  const p = point ?? { x: r.x + r.width / 2, y: r.y + r.height / 2 };
  await page.evaluate(({ files, p }) => {
    const dt = new DataTransfer();
    for (const f of files) {
      const bytes = f.base64 ? Uint8Array.from(atob(f.base64), (c) => c.charCodeAt(0)) : new Uint8Array(f.size ?? 0);
      dt.items.add(new File([bytes], f.name, { type: f.type }));
    }
    const target = document.querySelector('[data-testid="canvas"]')!;
    const init = { bubbles: true, cancelable: true, clientX: p.x, clientY: p.y, dataTransfer: dt };
    target.dispatchEvent(new DragEvent("dragenter", init));
    target.dispatchEvent(new DragEvent("dragover", init));
    target.dispatchEvent(new DragEvent("drop", init));
  }, { files, p });
}

function watch(page: Page, suffix: string): Request[] {
  const seen: Request[] = [];
  page.on("request", (r) => {
    if (r.method() === "POST" && new URL(r.url()).pathname.endsWith(suffix)) seen.push(r);
  });
  return seen;
}

const menuItems = (page: Page) =>
  page.getByRole("menuitem").evaluateAll((els) =>
    els.map((e) => [e.querySelector(".menu-label")?.firstChild?.textContent ?? e.textContent, e.hasAttribute("data-disabled")]),
  );

describe("header and menus", () => {
  it("lists the main menu's entries in order", async () => {
    const doc = await create("Menus");
    const page = await open(doc.id);
    await page.getByRole("button", { name: "Main menu" }).click();
    await expect.poll(() => menuItems(page)).toEqual([
      ["Back to Home", false],
      ["Save", false],
      ["Import from Figma…", false],
      ["Export project…", false],
      ["Undo", false],
      ["Redo", false],
      ["Present", false],
    ]);
    expect(await page.getByRole("menu").getByRole("separator").count()).toBe(3);
    await page.getByRole("menuitem", { name: "Back to Home" }).click();
    await expect.poll(() => page.url()).toMatch(/#\/$/);
    await page.close();
  });

  it("exports the project file as <name>.vnt equal to the document, from the menu and with Mod+Shift+E", async () => {
    const doc = await create("Export me");
    await edit(doc.id, [frame(0, "Card")]);
    const page = await open(doc.id);
    await expect.poll(() => frames(page).count()).toBe(1);
    await page.getByRole("button", { name: "Main menu" }).click();
    const [download] = await Promise.all([
      page.waitForEvent("download"),
      page.getByRole("menuitem", { name: "Export project…" }).click(),
    ]);
    expect(download.suggestedFilename()).toBe("Export me.vnt");
    expect(readFileSync((await download.path())!, "utf8")).toBe(await content(doc.id));
    await expect.poll(() => toast(page, "Project exported").count()).toBe(1);

    await page.getByTestId("canvas").click({ position: { x: 5, y: 5 } });
    const [again] = await Promise.all([page.waitForEvent("download"), page.keyboard.press("Control+Shift+E")]);
    expect(again.suggestedFilename()).toBe("Export me.vnt");
    await page.close();
  });

  it("shows the shortcuts on ? without the desktop-only entries, with the browser note", async () => {
    const doc = await create("Keys");
    const page = await open(doc.id);
    await page.getByTestId("canvas").click({ position: { x: 5, y: 5 } });
    await page.keyboard.press("Shift+Slash");
    const dialog = page.getByRole("dialog", { name: "Keyboard shortcuts" });
    await expect.poll(() => dialog.count()).toBe(1);
    const groups = await dialog.locator("section h3").allInnerTexts();
    expect(groups).toEqual(["Projects", "Canvas", "Editing", "Panels", "Agent"]);
    const projects = await dialog.getByRole("region", { name: "Projects" }).locator("dt").allInnerTexts();
    expect(projects).toEqual(["Search projects (Home)", "Save", "Export project", "Undo", "Redo"]);
    expect(await dialog.getByText("Export project", { exact: true }).locator("xpath=../dd").innerText()).toBe("Shift Ctrl E");
    expect(await dialog.getByText("New project, Open and Close tab shortcuts work in the Vantle desktop app; the browser keeps those keys.").count()).toBe(1);
    await page.keyboard.press("Escape");
    await expect.poll(() => dialog.count()).toBe(0);
    await page.close();
  });

  it("renames by double-click, and the tab and the Home list follow", async () => {
    const doc = await create("Old title");
    const page = await open(doc.id);
    const title = page.getByRole("heading", { name: "Old title" });
    await expect.poll(() => title.count()).toBe(1);
    expect(await title.getAttribute("title")).toBe("Double-click to rename");
    expect(await page.getByTestId("storage-icon").getAttribute("title")).toBe(doc.path);
    await title.dblclick();
    const field = page.getByRole("textbox", { name: "Project name" });
    expect(await field.getAttribute("maxlength")).toBe("80");
    await field.fill("Escaped");
    await field.press("Escape");
    await expect.poll(() => page.getByRole("heading", { name: "Old title" }).count()).toBe(1);

    await page.getByRole("heading", { name: "Old title" }).dblclick();
    await page.getByRole("textbox", { name: "Project name" }).fill("New title");
    await page.getByRole("textbox", { name: "Project name" }).press("Enter");
    await expect.poll(() => page.getByRole("heading", { name: "New title" }).count()).toBe(1);
    await expect.poll(() => page.getByRole("tab", { name: "New title" }).count()).toBe(1);
    expect((await e2e.daemon.api<{ info: DocInfo }>(D(doc.id))).info.name).toBe("New title");
    await page.getByRole("link", { name: "Personal workspace" }).click();
    await expect.poll(() => page.locator("[data-project-id]").evaluateAll((els) => els.map((e) => e.getAttribute("aria-label")))).toContain("New title");
    await page.close();
  });

  it("collapses the left sidebar to a bar and expands it, also with Mod+Alt+1", async () => {
    const doc = await create("Sidebar");
    const page = await open(doc.id);
    await page.getByRole("button", { name: "Hide left sidebar" }).click();
    await expect.poll(() => page.getByRole("button", { name: "Expand sidebar" }).count()).toBe(1);
    expect(await page.getByRole("button", { name: "New conversation" }).count()).toBe(1);
    await page.getByRole("button", { name: "Expand sidebar" }).click();
    await expect.poll(() => page.getByRole("tab", { name: "Agents" }).count()).toBe(1);
    await page.getByTestId("canvas").click({ position: { x: 5, y: 5 } });
    await page.keyboard.press("Control+Alt+1");
    await expect.poll(() => page.getByRole("button", { name: "Expand sidebar" }).count()).toBe(1);

    // "Search layers" opens the sidebar on its Layers tab; "New project" asks for a name at Home.
    await page.getByRole("button", { name: "Search layers" }).click();
    await expect.poll(() => page.getByRole("tab", { name: "Layers" }).getAttribute("aria-selected")).toBe("true");
    expect(await page.getByRole("button", { name: "Page 1" }).count()).toBe(1);
    await page.getByRole("banner").getByRole("button", { name: "New project" }).click();
    await expect.poll(() => page.url()).toMatch(/#\/$/);
    await expect.poll(() => page.getByRole("dialog").count()).toBe(1);
    await page.close();
  });

  it("sets the tool from the toolbar and draws the rulers", async () => {
    const doc = await create("Tools");
    const page = await open(doc.id);
    const tools = page.getByRole("toolbar", { name: "Canvas tools" });
    expect(await tools.getByRole("button").evaluateAll((els) => els.map((e) => e.getAttribute("aria-label")))).toEqual([
      "Select tool", "Frame", "Rectangle", "Ellipse", "Line", "Pen", "Text", "Hand tool", "Comment tool", "Open AI panel",
    ]);
    await tools.getByRole("button", { name: "Rectangle" }).click();
    expect(await tools.getByRole("button", { name: "Rectangle" }).getAttribute("aria-pressed")).toBe("true");
    await page.keyboard.press("v");
    await expect.poll(() => tools.getByRole("button", { name: "Select tool" }).getAttribute("aria-pressed")).toBe("true");
    const canvas = (await page.getByTestId("canvas").boundingBox())!;
    const top = (await page.getByTestId("ruler-x").boundingBox())!;
    const left = (await page.getByTestId("ruler-y").boundingBox())!;
    expect([top.height, left.width]).toEqual([20, 20]);
    expect([top.x, top.y + 20, left.x + 20, left.y]).toEqual([canvas.x, canvas.y, canvas.x, canvas.y]);
    await page.close();
  });
});

describe("canvas context menu", () => {
  it("zooms, moves to a page, copies the layer id and the HTML", async () => {
    const doc = await create("Context");
    const made = await edit(doc.id, [
      { op: "insert", parent: "document", node: { type: "page", name: "One", children: [] } },
      { op: "insert", parent: "document", node: { type: "page", name: "Two", children: [] } },
    ]);
    const [p1, p2] = made.ids;
    const inserted = await edit(doc.id, [frame(0, "Mover"), frame(400, "Stayer")].map((o) => ({ ...o, parent: p1 })), p1);
    const [mover, stayer] = inserted.ids;
    const page = await open(doc.id);
    await expect.poll(() => frames(page).count()).toBe(2);
    await expect.poll(async () => (await viewOf(page)).zoom).toBeLessThan(1.01);

    // Nothing selected: zoom to selection is disabled.
    let p = await at(page, 350, 250);
    await page.mouse.click(p.x, p.y, { button: "right" });
    await expect.poll(() => page.getByTestId("canvas-menu").count()).toBe(1);
    const disabled = Object.fromEntries(await menuItems(page));
    expect(disabled["Zoom to selection"]).toBe(true);
    expect(disabled["Zoom to fit"]).toBe(false);
    expect(disabled["Copy layer ID"]).toBe(true);
    await page.keyboard.press("Escape");

    // Select the stayer, copy its id and its HTML.
    p = await at(page, 500, 100);
    await page.mouse.click(p.x, p.y);
    await expect.poll(() => outlines(page)).toEqual([stayer]);
    await page.mouse.click(p.x, p.y, { button: "right" });
    expect(Object.fromEntries(await menuItems(page))["Zoom to selection"]).toBe(false);
    await page.getByRole("menuitem", { name: "Copy layer ID" }).click();
    await expect.poll(() => toast(page, "Layer ID copied").count()).toBe(1);
    expect(await page.evaluate(() => navigator.clipboard.readText())).toBe(stayer);

    await page.mouse.click(p.x, p.y, { button: "right" });
    await page.getByRole("menuitem", { name: "Copy as" }).click();
    await page.getByRole("menuitem", { name: "HTML + CSS" }).click();
    await expect.poll(() => toast(page, "Copied HTML + CSS").count()).toBe(1);
    const html = await page.evaluate(() => navigator.clipboard.readText());
    const expected = await e2e.daemon.api<{ html: string }>(D(doc.id) + "/export", { method: "POST", body: { nodes: [stayer], format: "html-css" } });
    expect(html).toBe(expected.html);

    // Mod+Alt+C copies with utility classes.
    await page.evaluate(() => navigator.clipboard.writeText(""));
    await page.keyboard.press("Control+Alt+c");
    await expect.poll(() => toast(page, "Copied HTML + Tailwind").count()).toBe(1);
    const tw = await e2e.daemon.api<{ html: string }>(D(doc.id) + "/export", { method: "POST", body: { nodes: [stayer], format: "html-tailwind" } });
    expect(await page.evaluate(() => navigator.clipboard.readText())).toBe(tw.html);

    // Move the mover to page Two.
    p = await at(page, 100, 100);
    await page.mouse.click(p.x, p.y);
    await expect.poll(() => outlines(page)).toEqual([mover]);
    await page.mouse.click(p.x, p.y, { button: "right" });
    await page.getByRole("menuitem", { name: "Move to page" }).click();
    await page.getByRole("menuitem", { name: "Two" }).click();
    await expect.poll(() => toast(page, "Moved to Two").count()).toBe(1);
    await expect.poll(() => frames(page).evaluateAll((els) => els.map((e) => e.getAttribute("title")))).toEqual(["Stayer"]);
    const root = await rootOf(doc.id);
    expect(root.children!.find((c) => c.id === p2)!.children!.map((c) => c.id)).toEqual([mover]);
    await toast(page, "Moved to Two").getByRole("button", { name: "Open" }).click();
    await expect.poll(() => frames(page).evaluateAll((els) => els.map((e) => e.getAttribute("title")))).toEqual(["Mover"]);
    await page.close();
  });
});

describe("imports", () => {
  const findAll = (n: Node, out: Node[] = []): Node[] => {
    out.push(n);
    for (const c of n.children ?? []) findAll(c, out);
    return out;
  };
  const rectangles = async (id: string) => findAll(await rootOf(id)).filter((n) => n.type === "rectangle");

  it("drops a PNG as an image-filled rectangle named after the file, selected, at most half the view", async () => {
    const doc = await create("Drop one");
    const page = await open(doc.id);
    const uploads = watch(page, "/assets");
    await drop(page, [{ name: "photo.png", type: "image/png", base64: png(3000, 1000).toString("base64") }]);
    await expect.poll(() => rectangles(doc.id).then((r) => r.length), { timeout: 15_000 }).toBe(1);
    const [r] = await rectangles(doc.id);
    expect(r.name).toBe("photo");
    expect(r.fill).toMatchObject({ type: "image", mode: "cover" });
    expect(String((r.fill as { url: string }).url)).not.toBe("");
    const v = await viewOf(page);
    const c = (await page.getByTestId("canvas").boundingBox())!;
    expect(r.width!).toBeLessThanOrEqual(Math.ceil(c.width / v.zoom / 2));
    expect(r.height!).toBeLessThanOrEqual(Math.ceil(c.height / v.zoom / 2));
    expect(r.width! / r.height!).toBeCloseTo(3, 1);
    await expect.poll(() => outlines(page)).toEqual([r.id]);
    expect(uploads).toHaveLength(1);
    expect(uploads[0].postDataJSON()).toMatchObject({ name: "photo.png" });
    await page.close();
  });

  it("stands two images in one row 20 apart, names image.png Image, and drops into a frame", async () => {
    const doc = await create("Drop two");
    const made = await edit(doc.id, [{ ...frame(0, "Holder"), node: { ...frame(0, "Holder").node, width: 2000, height: 2000 } }]);
    const page = await open(doc.id);
    await expect.poll(() => frames(page).count()).toBe(1);
    const p = await at(page, 1000, 1000);
    await drop(page, [
      { name: "image.png", type: "image/png", base64: png(100, 60).toString("base64") },
      { name: "second.png", type: "image/png", base64: png(80, 40).toString("base64") },
    ], p);
    await expect.poll(() => rectangles(doc.id).then((r) => r.length), { timeout: 15_000 }).toBe(2);
    const holder = (await rootOf(doc.id)).children!.find((n) => n.id === made.ids[0])!;
    const [a, b] = holder.children!;
    expect([a.name, b.name]).toEqual(["Image", "second"]);
    expect([a.width, a.height, b.width, b.height]).toEqual([100, 60, 80, 40]);
    expect(b.x! - (a.x! + a.width!)).toBe(20);
    expect(Math.abs(a.x! + (a.width! + 20 + b.width!) / 2 - 1000)).toBeLessThanOrEqual(1);
    await expect.poll(() => outlines(page)).toEqual([a.id, b.id].sort());
    await page.close();
  });

  it("refuses a 25 MB PNG and uploads nothing, and names what a drop may hold", async () => {
    const doc = await create("Refusals");
    const page = await open(doc.id);
    const uploads = watch(page, "/assets");
    await drop(page, [{ name: "huge.png", type: "image/png", size: 25 * 1024 * 1024 }]);
    await expect.poll(() => toast(page, "huge.png is larger than 20 MB.").count()).toBe(1);
    await drop(page, [{ name: "notes.txt", type: "text/plain", size: 10 }]);
    await expect.poll(() => toast(page, "Drop PNG, JPEG, WebP, GIF, SVG images or a Figma .fig file.").count()).toBe(1);
    await page.waitForTimeout(300);
    expect(uploads).toHaveLength(0);
    expect(await rectangles(doc.id)).toHaveLength(0);
    await page.close();
  });

  it("shows the Figma route's answer for a .fig that is not Figma, and refuses one over 100 MB", async () => {
    const doc = await create("Figma file");
    const page = await open(doc.id);
    const sent = watch(page, "/figma");
    await drop(page, [{ name: "fake.fig", type: "", base64: Buffer.from("not a figma file at all").toString("base64") }]);
    await expect.poll(() => toast(page, "this is not a Figma file (.fig) or a selection copied from Figma").count(), { timeout: 15_000 }).toBe(1);
    expect(sent).toHaveLength(1);
    expect(sent[0].postDataJSON()).toEqual({ kind: "file", data: Buffer.from("not a figma file at all").toString("base64") });
    await drop(page, [{ name: "giant.fig", type: "", size: 100 * 1024 * 1024 + 1 }]);
    await expect.poll(() => toast(page, "giant.fig is larger than 100 MB.").count()).toBe(1);
    expect(sent).toHaveLength(1);
    await page.close();
  });

  it("imports from the main menu's file chooser, limited to .fig", async () => {
    const doc = await create("Figma chooser");
    const page = await open(doc.id);
    const sent = watch(page, "/figma");
    await page.getByRole("button", { name: "Main menu" }).click();
    const [chooser] = await Promise.all([
      page.waitForEvent("filechooser"),
      page.getByRole("menuitem", { name: "Import from Figma…" }).click(),
    ]);
    expect(await chooser.element().getAttribute("accept")).toBe(".fig");
    await chooser.setFiles({ name: "picked.fig", mimeType: "application/octet-stream", buffer: Buffer.from("nope") });
    await expect.poll(() => toast(page, "this is not a Figma file (.fig) or a selection copied from Figma").count(), { timeout: 15_000 }).toBe(1);
    expect(sent.map((r) => (r.postDataJSON() as { kind: string }).kind)).toEqual(["file"]);
    await page.close();
  });

  it("reports an import with its warnings, selects what came in and refits", async () => {
    const doc = await create("Figma done");
    const made = await edit(doc.id, [frame(0, "Came in"), frame(5000, "Far away")]);
    const page = await open(doc.id);
    // Far apart, the two frames are too small to read at fit: each is shown live or as a still.
    await expect
      .poll(() => page.getByTestId("canvas-world").evaluate((w) =>
        new Set([...w.querySelectorAll("iframe[data-frame-id], img[data-still-id]")].map((e) => e.getAttribute("data-frame-id") ?? e.getAttribute("data-still-id"))).size))
      .toBe(2);
    const fitted = await viewOf(page);
    await page.getByRole("button", { name: "Zoom in" }).click();
    await expect.poll(async () => (await viewOf(page)).zoom).toBeGreaterThan(fitted.zoom);
    await page.route(`**${D(doc.id)}/figma`, (route) =>
      route.fulfill({ status: 200, json: { layers: 1, pages: 0, ids: [made.ids[0]], warnings: ["One.", "Two.", "Three.", "Four."] } }),
    );
    await drop(page, [{ name: "real.fig", type: "", base64: Buffer.from("fig-kiwi").toString("base64") }]);
    const done = toast(page, "Imported 1 layer from Figma");
    await expect.poll(() => done.count()).toBe(1);
    expect(await done.innerText()).toContain("One. Two. Three.");
    expect(await done.innerText()).not.toContain("Four.");
    await expect.poll(() => outlines(page)).toEqual([made.ids[0]]);
    await expect.poll(async () => (await viewOf(page)).zoom).toBeCloseTo(fitted.zoom, 5);
    await page.close();
  });

  it("pastes an image outside text fields at the view centre, and shows the drop highlight while dragging", async () => {
    const doc = await create("Image paste");
    const page = await open(doc.id);
    await page.getByTestId("canvas").click({ position: { x: 5, y: 5 } });
    await page.evaluate((b64) => {
      const dt = new DataTransfer();
      dt.items.add(new File([Uint8Array.from(atob(b64), (c) => c.charCodeAt(0))], "pasted.png", { type: "image/png" }));
      document.dispatchEvent(new ClipboardEvent("paste", { clipboardData: dt, bubbles: true, cancelable: true }));
    }, png(40, 30).toString("base64"));
    await expect.poll(() => rectangles(doc.id).then((r) => r.map((n) => n.name)), { timeout: 15_000 }).toEqual(["pasted"]);
    const [r] = await rectangles(doc.id);
    const v = await viewOf(page);
    const c = (await page.getByTestId("canvas").boundingBox())!;
    expect(Math.abs(r.x! + 20 - (c.width / 2 - v.x) / v.zoom)).toBeLessThanOrEqual(1);
    expect(Math.abs(r.y! + 15 - (c.height / 2 - v.y) / v.zoom)).toBeLessThanOrEqual(1);

    await page.evaluate(() => {
      const dt = new DataTransfer();
      dt.items.add(new File(["x"], "a.png", { type: "image/png" }));
      document.querySelector('[data-testid="canvas"]')!.dispatchEvent(new DragEvent("dragenter", { bubbles: true, cancelable: true, dataTransfer: dt }));
    });
    await expect.poll(() => page.getByTestId("drop-highlight").count()).toBe(1);
    await drop(page, [{ name: "notes.txt", type: "text/plain", size: 1 }]);
    await expect.poll(() => page.getByTestId("drop-highlight").count()).toBe(0);
    await page.close();
  });

  it("sends Figma clipboard HTML pasted outside text fields as clipboard", async () => {
    const doc = await create("Figma paste");
    const page = await open(doc.id);
    const sent = watch(page, "/figma");
    const html = '<meta charset="utf-8"><span data-metadata="<!--(figmeta)eyJ9(/figmeta)-->"></span><span data-buffer="<!--(figma)ZmlnLWtpd2k=(/figma)-->"></span>';
    await page.getByTestId("canvas").click({ position: { x: 5, y: 5 } });
    await page.evaluate((html) => {
      const dt = new DataTransfer();
      dt.setData("text/html", html);
      document.dispatchEvent(new ClipboardEvent("paste", { clipboardData: dt, bubbles: true, cancelable: true }));
    }, html);
    await expect.poll(() => sent.length).toBe(1);
    expect(sent[0].postDataJSON()).toEqual({ kind: "clipboard", html });
    // The made-up data is no real selection: the route's refusal replaces the progress toast.
    await expect.poll(() => page.locator('[data-sonner-toast][data-type="error"]').count(), { timeout: 15_000 }).toBe(1);
    expect(await toast(page, "Importing the selection from Figma…").count()).toBe(0);
    await page.close();
  });
});
