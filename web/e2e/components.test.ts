// Component sections in Chromium against the real daemon: turning a component into a set and
// adding variants, renaming variant properties, the identical-variants warning, an instance's
// variant select, component properties with their bindings and instance values. Each command is
// one edit, so one undo puts the document back.
import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { session, byName } from "./session";


const e2e = session({ context: { viewport: { width: 1400, height: 900 } } });
const { D, makeDoc, openCanvas: open } = e2e;
const contentOf = e2e.content;


const inspector = (page: Page) => page.getByTestId("inspector");

// Clicks a canvas point (canvas units); with deep, Control picks the innermost layer there.
async function clickCanvas(page: Page, cx: number, cy: number, deep = false) {
  const [x, y, zoom] = ((await page.getByTestId("canvas-world").getAttribute("data-viewport")) ?? "").split(" ").map(Number);
  const r = (await page.getByTestId("canvas").boundingBox())!;
  if (deep) await page.keyboard.down("Control");
  await page.mouse.click(r.x + x + cx * zoom, r.y + y + cy * zoom);
  if (deep) await page.keyboard.up("Control");
}

const section = (page: Page, title: string) => inspector(page).getByRole("region", { name: title, exact: true });

async function commit(field: ReturnType<Page["getByLabel"]>, value: string) {
  await field.fill(value);
  await field.press("Enter");
}

const undo = (id: string) => e2e.daemon.api(D(id) + "/undo", { method: "POST", body: {} });

describe("variants", () => {
  it("turns a standalone component into a set, adds Variant 3, and one undo removes each", async () => {
    const doc = await makeDoc("Variants", [{
      type: "frame", name: "Card", reusable: true, x: 40, y: 60, width: 200, height: 100, layout: "none", fill: "#FFFFFF",
      children: [{ type: "text", name: "Title", x: 10, y: 10, content: "Title" }],
    }]);
    const page = await open(doc, 1);
    await clickCanvas(page, 150, 140);
    await expect.poll(() => inspector(page).getByText("Add a variant to turn this component into a set.").count()).toBe(1);
    await section(page, "Variants").getByRole("button", { name: "Add variant" }).click();

    await expect.poll(async () => byName(await contentOf(doc.id)).Card?.componentSet ?? null, { timeout: 30_000 }).toBe(true);
    const set = byName(await contentOf(doc.id)).Card;
    const { id: _id, children, ...members } = set;
    expect(members).toEqual({
      type: "frame", name: "Card", componentSet: true, x: 40, y: 60, layout: "horizontal", gap: 20, padding: 20,
      stroke: "#9747FF", strokeWidth: 1, cornerRadius: 5,
    });
    expect(children!.map((c) => [c.name, c.variant, c.reusable, c.x ?? null, c.y ?? null])).toEqual([
      ["Property 1=Default", { "Property 1": "Default" }, true, null, null],
      ["Property 1=Variant 2", { "Property 1": "Variant 2" }, true, null, null],
    ]);
    expect(children![1].children!.map((c) => c.content)).toEqual(["Title"]);
    expect(children![1].children![0].id).not.toBe(children![0].children![0].id);

    // The selected component is now the set's first variant.
    await expect.poll(() => section(page, "Variant").count(), { timeout: 30_000 }).toBe(1);
    await section(page, "Variant").getByRole("button", { name: "Add variant" }).click();
    await expect.poll(async () => (byName(await contentOf(doc.id)).Card.children ?? []).map((c) => c.name), { timeout: 30_000 })
      .toEqual(["Property 1=Default", "Property 1=Variant 3", "Property 1=Variant 2"]);

    await undo(doc.id);
    expect(byName(await contentOf(doc.id)).Card.children!.map((c) => c.name)).toEqual(["Property 1=Default", "Property 1=Variant 2"]);
    await undo(doc.id);
    const back = byName(await contentOf(doc.id)).Card;
    expect([back.componentSet, back.reusable, back.x, back.y, back.variant]).toEqual([undefined, true, 40, 60, undefined]);
  });

  it("renames a variant property in every variant, names identical variants, switches an instance's variant", async () => {
    const v = (name: string, map: Record<string, string>, x: number) => ({
      type: "rectangle", reusable: true, name, variant: map, x, y: 0, width: 40, height: 40, fill: "#3366FF",
    });
    const doc = await makeDoc("Set", [
      { type: "frame", name: "Button", componentSet: true, x: 0, y: 0, width: 300, height: 80, layout: "none", fill: "#EEEEEE",
        children: [
          v("Size=Small, State=Default", { Size: "Small", State: "Default" }, 20),
          v("Size=Small, State=Hover", { Size: "Small", State: "Hover" }, 80),
          v("Size=Large, State=Default", { Size: "Large", State: "Default" }, 140),
          v("Copy", { Size: "Large", State: "Default" }, 200),
        ] },
    ]);
    const ids = byName(await contentOf(doc.id));
    await e2e.daemon.api(D(doc.id) + "/edit", { method: "POST", body: { ops: [
      { op: "insert", parent: "document", node: { type: "ref", ref: ids["Size=Small, State=Default"].id, name: "Instance", x: 0, y: 200 } },
    ] } });
    const page = await open(doc, 2);

    await clickCanvas(page, 5, 5);
    const props = section(page, "Variant properties");
    await expect.poll(() => props.getByText("Small, Large").count()).toBe(1);
    await expect.poll(() => props.getByText("Size=Large, State=Default and Copy have the same values; give each variant its own.").count()).toBe(1);
    await commit(props.getByLabel("Variant property Size"), "Scale");
    await expect.poll(async () => byName(await contentOf(doc.id)).Button.children!.map((c) => [c.name, c.variant]), { timeout: 30_000 }).toEqual([
      ["Scale=Small, State=Default", { Scale: "Small", State: "Default" }],
      ["Scale=Small, State=Hover", { Scale: "Small", State: "Hover" }],
      ["Scale=Large, State=Default", { Scale: "Large", State: "Default" }],
      ["Scale=Large, State=Default", { Scale: "Large", State: "Default" }],
    ]);

    await clickCanvas(page, 20, 220);
    const variant = section(page, "Variant");
    await expect.poll(() => variant.getByLabel("Scale").count(), { timeout: 30_000 }).toBe(1);
    expect(await variant.getByLabel("Scale").locator("option").allTextContents()).toEqual(["Scale: Small", "Scale: Large"]);
    await variant.getByLabel("State").selectOption("Hover");
    const instanceRef = async () => byName(await contentOf(doc.id)).Instance.ref;
    await expect.poll(instanceRef, { timeout: 30_000 }).toBe(ids["Size=Small, State=Hover"].id);
    await expect.poll(() => variant.getByLabel("State").inputValue(), { timeout: 30_000 }).toBe("Hover");
    // No variant is Large and Hover: the first Large one is taken.
    await variant.getByLabel("Scale").selectOption("Large");
    await expect.poll(instanceRef, { timeout: 30_000 }).toBe(ids["Size=Large, State=Default"].id);
  });
});

