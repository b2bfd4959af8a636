// The editor as a person meets it the first time, in Chromium against the daemon: comment anchors
// of a document without pages, moving a filled frame by its label, keys typed in the layers tree,
// what the drawing tools make on the dark canvas, an inspector that follows the renders, the
// selection keys, dialogs above the canvas chrome, the composer's layer line and agent notice.
import { describe, expect, it } from "vitest";
import type { Page, Request } from "playwright-core";
import { session, byName, canvasPoint, canvasView } from "./session";

// No agent program can be found: the composer must say so before anything is typed.
const e2e = session({
  daemon: { config: { claude_path: "/nonexistent/claude", codex_path: "/nonexistent/codex" } },
  context: { viewport: { width: 1440, height: 900 } },
});
const { create, edit, openCanvas: open } = e2e;
const named = async (id: string) => byName(await e2e.content(id));

const viewOf = canvasView;
const at = canvasPoint;

async function clickCanvas(page: Page, cx: number, cy: number) {
  const p = await at(page, cx, cy);
  await page.mouse.click(p.x, p.y);
}

async function dragPage(page: Page, from: { x: number; y: number }, to: { x: number; y: number }) {
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move((from.x + to.x) / 2, (from.y + to.y) / 2, { steps: 4 });
  await page.mouse.move(to.x, to.y, { steps: 4 });
  await page.mouse.up();
}

const tool = (page: Page, label: string) => page.getByRole("toolbar", { name: "Canvas tools" }).getByRole("button", { name: label, exact: true });
const inspector = (page: Page) => page.getByTestId("inspector");

describe("comments in a document without pages", () => {
  it("name the implicit page in the anchor, on a layer and with Alt", async () => {
    const doc = await create("Comments without pages");
    await edit(doc.id, [{ op: "insert", parent: "document", node: {
      type: "frame", name: "Card", x: 0, y: 0, width: 400, height: 300, layout: "none", fill: "#FFFFFF",
      children: [{ type: "rectangle", name: "Badge", x: 20, y: 20, width: 200, height: 100, fill: "#3366FF" }],
    } }]);
    const page = await open(doc, 1);
    const sent: unknown[] = [];
    page.on("request", (r: Request) => {
      if (r.method() === "POST" && /\/comments$/.test(r.url())) sent.push(r.postDataJSON());
    });
    await page.keyboard.press("c");
    await expect.poll(() => tool(page, "Comment tool").getAttribute("aria-pressed")).toBe("true");
    const field = page.getByRole("textbox", { name: "Comment", exact: true });

    await clickCanvas(page, 60, 60);
    await field.fill("On the badge");
    await field.press("Enter");
    await expect.poll(() => sent.length).toBe(1);
    // The next click starts a new comment only once the first one's field has closed.
    await expect.poll(() => field.count()).toBe(0);

    const p = await at(page, 300, 250);
    await page.keyboard.down("Alt");
    await page.mouse.click(p.x, p.y);
    await page.keyboard.up("Alt");
    await field.fill("At a point");
    await field.press("Enter");
    await expect.poll(() => sent.length).toBe(2);

    const ids = await named(doc.id);
    expect(sent[0]).toMatchObject({ anchor: { page: "document", node: ids.Badge.id }, body: "On the badge" });
    expect(sent[1]).toMatchObject({ anchor: { page: "document" }, body: "At a point" });
    expect((sent[1] as { anchor: { node?: string } }).anchor.node).toBeUndefined();
    await page.close();
  });
});

describe("moving a frame its children fill", () => {
  it("dragging its label moves the frame; a click on the label selects it", async () => {
    const doc = await create("Filled frame");
    await edit(doc.id, [{ op: "insert", parent: "document", node: {
      type: "frame", name: "Filled", x: 0, y: 0, width: 300, height: 200, layout: "none", fill: "#FFFFFF",
      children: [{ type: "rectangle", name: "Cover", x: 0, y: 0, width: 300, height: 200, fill: "#22AA55" }],
    } }]);
    const page = await open(doc, 1);
    const label = page.getByTestId("frame-label").first();
    await label.click();
    await expect.poll(() => page.getByTestId("selection-outline").getAttribute("data-node-id")).toBe((await named(doc.id)).Filled.id);

    const box = (await label.boundingBox())!;
    const zoom = (await viewOf(page)).zoom;
    const from = { x: box.x + 10, y: box.y + box.height / 2 };
    await dragPage(page, from, { x: from.x + 100 * zoom, y: from.y + 50 * zoom });
    await expect.poll(async () => {
      const n = (await named(doc.id)).Filled;
      return [n.x, n.y];
    }).toEqual([100, 50]);
    const cover = (await named(doc.id)).Cover;
    expect([cover.x, cover.y]).toEqual([0, 0]);
    await page.close();
  });
});

