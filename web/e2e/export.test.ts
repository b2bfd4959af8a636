// Layer exports in Chromium against the real daemon: the inspector's export rows, the files the
// browser downloads with their names, the warning the daemon sends in its headers, several
// layers with unique names, a failure among them, and the HTML row.
import { describe, expect, it } from "vitest";
import { readFileSync } from "node:fs";
import type { Download, Page } from "playwright-core";
import { session, type DocInfo } from "./session";

interface Node {
  id: string;
  name?: string;
  children?: Node[];
}

const e2e = session({
  context: { viewport: { width: 1400, height: 900 }, permissions: ["clipboard-read", "clipboard-write"], acceptDownloads: true },
});
const { D, create, edit } = e2e;

// Card and card side by side; Warned holds an image whose asset does not exist, which the SVG
// export keeps with a warning.
async function makeDoc(name: string) {
  const doc = await create(name);
  await edit(doc.id, [
    { op: "insert", parent: "document", node: { type: "frame", name: "Card", x: 0, y: 0, width: 200, height: 120, layout: "none", fill: "#3366FF" } },
    { op: "insert", parent: "document", node: { type: "frame", name: "card", x: 300, y: 0, width: 200, height: 120, layout: "none", fill: "#FF6633" } },
    { op: "insert", parent: "document", node: { type: "frame", name: "Warned", x: 0, y: 200, width: 100, height: 100, layout: "none", fill: "#FFFFFF",
      children: [{ type: "rectangle", name: "Photo", x: 10, y: 10, width: 50, height: 50, fill: { type: "image", url: "./assets/gone.png" } }] } },
  ]);
  const root = JSON.parse((await e2e.daemon.api<{ content: string }>(D(doc.id))).content) as Node;
  const ids: Record<string, string> = {};
  const walk = (n: Node) => {
    if (n.name) ids[n.name] = n.id;
    for (const c of n.children ?? []) walk(c);
  };
  walk(root);
  return { doc, ids };
}

async function open(doc: DocInfo): Promise<Page> {
  const page = await e2e.context.newPage();
  await page.goto(`${e2e.daemon.url}/#/project/${doc.id}`);
  await expect.poll(() => page.getByTestId("canvas-world").locator("iframe").count(), { timeout: 90_000 }).toBe(3);
  await expect.poll(async () => (await page.getByTestId("canvas-world").getAttribute("data-viewport")) !== "0 0 1").toBe(true);
  return page;
}

const inspector = (page: Page) => page.getByTestId("inspector");
const exportSection = (page: Page) => inspector(page).getByRole("region", { name: "Export", exact: true });

// Clicks a canvas point (canvas units), with Shift to add to the selection.
async function clickCanvas(page: Page, cx: number, cy: number, shift = false) {
  const [x, y, zoom] = ((await page.getByTestId("canvas-world").getAttribute("data-viewport")) ?? "").split(" ").map(Number);
  const r = (await page.getByTestId("canvas").boundingBox())!;
  if (shift) await page.keyboard.down("Shift");
  await page.mouse.click(r.x + x + cx * zoom, r.y + y + cy * zoom);
  if (shift) await page.keyboard.up("Shift");
}

// Every download until n have come, in order.
function downloads(page: Page, n: number): Promise<Download[]> {
  return new Promise((resolve) => {
    const got: Download[] = [];
    const on = (d: Download) => {
      got.push(d);
      if (got.length === n) {
        page.off("download", on);
        resolve(got);
      }
    };
    page.on("download", on);
  });
}

const bytesOf = async (d: Download) => readFileSync((await d.path())!);
const isPng = (b: Buffer) => b.subarray(0, 8).equals(Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]));
const pngWidth = (b: Buffer) => b.readUInt32BE(16);

describe("exporting one layer", () => {
  it("downloads Card@2x.png and Card.jpg, one row after another", async () => {
    const { doc } = await makeDoc("One");
    const page = await open(doc);
    await clickCanvas(page, 100, 60);
    await expect.poll(() => inspector(page).getByText("Card", { exact: true }).count()).toBeGreaterThan(0);
    const section = exportSection(page);
    await section.getByRole("button", { name: "Add export" }).click();
    await section.getByRole("button", { name: "Add export" }).click();
    await section.getByLabel("Export 2 format").selectOption("jpeg");
    await section.getByLabel("Export 2 scale").selectOption("1");
    await section.getByLabel("Export 1 scale").selectOption("2");
    const coming = downloads(page, 2);
    await section.getByRole("button", { name: "Export 2 files" }).click();
    const [png, jpg] = await coming;
    expect([png.suggestedFilename(), jpg.suggestedFilename()]).toEqual(["Card@2x.png", "Card.jpg"]);
    const bytes = await bytesOf(png);
    expect(isPng(bytes)).toBe(true);
    expect(pngWidth(bytes)).toBe(400);
    expect((await bytesOf(jpg)).subarray(0, 2).equals(Buffer.from([0xff, 0xd8]))).toBe(true);
    await expect.poll(() => page.getByText("Exported Card.jpg").count()).toBe(1);
  });

  it("reports the warning the daemon sends in its headers", async () => {
    const { doc, ids } = await makeDoc("Warned");
    const page = await open(doc);
    // What the daemon itself says about this export.
    const res = await fetch(e2e.daemon.url + D(doc.id) + "/export", {
      method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify({ nodes: [ids.Warned], format: "svg", scale: 1 }),
    });
    expect(res.headers.get("X-Vantle-Warning-Count")).toBe("1");
    const [said] = JSON.parse(decodeURIComponent(res.headers.get("X-Vantle-Warnings")!.replace(/\+/g, " "))) as string[];

    await clickCanvas(page, 90, 290);
    await expect.poll(() => inspector(page).getByText("Warned", { exact: true }).count()).toBeGreaterThan(0);
    const section = exportSection(page);
    await section.getByRole("button", { name: "Add export" }).click();
    await section.getByLabel("Export 1 format").selectOption("svg");
    await expect.poll(() => section.getByText("Any size").count()).toBe(1);
    const [file] = await Promise.all([page.waitForEvent("download"), section.getByRole("button", { name: "Export 1 file" }).click()]);
    expect(file.suggestedFilename()).toBe("Warned.svg");
    expect((await bytesOf(file)).toString("utf8")).toMatch(/^<svg /);
    await expect.poll(() => page.getByText("Exported with 1 warning", { exact: true }).count()).toBe(1);
    await expect.poll(() => page.getByText(said, { exact: true }).count()).toBe(1);
  });
});