describe("component properties", () => {
  it("adds unique properties, binds a layer, renames and removes them through bindings and instances", async () => {
    const doc = await makeDoc("Properties", [{
      type: "frame", name: "Card", reusable: true, x: 0, y: 0, width: 200, height: 100, layout: "none", fill: "#FFFFFF",
      children: [{ type: "text", name: "Title", x: 20, y: 20, content: "Title", fontSize: 20 }],
    }]);
    const card = byName(await contentOf(doc.id)).Card;
    await e2e.daemon.api(D(doc.id) + "/edit", { method: "POST", body: { ops: [
      { op: "insert", parent: "document", node: { type: "ref", ref: card.id, name: "Copy A", x: 0, y: 200 } },
    ] } });
    const page = await open(doc, 2);
    const nodes = async () => byName(await contentOf(doc.id));

    await clickCanvas(page, 150, 80);
    const props = section(page, "Properties");
    await props.getByRole("button", { name: "+ Text" }).click();
    await expect.poll(async () => Object.keys((await nodes()).Card.properties ?? {}), { timeout: 30_000 }).toEqual(["Text"]);
    await expect.poll(() => props.getByLabel("Name of Text", { exact: true }).count(), { timeout: 30_000 }).toBe(1);
    await props.getByRole("button", { name: "+ Text" }).click();
    await expect.poll(async () => (await nodes()).Card.properties, { timeout: 30_000 }).toEqual({
      Text: { type: "text", default: "Text" }, "Text 2": { type: "text", default: "Text" },
    });

    // The title bound to Text, and the instance given its own value.
    await clickCanvas(page, 30, 30, true);
    const bindings = section(page, "Property bindings");
    await expect.poll(() => bindings.getByLabel("Content property").count(), { timeout: 30_000 }).toBe(1);
    await bindings.getByLabel("Content property").selectOption("Text");
    await expect.poll(async () => (await nodes()).Title.bind, { timeout: 30_000 }).toEqual({ content: "Text" });
    await clickCanvas(page, 150, 280);
    const own = section(page, "Properties");
    await expect.poll(() => own.getByLabel("Text", { exact: true }).inputValue(), { timeout: 30_000 }).toBe("Text");
    await commit(own.getByLabel("Text", { exact: true }), "Hello");
    await expect.poll(async () => (await nodes())["Copy A"].properties, { timeout: 30_000 }).toEqual({ Text: "Hello" });
    // The editor has the new value before the rename is built from it.
    await expect.poll(() => own.getByLabel("Text", { exact: true }).inputValue(), { timeout: 30_000 }).toBe("Hello");

    await clickCanvas(page, 150, 80);
    await commit(props.getByLabel("Name of Text", { exact: true }), "Label");
    await expect.poll(async () => {
      const n = await nodes();
      return [Object.keys(n.Card.properties as object), n.Title.bind, n["Copy A"].properties];
    }, { timeout: 30_000 }).toEqual([["Label", "Text 2"], { content: "Label" }, { Label: "Hello" }]);

    await props.getByRole("group", { name: "Property Label" }).getByRole("button", { name: "Remove property" }).click();
    await expect.poll(async () => {
      const n = await nodes();
      return [n.Card.properties, n.Title.bind ?? null, n["Copy A"].properties ?? null];
    }, { timeout: 30_000 }).toEqual([{ "Text 2": { type: "text", default: "Text" } }, null, null]);
    await undo(doc.id);
    const back = await nodes();
    expect([back.Title.bind, back["Copy A"].properties]).toEqual([{ content: "Label" }, { Label: "Hello" }]);
  });
});