describe("keys in the layers tree", () => {
  it("a double-click renames the row, and letters typed on a row never pick a canvas tool", async () => {
    const doc = await create("Layer keys");
    await edit(doc.id, [{ op: "insert", parent: "document", node: { type: "frame", name: "Photo", x: 0, y: 0, width: 200, height: 200, layout: "none", fill: "#FFFFFF" } }]);
    const page = await open(doc, 1);
    await page.getByRole("tab", { name: "Layers" }).click();
    const row = page.getByRole("tree", { name: "Layers" }).getByRole("treeitem", { name: "Photo", exact: true });
    await row.dblclick();
    const rename = page.getByRole("textbox", { name: "Rename Photo" });
    await expect.poll(() => rename.count()).toBe(1);
    await page.keyboard.type("Avatar");
    await page.keyboard.press("Enter");
    await expect.poll(async () => (await named(doc.id)).Avatar?.type).toBe("frame");
    expect(await tool(page, "Select tool").getAttribute("aria-pressed")).toBe("true");

    const renamed = page.getByRole("tree", { name: "Layers" }).getByRole("treeitem", { name: "Avatar", exact: true });
    await renamed.focus();
    await page.keyboard.type("rotp");
    expect(await tool(page, "Select tool").getAttribute("aria-pressed")).toBe("true");
    expect(await tool(page, "Rectangle").getAttribute("aria-pressed")).toBe("false");
    await page.close();
  });
});

describe("drawing on the dark canvas", () => {
  it("a line, a pen path and a text outside frames are white; inside a white frame black", async () => {
    const doc = await create("Ink");
    await edit(doc.id, [{ op: "insert", parent: "document", node: { type: "frame", name: "Paper", x: 0, y: 0, width: 400, height: 300, layout: "none", fill: "#FFFFFF" } }]);
    const page = await open(doc, 1);

    await tool(page, "Line").click();
    await clickCanvas(page, 500, 50);
    await expect.poll(async () => (await named(doc.id))["Line 1"]?.stroke).toBe("#FFFFFF");

    await tool(page, "Pen").click();
    await clickCanvas(page, 500, 150);
    await clickCanvas(page, 600, 200);
    await page.keyboard.press("Enter");
    await expect.poll(async () => (await named(doc.id))["Vector 1"]?.stroke).toBe("#FFFFFF");

    await tool(page, "Text").click();
    await clickCanvas(page, 500, 250);
    const editor = page.getByTestId("text-editor");
    await expect.poll(() => editor.count()).toBe(1);
    expect(await editor.evaluate((e) => getComputedStyle(e).color)).toBe("rgb(255, 255, 255)");
    await page.keyboard.type("Outside");
    await page.keyboard.press("Escape");
    await expect.poll(async () => (await named(doc.id))["Text 1"]?.fill).toBe("#FFFFFF");

    await tool(page, "Line").click();
    await clickCanvas(page, 50, 50);
    await expect.poll(async () => (await named(doc.id))["Line 2"]?.stroke).toBe("#000000");
    await page.close();
  });
});

