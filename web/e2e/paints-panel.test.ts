// Fill, stroke, image and effect editing in Chromium against the real daemon: what reaches the
// document, the gradient preview, an image replaced through the assets route and its preview.
import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { noisyPng } from "./png";
import { session, type DocInfo, byName } from "./session";


// With a token, so that image previews must carry it in their address.
const e2e = session({ daemon: { token: "secret-token" }, context: { viewport: { width: 1400, height: 900 } } });
const { create, edit } = e2e;
const nodes = async (id: string) => byName(await e2e.content(id));

async function makeDoc(name: string, node: Record<string, unknown>) {
  const doc = await create(name);
  await edit(doc.id, [{ op: "insert", parent: "document", node: { type: "rectangle", name: "Box", x: 0, y: 0, width: 200, height: 120, ...node } }]);
  return doc;
}

async function openSelected(doc: DocInfo): Promise<Page> {
  const page = await e2e.context.newPage();
  await page.goto(`${e2e.daemon.url}/?token=secret-token#/project/${doc.id}`);
  await expect.poll(() => page.getByTestId("canvas-world").locator("iframe").count(), { timeout: 90_000 }).toBe(1);
  await expect.poll(async () => (await page.getByTestId("canvas-world").getAttribute("data-viewport")) !== "0 0 1").toBe(true);
  const [x, y, zoom] = ((await page.getByTestId("canvas-world").getAttribute("data-viewport")) ?? "").split(" ").map(Number);
  const r = (await page.getByTestId("canvas").boundingBox())!;
  await page.mouse.click(r.x + x + 100 * zoom, r.y + y + 60 * zoom);
  await expect.poll(() => page.getByTestId("inspector").getByText("Box", { exact: true }).count()).toBeGreaterThan(0);
  return page;
}

const region = (page: Page, name: string) => page.getByTestId("inspector").getByRole("region", { name, exact: true });

describe("paints", () => {
  it("turns a solid fill into a gradient, adds a stop and shows the preview", async () => {
    const doc = await makeDoc("Gradient", { fill: "#FF0000" });
    const page = await openSelected(doc);
    const fill = region(page, "Fill");
    await fill.getByLabel("Fill type").selectOption("Linear");
    await expect.poll(async () => (await nodes(doc.id)).Box.fill, { timeout: 30_000 }).toEqual({
      type: "gradient", gradientType: "linear", colors: [{ color: "#FF0000", position: 0 }, { color: "#FF000000", position: 1 }], rotation: 0,
    });
    // The browser writes the colours its own way and may leave out the default direction.
    await expect.poll(() => fill.getByTestId("Fill gradient preview").evaluate((el) => getComputedStyle(el).backgroundImage))
      .toMatch(/^linear-gradient\((180deg, )?rgb\(255, 0, 0\) 0%, rgba\(255, 0, 0, 0\) 100%\)$/);
    await fill.getByRole("button", { name: "Fill: Add stop" }).click();
    await expect.poll(async () => ((await nodes(doc.id)).Box.fill as { colors: unknown[] }).colors, { timeout: 30_000 }).toEqual([
      { color: "#FF0000", position: 0 }, { color: "#FF0000", position: 0.5 }, { color: "#FF000000", position: 1 },
    ]);
    await fill.getByLabel("Fill type").selectOption("Radial");
    await expect.poll(async () => ((await nodes(doc.id)).Box.fill as { gradientType: string }).gradientType, { timeout: 30_000 }).toBe("radial");
  });

  it("adds and removes a stroke", async () => {
    const doc = await makeDoc("Stroke", { fill: "#FFFFFF" });
    const page = await openSelected(doc);
    const stroke = region(page, "Stroke");
    await stroke.getByRole("button", { name: "Add stroke" }).click();
    await expect.poll(async () => [(await nodes(doc.id)).Box.stroke, (await nodes(doc.id)).Box.strokeWidth], { timeout: 30_000 }).toEqual(["#000000", 1]);
    await stroke.getByRole("button", { name: "Remove stroke" }).click();
    await expect.poll(async () => (await nodes(doc.id)).Box.stroke ?? null, { timeout: 30_000 }).toBeNull();
  });
});

describe("image paints", () => {
  it("replaces the image with an uploaded PNG, whose preview loads through the assets route", async () => {
    const doc = await makeDoc("Image", { fill: { type: "image", url: "https://example.invalid/none.png", mode: "cover" } });
    const page = await openSelected(doc);
    const fill = region(page, "Fill");
    await fill.getByLabel("Fill image file").setInputFiles({ name: "notes.txt", mimeType: "text/plain", buffer: Buffer.from("hello") });
    await expect.poll(() => page.getByText("Choose a PNG, JPEG, WebP, GIF or SVG image.").count()).toBe(1);

    await fill.getByLabel("Fill image file").setInputFiles({ name: "noise.png", mimeType: "image/png", buffer: noisyPng(40, 30) });
    await expect.poll(async () => ((await nodes(doc.id)).Box.fill as { url: string }).url, { timeout: 30_000 }).toMatch(/noise/);
    expect(((await nodes(doc.id)).Box.fill as { mode: string }).mode).toBe("cover");
    const img = fill.locator("img");
    await expect.poll(() => img.getAttribute("src"), { timeout: 30_000 }).toContain("/assets?url=");
    expect(await img.getAttribute("src")).toContain("token=secret-token");
    await expect.poll(() => img.evaluate((el) => (el as HTMLImageElement).naturalWidth), { timeout: 30_000 }).toBe(40);
  });
});

describe("effects", () => {
  it("adds a drop shadow, hides it and removes the last effect as null", async () => {
    const doc = await makeDoc("Effects", { fill: "#FFFFFF" });
    const page = await openSelected(doc);
    const effects = region(page, "Effects");
    await effects.getByRole("button", { name: "Add effect" }).click();
    await effects.getByRole("menuitem", { name: "Drop shadow" }).click();
    await expect.poll(async () => (await nodes(doc.id)).Box.effect, { timeout: 30_000 }).toEqual([
      { type: "shadow", shadowType: "outer", offset: { x: 0, y: 4 }, blur: 4, spread: 0, color: "#00000040" },
    ]);
    await effects.getByRole("button", { name: "Hide effect" }).click();
    await expect.poll(async () => ((await nodes(doc.id)).Box.effect as { enabled?: boolean }[])[0].enabled, { timeout: 30_000 }).toBe(false);
    await effects.getByRole("button", { name: "Remove effect" }).click();
    await expect.poll(async () => (await nodes(doc.id)).Box.effect ?? null, { timeout: 30_000 }).toBeNull();
  });
});
