// Layers copied in one project and pasted into another, in Chromium against the real daemon: what
// they point at outside themselves (a prototype link, a dropped image, a text style and colour
// variables of their document) must arrive with them or be left out with a word to the person.
import { beforeAll, describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { session, canvasPoint, type DocInfo } from "./session";
import type { DocNode } from "../src/document/expand";
import { noisyPng } from "./png";

const e2e = session({ context: { viewport: { width: 1440, height: 900 } } });
const { D, create, edit, content } = e2e;

beforeAll(async () => {
  await e2e.context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: e2e.daemon.url });
});

const selected = (page: Page) =>
  page.getByTestId("selection-outline").evaluateAll((els) => els.map((e) => e.getAttribute("data-node-id")).sort());

async function ready(page: Page, frames: number) {
  await expect.poll(() => page.getByTestId("canvas-world").locator("iframe").count(), { timeout: 90_000 }).toBe(frames);
  await expect.poll(() => page.locator("iframe").evaluateAll((fs) => fs.every((f) => (f as HTMLIFrameElement).contentDocument?.querySelector("[data-pid]")))).toBe(true);
}

function byName(root: DocNode): Record<string, DocNode> {
  const out: Record<string, DocNode> = {};
  const walk = (n: DocNode) => {
    if (n.name) out[n.name] = n;
    for (const c of (n.children as DocNode[] | undefined) ?? []) walk(c);
  };
  walk(root);
  return out;
}

describe("pasting into another project", () => {
  it("brings the image, the text style and the colour variables along, and leaves out a link to a frame it lacks", async () => {
    const source: DocInfo = await create("Source");
    const png = noisyPng(16, 16);
    const asset = await e2e.daemon.api<{ url: string }>(D(source.id) + "/assets", {
      method: "POST", body: { name: "dot.png", data: png.toString("base64") },
    });
    await edit(source.id, [
      { op: "variables", variables: {
        brand: { type: "color", value: "#6942E4" }, ink: { type: "color", value: "#111111" }, h1: { type: "number", value: 40 },
      } },
      { op: "textStyles", textStyles: { Heading: { fontFamily: "Inter", fontSize: "$h1", fontWeight: 700 } } },
      { op: "insert", parent: "document", node: { type: "frame", name: "Next", x: 700, y: 0, width: 200, height: 200, layout: "none", fill: "#FFFFFF" } },
    ]);
    const next = byName(await content(source.id)).Next.id;
    await edit(source.id, [
      { op: "insert", parent: "document", node: {
        type: "frame", name: "Card", x: 0, y: 0, width: 400, height: 300, layout: "none", fill: "$brand", children: [
          { type: "text", name: "Title", x: 20, y: 20, textStyle: "Heading", content: "Hello", fill: "$ink",
            reactions: [{ trigger: "click", action: "navigate", destination: next }] },
          { type: "rectangle", name: "Photo", x: 20, y: 100, width: 120, height: 120, fill: { type: "image", url: asset.url, mode: "cover" } },
        ],
      } },
    ]);
    const card = byName(await content(source.id)).Card.id;
    const target = await create("Target");
    await edit(target.id, [
      { op: "variables", variables: { ink: { type: "color", value: "#FF0000" } } },
      { op: "insert", parent: "document", node: { type: "frame", name: "T", x: 0, y: 0, width: 200, height: 200, layout: "none" } },
    ]);

    const page = await e2e.context.newPage();
    await page.goto(`${e2e.daemon.url}/#/project/${source.id}`);
    await ready(page, 2);
    const at = await canvasPoint(page, 300, 260);
    await page.mouse.click(at.x, at.y);
    await expect.poll(() => selected(page)).toEqual([card]);
    await page.keyboard.press("Control+c");

    await page.evaluate((id) => (location.hash = `#/project/${id}`), target.id);
    await ready(page, 1);
    await page.keyboard.press("Escape");
    await page.keyboard.press("Control+v");
    const note = page.locator("[data-sonner-toast]").filter({ hasText: "Pasted without 1 prototype link: the frame it opens is not in this document." });
    await expect.poll(() => note.count()).toBe(1);
    await expect.poll(async () => byName(await content(target.id)).Card !== undefined).toBe(true);
    expect(await page.getByText("is not a layer in the document").count()).toBe(0);

    const root = await content(target.id);
    const pasted = byName(root);
    // The variables and the style the target lacked came along; its own "ink" stayed its own.
    expect(root.variables).toEqual({
      ink: { type: "color", value: "#FF0000" }, brand: { type: "color", value: "#6942E4" }, h1: { type: "number", value: 40 },
    });
    expect(root.textStyles).toEqual({ Heading: { fontFamily: "Inter", fontSize: "$h1", fontWeight: 700 } });
    expect(pasted.Card.fill).toBe("$brand");
    expect(pasted.Title).toMatchObject({ textStyle: "Heading", content: "Hello", fill: "$ink" });
    expect(pasted.Title.reactions).toBeUndefined();
    // The image is a file of the target's own now.
    const url = (pasted.Photo.fill as { url: string }).url;
    expect(url).not.toBe(asset.url);
    expect(url.startsWith("./Target-assets/")).toBe(true);
    const file = await fetch(`${e2e.daemon.url}${D(target.id)}/assets?url=${encodeURIComponent(url)}`);
    expect(file.status).toBe(200);
    expect(Buffer.from(await file.arrayBuffer()).equals(png)).toBe(true);
  });
});