describe("the inspector follows the renders", () => {
  it("shows a text's new width after an edit in place, and a reordered child's new Y", async () => {
    const doc = await create("Fresh numbers");
    await edit(doc.id, [
      { op: "insert", parent: "document", node: { type: "text", name: "Headline", x: 0, y: 0, content: "Build faster with Acme", fontSize: 32, fill: "#FFFFFF" } },
      { op: "insert", parent: "document", node: {
        type: "frame", name: "Stack", x: 0, y: 200, width: 200, layout: "vertical", fill: "#FFFFFF",
        children: [
          { type: "rectangle", name: "Top", width: 100, height: 40, fill: "#FF0000" },
          { type: "rectangle", name: "Bottom", width: 100, height: 60, fill: "#0000FF" },
        ],
      } },
    ]);
    const page = await open(doc, 2);
    await clickCanvas(page, 20, 15);
    const w = inspector(page).getByLabel("W", { exact: true });
    await expect.poll(() => w.inputValue()).not.toBe("");
    const before = Number(await w.inputValue());
    await page.keyboard.press("Enter");
    const editor = page.getByTestId("text-editor");
    await expect.poll(() => editor.count()).toBe(1);
    await page.keyboard.press("Control+A");
    await page.keyboard.type("Ship faster");
    await page.keyboard.press("Control+Enter");
    await expect.poll(async () => (await named(doc.id)).Headline.content).toBe("Ship faster");
    await expect.poll(async () => Number(await w.inputValue())).toBeLessThan(before * 0.7);
    const badge = (await page.getByTestId("selection-badge").textContent()) ?? "";
    expect(Math.round(Number(await w.inputValue()))).toBe(Number(badge.split(" × ")[0]));

    // Reordering through Layers: the moved child's Y follows its new place.
    await page.getByRole("tab", { name: "Layers" }).click();
    const tree = page.getByRole("tree", { name: "Layers" });
    await tree.getByRole("treeitem", { name: "Stack", exact: true }).click();
    await tree.getByRole("treeitem", { name: "Stack", exact: true }).press("ArrowRight");
    await tree.getByRole("treeitem", { name: "Bottom", exact: true }).click();
    const y = inspector(page).getByLabel("Y", { exact: true });
    await expect.poll(() => y.inputValue()).toBe("40");
    const ids = await named(doc.id);
    await edit(doc.id, [{ op: "move", id: ids.Bottom.id, parent: ids.Stack.id, index: 0 }]);
    await expect.poll(() => y.inputValue()).toBe("0");
    await page.close();
  });
});

describe("selection keys", () => {
  it("Shift+Enter on a text selects its parent without editing; Mod+Y redoes", async () => {
    const doc = await create("Keys of a text");
    await edit(doc.id, [{ op: "insert", parent: "document", node: {
      type: "frame", name: "Box", x: 0, y: 0, width: 300, height: 200, layout: "none", fill: "#FFFFFF",
      children: [{ type: "text", name: "Caption", x: 20, y: 20, content: "Hello there", fontSize: 24 }],
    } }]);
    const page = await open(doc, 1);
    const ids = await named(doc.id);
    await clickCanvas(page, 40, 30);
    await expect.poll(() => page.getByTestId("selection-outline").getAttribute("data-node-id")).toBe(ids.Caption.id);
    await page.keyboard.press("Shift+Enter");
    await expect.poll(() => page.getByTestId("selection-outline").getAttribute("data-node-id")).toBe(ids.Box.id);
    expect(await page.getByTestId("text-editor").count()).toBe(0);

    await edit(doc.id, [{ op: "update", id: ids.Caption.id, props: { content: "Changed" } }]);
    await page.keyboard.press("Control+Z");
    await expect.poll(async () => (await named(doc.id)).Caption.content).toBe("Hello there");
    await page.keyboard.press("Control+Y");
    await expect.poll(async () => (await named(doc.id)).Caption.content).toBe("Changed");
    await page.close();
  });
});

describe("dialogs over the canvas", () => {
  it("the shortcuts dialog covers the rulers and the toolbar", async () => {
    const doc = await create("Dialog on top");
    await edit(doc.id, [{ op: "insert", parent: "document", node: { type: "frame", name: "Board", x: 0, y: 0, width: 400, height: 300, layout: "none", fill: "#FFFFFF" } }]);
    const page = await open(doc, 1);
    await page.getByTestId("canvas").click({ position: { x: 30, y: 30 } });
    await page.keyboard.press("Shift+Slash");
    await expect.poll(() => page.getByRole("dialog", { name: "Keyboard shortcuts" }).count()).toBe(1);
    // The open dialog hides the rest of the page from the accessibility tree: found by class.
    for (const target of [page.locator(".canvas-toolbar"), page.locator(".ruler-top").first()]) {
      const b = (await target.boundingBox())!;
      const covered = await page.evaluate(([x, y]) => {
        const el = document.elementFromPoint(x, y);
        return !!el?.closest(".overlay, .dialog");
      }, [b.x + b.width / 2, b.y + b.height / 2]);
      expect(covered).toBe(true);
    }
    await page.close();
  });
});