describe("exporting several layers", () => {
  async function selectBoth(page: Page) {
    await clickCanvas(page, 100, 60);
    await clickCanvas(page, 400, 60, true);
    await expect.poll(() => inspector(page).getByText("2 layers").count()).toBe(1);
    const section = exportSection(page);
    await section.getByRole("button", { name: "Add export" }).click();
    await section.getByLabel("Export 1 scale").selectOption("2");
    return section;
  }

  it("names Card and card apart: Card@2x.png and card 2@2x.png", async () => {
    const { doc } = await makeDoc("Two");
    const page = await open(doc);
    const section = await selectBoth(page);
    const coming = downloads(page, 2);
    await section.getByRole("button", { name: "Export 2 layers" }).click();
    const files = await coming;
    expect(files.map((f) => f.suggestedFilename())).toEqual(["Card@2x.png", "card 2@2x.png"]);
    for (const f of files) expect(isPng(await bytesOf(f))).toBe(true);
    await expect.poll(() => page.getByText("Exported 2 files", { exact: true }).count()).toBe(1);
  });

  it("goes on past a failing layer and reports it", async () => {
    const { doc, ids } = await makeDoc("Failing");
    const page = await open(doc);
    // The daemon refuses the second layer's export.
    await page.route("**/export", async (route) => {
      const body = route.request().postDataJSON() as { nodes: string[] };
      if (body.nodes[0] !== ids.card) return route.continue();
      return route.fulfill({ status: 400, contentType: "application/json", body: JSON.stringify({ error: "invalid export: card is broken" }) });
    });
    const section = await selectBoth(page);
    const [file] = await Promise.all([page.waitForEvent("download"), section.getByRole("button", { name: "Export 2 layers" }).click()]);
    expect(file.suggestedFilename()).toBe("Card@2x.png");
    await expect.poll(() => page.getByText("1 of 2 files failed to export", { exact: true }).count()).toBe(1);
    await expect.poll(() => page.getByText("card 2@2x.png: invalid export: card is broken", { exact: true }).count()).toBe(1);
    await expect.poll(() => page.getByText("Exported 1 file", { exact: true }).count()).toBe(1);
  });
});

describe("the HTML row", () => {
  it("copies and exports the selected layer's code", async () => {
    const { doc, ids } = await makeDoc("Shop");
    const page = await open(doc);
    await clickCanvas(page, 100, 60);
    const row = exportSection(page).getByRole("group", { name: "HTML code" });
    await row.getByRole("button", { name: "Copy HTML" }).click();
    const tailwind = await e2e.daemon.api<{ html: string }>(D(doc.id) + "/export", { method: "POST", body: { nodes: [ids.Card], format: "html-tailwind" } });
    await expect.poll(() => page.evaluate(() => navigator.clipboard.readText())).toBe(tailwind.html);
    await expect.poll(() => page.getByText("Copied HTML + Tailwind", { exact: true }).count()).toBe(1);

    // The toast sits over the bottom of the panel until it times out. It opens under the
    // pointer left on the Copy button, and a toast under the pointer waits (the browser may
    // send the hover at any time), so the pointer goes elsewhere first.
    await page.mouse.move(5, 5);
    await expect.poll(() => page.locator("[data-sonner-toast]").count(), { timeout: 60_000 }).toBe(0);
    await row.getByLabel("HTML format").selectOption("html-css");
    const [file] = await Promise.all([page.waitForEvent("download"), row.getByRole("button", { name: "Export HTML" }).click()]);
    expect(file.suggestedFilename()).toBe("Shop-export.html");
    const css = await e2e.daemon.api<{ html: string }>(D(doc.id) + "/export", { method: "POST", body: { nodes: [ids.Card], format: "html-css" } });
    expect((await bytesOf(file)).toString("utf8")).toBe(css.html);
    await expect.poll(() => page.getByText("Exported HTML + CSS", { exact: true }).count()).toBe(1);
  });
});