describe("the composer", () => {
  it("names a layer drawn just now, never by its id", async () => {
    const doc = await create("Mention");
    await edit(doc.id, [{ op: "insert", parent: "document", node: { type: "frame", name: "Board", x: 0, y: 0, width: 400, height: 300, layout: "none", fill: "#FFFFFF" } }]);
    const page = await open(doc, 1);
    await tool(page, "Rectangle").click();
    await clickCanvas(page, 50, 50);
    const line = page.getByTestId("prompt-composer").locator(".composer-mention");
    await expect.poll(() => line.textContent()).toContain("The agent works on Rectangle 1");
    await page.close();
  });

  it("says no agent program was found, before anything is typed, and opens Settings on Agents", async () => {
    const page = await e2e.context.newPage();
    await page.goto(`${e2e.daemon.url}/#/`);
    const composer = page.getByTestId("prompt-composer");
    const note = composer.getByRole("status").filter({ hasText: "No agent program was found" });
    await expect.poll(() => note.count()).toBe(1);
    // No agent is picked and nothing can be sent: a send would make a project only to fail.
    const listed = async () => (await e2e.daemon.api<{ documents: unknown[] }>("/api/documents")).documents.length;
    const before = await listed();
    await composer.getByRole("textbox", { name: "Design prompt" }).fill("A landing page for a bakery");
    await expect.poll(() => composer.getByRole("button", { name: "Send prompt" }).isDisabled()).toBe(true);
    await expect.poll(() => composer.getByRole("button", { name: "Choose model, No agent" }).count()).toBe(1);
    await composer.getByRole("textbox", { name: "Design prompt" }).press("Enter");
    // A send empties the field at once; this one kept the text and made no project.
    expect(await composer.getByRole("textbox", { name: "Design prompt" }).inputValue()).toBe("A landing page for a bakery");
    expect(page.url()).toBe(`${e2e.daemon.url}/#/`);
    expect(await listed()).toBe(before);
    expect(await note.count()).toBe(1);

    await note.getByRole("button", { name: "Open agent settings" }).click();
    const settings = page.getByRole("dialog", { name: "Settings" });
    await expect.poll(() => settings.count()).toBe(1);
    const current = settings.getByRole("navigation", { name: "Settings pages" }).locator('[aria-current="page"]');
    await expect.poll(() => current.textContent()).toBe("Agents");
    // The notice also offers Vantle Agent: the page says where it is set up.
    const builtin = settings.getByRole("region", { name: "Vantle Agent" });
    await expect.poll(() => builtin.count()).toBe(1);
    expect(await builtin.textContent()).toContain("agent_base_url");
    await page.close();
  });
});

describe("groups", () => {
  it("a group of a wide fixed frame and a small one shows both whole, at the size of what it holds", async () => {
    const doc = await create("Wide group");
    await edit(doc.id, [
      { op: "insert", parent: "document", node: {
        type: "frame", name: "Wide", x: 0, y: 0, width: 1280, layout: "vertical", padding: 40, fill: "#FFFFFF",
        children: [{ type: "text", name: "Title", content: "Build faster", fontSize: 48 }],
      } },
      { op: "insert", parent: "document", node: { type: "frame", name: "Small", x: 1400, y: 0, width: 100, height: 100, fill: "#FF0000" } },
    ]);
    const page = await open(doc, 2);
    const ids = await named(doc.id);
    await page.locator(`[data-testid="frame-label"][data-node-id="${ids.Wide.id}"]`).click();
    await page.locator(`[data-testid="frame-label"][data-node-id="${ids.Small.id}"]`).click({ modifiers: ["Shift"] });
    await page.keyboard.press("Control+g");
    await expect.poll(async () => (await named(doc.id))["Group 1"]?.type).toBe("group");
    const group = (await named(doc.id))["Group 1"];
    const frame = page.getByTestId("canvas-world").locator(`iframe[title="Group 1"]`);
    await expect.poll(async () => (await frame.evaluate((f) => (f as HTMLElement).style.width))).toBe("1500px");
    const label = page.locator(`[data-testid="frame-label"][data-node-id="${group.id}"]`);
    await expect.poll(() => label.textContent()).toMatch(/1500 × \d+/);
    await page.close();
  });
});

describe("selection chrome", () => {
  it("a rotated layer's outline turns with it; several selected share one box", async () => {
    const doc = await create("Chrome");
    await edit(doc.id, [
      { op: "insert", parent: "document", node: {
        type: "frame", name: "Board", x: 0, y: 0, width: 600, height: 400, layout: "none", fill: "#FFFFFF",
        children: [
          { type: "rectangle", name: "Tilted", x: 50, y: 50, width: 200, height: 100, rotation: 30, fill: "#3366FF" },
          { type: "rectangle", name: "Plain", x: 350, y: 250, width: 100, height: 100, fill: "#33AA66" },
        ],
      } },
    ]);
    const page = await open(doc, 1);
    const ids = await named(doc.id);
    await clickCanvas(page, 150, 100);
    const outline = page.getByTestId("selection-outline");
    await expect.poll(() => outline.getAttribute("data-node-id")).toBe(ids.Tilted.id);
    expect(await outline.evaluate((e) => (e as HTMLElement).style.transform)).toBe("rotate(30deg)");

    const p = await at(page, 400, 300);
    await page.keyboard.down("Shift");
    await page.mouse.click(p.x, p.y);
    await page.keyboard.up("Shift");
    await expect.poll(() => outline.count()).toBe(2);
    const shared = page.locator('[data-testid="selection-box"].multi');
    await expect.poll(() => shared.count()).toBe(1);
    const zoom = (await viewOf(page)).zoom;
    const b = (await shared.boundingBox())!;
    expect(b.width).toBeGreaterThan(380 * zoom);
    expect(b.height).toBeGreaterThan(280 * zoom);
    await page.close();
  });
});

describe("handle gestures", () => {
  it("turning a top-level frame turns its whole frame element; radius handles stay while rounding", async () => {
    const doc = await create("Turn and round");
    await edit(doc.id, [{ op: "insert", parent: "document", node: { type: "frame", name: "Card", x: 0, y: 0, width: 300, height: 300, layout: "none", fill: "#3366FF" } }]);
    const page = await open(doc, 1);
    const ids = await named(doc.id);
    await page.locator(`[data-testid="frame-label"][data-node-id="${ids.Card.id}"]`).click();
    const frame = page.getByTestId("canvas-world").locator("iframe").first();
    // The turn is previewed on the frame's element once its document is in: on a slow machine the
    // frame element can be there well before its document has loaded.
    await expect.poll(() => frame.evaluate((f, id) => !!(f as HTMLIFrameElement).contentDocument?.querySelector(`[data-pid="${id}"]`), ids.Card.id)).toBe(true);

    const zone = (await page.locator('[data-testid="rotation-zone"][data-corner="se"]').boundingBox())!;
    const centre = await at(page, 150, 150);
    await page.mouse.move(zone.x + zone.width / 2, zone.y + zone.height / 2);
    await page.mouse.down();
    await page.mouse.move(centre.x - 40, zone.y + zone.height + 80, { steps: 6 });
    await expect.poll(() => frame.evaluate((f) => (f as HTMLElement).style.rotate)).not.toBe("");
    const inner = await frame.evaluate((f) => ((f as HTMLIFrameElement).contentDocument?.querySelector("[data-pid]") as HTMLElement | null)?.style.rotate ?? "");
    expect(inner).toBe("");
    await page.mouse.up();
    await expect.poll(async () => typeof (await named(doc.id)).Card.rotation).toBe("number");
    await page.keyboard.press("Control+z");
    await expect.poll(async () => (await named(doc.id)).Card.rotation ?? null).toBeNull();

    // The undone turn must be shown, and the handle at rest, before the handle is taken. The
    // preview lets go at once, but the handles turn back only once the page has fetched the undone
    // document: on a loaded machine that comes later, and a handle taken while still turned is
    // left behind, so the press lands beside the frame and starts a marquee instead.
    await expect.poll(() => frame.evaluate((f) => (f as HTMLElement).style.rotate)).toBe("");
    await expect.poll(() => page.getByTestId("handles-chrome").evaluate((e) => (e as HTMLElement).style.transform)).toBe("");
    await expect.poll(() => page.getByTestId("radius-handle").count()).toBe(4);
    const nw = page.locator('[data-testid="radius-handle"][data-corner="nw"]');
    let handle = (await nw.boundingBox())!;
    await expect.poll(async () => {
      const was = handle;
      handle = (await nw.boundingBox())!;
      return handle.x === was.x && handle.y === was.y;
    }).toBe(true);
    await page.mouse.move(handle.x + handle.width / 2, handle.y + handle.height / 2);
    await page.mouse.down();
    await page.mouse.move(handle.x + 40, handle.y + 40, { steps: 6 });
    await expect.poll(() => page.getByTestId("selection-badge").textContent()).toMatch(/^Radius \d+/);
    expect(await page.getByTestId("radius-handle").count()).toBe(4);
    await page.mouse.up();
    await expect.poll(async () => typeof (await named(doc.id)).Card.cornerRadius).toBe("number");
    await page.close();
  });

  it("prototype links follow a frame while it is dragged", async () => {
    const doc = await create("Links follow");
    await edit(doc.id, [
      { op: "insert", parent: "document", node: { type: "frame", name: "Start", x: 0, y: 0, width: 300, height: 400, layout: "none", fill: "#FFFFFF",
        children: [{ type: "rectangle", name: "Go", x: 20, y: 100, width: 120, height: 40, fill: "#3366FF" }] } },
      { op: "insert", parent: "document", node: { type: "frame", name: "Next", x: 600, y: 0, width: 300, height: 400, layout: "none", fill: "#FFEEDD" } },
    ]);
    let ids = await named(doc.id);
    await edit(doc.id, [{ op: "update", id: ids.Go.id, props: { reactions: [{ trigger: "click", action: "navigate", destination: ids.Next.id }] } }]);
    ids = await named(doc.id);
    const page = await open(doc, 2);
    await page.locator(`[data-testid="frame-label"][data-node-id="${ids.Next.id}"]`).click();
    await page.getByTestId("inspector").getByRole("radio", { name: "Prototype" }).click();
    const path = page.locator(`[data-testid="proto-link"][data-from="${ids.Go.id}"][data-to="${ids.Next.id}"] path`).first();
    await expect.poll(() => path.count()).toBe(1);
    await expect.poll(() => path.getAttribute("d")).toBeTruthy();
    const before = await path.getAttribute("d");
    const label = (await page.locator(`[data-testid="frame-label"][data-node-id="${ids.Next.id}"]`).boundingBox())!;
    await page.mouse.move(label.x + 10, label.y + label.height / 2);
    await page.mouse.down();
    await page.mouse.move(label.x + 10, label.y + 150, { steps: 6 });
    await expect.poll(() => path.getAttribute("d")).not.toBe(before);
    await page.mouse.up();
    await page.close();
  });

  it("distributes three layers with equal gaps from the inspector's Align section", async () => {
    const doc = await create("Distribute");
    await edit(doc.id, [{ op: "insert", parent: "document", node: {
      type: "frame", name: "Row", x: 0, y: 0, width: 600, height: 200, layout: "none", fill: "#FFFFFF",
      children: [
        { type: "rectangle", name: "A", x: 0, y: 50, width: 100, height: 50, fill: "#FF0000" },
        { type: "rectangle", name: "B", x: 130, y: 50, width: 100, height: 50, fill: "#00FF00" },
        { type: "rectangle", name: "C", x: 500, y: 50, width: 100, height: 50, fill: "#0000FF" },
      ],
    } }]);
    const page = await open(doc, 1);
    await clickCanvas(page, 50, 75);
    for (const x of [180, 550]) {
      const p = await at(page, x, 75);
      await page.keyboard.down("Shift");
      await page.mouse.click(p.x, p.y);
      await page.keyboard.up("Shift");
    }
    await expect.poll(() => inspector(page).getByText("3 layers").count()).toBe(1);
    await inspector(page).getByRole("button", { name: "Distribute horizontal spacing" }).click();
    await expect.poll(async () => (await named(doc.id)).B.x).toBe(250);
    const n = await named(doc.id);
    expect([n.A.x, n.C.x]).toEqual([0, 500]);
    await page.close();
  });
});
