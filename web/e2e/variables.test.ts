// The Variables tab in Chromium against the real daemon: colour variables (new, rename with every
// reference following, refused names, remove, themed rows and usage) and text styles (new,
// rename sent as {from, to}, refused names, fields, bound values, groups, search and empty
// states); "Edit variables…" in a colour field opens the tab.
import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { session, type DocInfo, byName } from "./session";


const e2e = session({ context: { viewport: { width: 1400, height: 900 } } });
const { D, create, edit } = e2e;
const contentOf = e2e.content;


async function makeDoc(name: string, ops: unknown[]): Promise<DocInfo> {
  const doc = await create(name);
  if (ops.length) await edit(doc.id, ops);
  return doc;
}

async function openVariables(doc: DocInfo): Promise<Page> {
  const page = await e2e.context.newPage();
  await page.goto(`${e2e.daemon.url}/#/project/${doc.id}`);
  await page.getByRole("tablist", { name: "Workspace panels" }).getByRole("tab", { name: "Variables" }).click();
  await expect.poll(() => page.getByTestId("variables-tab").count(), { timeout: 90_000 }).toBe(1);
  return page;
}

const tab = (page: Page) => page.getByTestId("variables-tab");
const colours = (page: Page) => tab(page).getByRole("region", { name: "Color variables" });
const styles = (page: Page) => tab(page).getByRole("region", { name: "Text styles" });
const row = (page: Page, name: string) => tab(page).getByRole("group", { name, exact: true });

async function commit(field: ReturnType<Page["getByLabel"]>, value: string) {
  await field.fill(value);
  await field.press("Enter");
}

const toastShown = (page: Page, text: string) => expect.poll(() => page.getByText(text, { exact: true }).count(), { timeout: 30_000 }).toBeGreaterThan(0);

const rect = (name: string, props: Record<string, unknown>, x: number) =>
  ({ op: "insert", parent: "document", node: { type: "rectangle", name, x, y: 0, width: 60, height: 60, ...props } });

describe("color variables", () => {
  it("renames brand to accent in fills, strokes and gradient stops, leaving look-alikes alone", async () => {
    const doc = await makeDoc("Rename", [
      { op: "variables", variables: {
        brand: { type: "color", value: "#FF0000" },
        "brand-dark": { type: "color", value: "#880000" },
        bg: { type: "color", value: [{ value: "#FAFAF7", theme: { mode: "light" } }, { value: "#141414", theme: { mode: "dark" } }] },
      } },
      rect("Solid", { fill: "$brand", stroke: "$brand", strokeWidth: 2 }, 0),
      rect("Gradient", { fill: { type: "gradient", gradientType: "linear", rotation: 0, colors: [{ color: "$brand", position: 0 }, { color: "#FFFFFF", position: 1 }] } }, 100),
      rect("Dark", { fill: "$brand-dark" }, 200),
      rect("Themed", { fill: "$bg" }, 300),
      { op: "insert", parent: "document", node: { type: "text", name: "Words", x: 0, y: 100, content: "Pay $brand fees" } },
    ]);
    const page = await openVariables(doc);
    await expect.poll(() => row(page, "brand").getByText("2 layers").count(), { timeout: 30_000 }).toBe(1);
    await expect.poll(() => row(page, "brand-dark").getByText("1 layer", { exact: true }).count()).toBe(1);
    await expect.poll(() => row(page, "bg").getByText("Themed: light #FAFAF7, dark #141414. Agents edit themed values for now.").count()).toBe(1);

    // Refused names leave everything as it was.
    await commit(row(page, "brand").getByLabel("Name of brand"), "has space");
    await toastShown(page, "Variable names use letters, digits, dots, dashes and underscores.");
    await commit(row(page, "brand").getByLabel("Name of brand"), "brand-dark");
    await toastShown(page, "brand-dark is already a variable.");

    await commit(row(page, "brand").getByLabel("Name of brand"), "accent");
    await expect.poll(async () => Object.keys((await contentOf(doc.id)).variables as object).sort(), { timeout: 30_000 })
      .toEqual(["accent", "bg", "brand-dark"]);
    const n = byName(await contentOf(doc.id));
    expect([n.Solid.fill, n.Solid.stroke]).toEqual(["$accent", "$accent"]);
    expect((n.Gradient.fill as { colors: { color: string }[] }).colors.map((c) => c.color)).toEqual(["$accent", "#FFFFFF"]);
    expect(n.Dark.fill).toBe("$brand-dark");
    expect(n.Words.content).toBe("Pay $brand fees");

    // One edit: one undo brings brand and its references back.
    await e2e.daemon.api(D(doc.id) + "/undo", { method: "POST", body: {} });
    const back = await contentOf(doc.id);
    expect(Object.keys(back.variables as object).sort()).toEqual(["bg", "brand", "brand-dark"]);
    expect(byName(back).Solid.fill).toBe("$brand");
  });

  it("removes a used plain variable by writing its colour, refuses a used themed one, names new ones", async () => {
    const doc = await makeDoc("Remove", [
      { op: "variables", variables: {
        brand: { type: "color", value: "#FF0000" },
        bg: { type: "color", value: [{ value: "#FAFAF7", theme: { mode: "light" } }, { value: "#141414", theme: { mode: "dark" } }] },
      } },
      rect("Solid", { fill: "$brand" }, 0),
      rect("Themed", { fill: "$bg" }, 100),
    ]);
    const page = await openVariables(doc);
    await expect.poll(() => row(page, "bg").getByText("1 layer", { exact: true }).count(), { timeout: 30_000 }).toBe(1);

    await row(page, "bg").getByRole("button", { name: "Remove bg" }).click();
    await toastShown(page, "bg has a color per theme, and 1 layer uses it. Point them at another color first.");
    expect(Object.keys((await contentOf(doc.id)).variables as object).sort()).toEqual(["bg", "brand"]);

    await row(page, "brand").getByRole("button", { name: "Remove brand" }).click();
    await expect.poll(async () => byName(await contentOf(doc.id)).Solid.fill, { timeout: 30_000 }).toBe("#FF0000");
    expect(Object.keys((await contentOf(doc.id)).variables as object)).toEqual(["bg"]);

    await colours(page).getByRole("button", { name: "New variable" }).click();
    await expect.poll(() => row(page, "color").count(), { timeout: 30_000 }).toBe(1);
    await colours(page).getByRole("button", { name: "New variable" }).click();
    await expect.poll(async () => (await contentOf(doc.id)).variables, { timeout: 30_000 }).toMatchObject({
      color: { type: "color", value: "#000000" }, "color-2": { type: "color", value: "#000000" },
    });
    await expect.poll(() => row(page, "color").getByText("Unused").count()).toBe(1);

    // A plain variable's colour field writes its value.
    await commit(row(page, "color").getByLabel("color color", { exact: true }), "#12ab34");
    await expect.poll(async () => ((await contentOf(doc.id)).variables as Record<string, unknown>).color, { timeout: 30_000 })
      .toEqual({ type: "color", value: "#12AB34" });
  });

  it("shows the empty states and filters by the search", async () => {
    const doc = await makeDoc("Empty", []);
    const page = await openVariables(doc);
    await expect.poll(() => colours(page).getByText("No color variables yet.").count()).toBe(1);
    expect(await colours(page).getByText("Make one here, then pick it in any color field.").count()).toBe(1);
    expect(await styles(page).getByText("No text styles yet. Make one here, or from a text layer in the Inspector.").count()).toBe(1);
    await colours(page).getByRole("button", { name: "New variable" }).click();
    await styles(page).getByRole("button", { name: "New style" }).click();
    await expect.poll(() => row(page, "Text style").count(), { timeout: 30_000 }).toBe(1);
    await expect.poll(() => row(page, "color").count(), { timeout: 30_000 }).toBe(1);
    await page.getByLabel("Search variables…").fill("zzz");
    await expect.poll(() => colours(page).getByText("No matching variables.").count()).toBe(1);
    expect(await styles(page).getByText("No matching text styles.").count()).toBe(1);
  });

  it("opens from a colour field's Edit variables…", async () => {
    const doc = await makeDoc("Open", [rect("Box", { fill: "#3366FF" }, 0)]);
    const page = await e2e.context.newPage();
    await page.goto(`${e2e.daemon.url}/#/project/${doc.id}`);
    await expect.poll(() => page.getByTestId("canvas-world").locator("iframe").count(), { timeout: 90_000 }).toBe(1);
    await expect.poll(async () => (await page.getByTestId("canvas-world").getAttribute("data-viewport")) !== "0 0 1", { timeout: 30_000 }).toBe(true);
    const [x, y, zoom] = ((await page.getByTestId("canvas-world").getAttribute("data-viewport")) ?? "").split(" ").map(Number);
    const r = (await page.getByTestId("canvas").boundingBox())!;
    await page.mouse.click(r.x + x + 30 * zoom, r.y + y + 30 * zoom);
    const fill = page.getByTestId("inspector").getByRole("region", { name: "Fill", exact: true });
    await fill.getByRole("button", { name: /variables$/ }).first().click();
    await fill.getByRole("menuitem", { name: "Edit variables…" }).click();
    await expect.poll(() => page.getByTestId("variables-tab").count(), { timeout: 30_000 }).toBe(1);
    expect(await page.getByRole("tab", { name: "Variables" }).getAttribute("aria-selected")).toBe("true");
  });
});

describe("text styles", () => {
  it("makes, renames (sent as from and to), refuses names, edits fields and shows bound values", async () => {
    const doc = await makeDoc("Styles", [
      { op: "variables", variables: { "h1-size": { type: "number", value: 32 } } },
      { op: "textStyles", textStyles: { "Heading/H1": { fontFamily: "Inter", fontSize: "$h1-size", fontWeight: 700 } } },
      { op: "insert", parent: "document", node: { type: "text", name: "Title", x: 0, y: 0, content: "Hello", textStyle: "Heading/H1" } },
    ]);
    const page = await openVariables(doc);
    const h1 = row(page, "Heading/H1");
    await expect.poll(() => h1.getByText("1 layer", { exact: true }).count(), { timeout: 30_000 }).toBe(1);
    expect(await h1.getByText("Size follows $h1-size").count()).toBe(1);
    expect(await h1.getByText("Inter · 32 · 700").count()).toBe(1);
    expect(await styles(page).getByRole("group", { name: "Heading", exact: true }).getByRole("heading", { name: "Heading" }).count()).toBe(1);

    await styles(page).getByRole("button", { name: "New style" }).click();
    await expect.poll(() => row(page, "Text style").count(), { timeout: 30_000 }).toBe(1);
    await styles(page).getByRole("button", { name: "New style" }).click();
    await expect.poll(async () => (await contentOf(doc.id)).textStyles, { timeout: 30_000 }).toMatchObject({
      "Text style": { fontFamily: "Inter", fontSize: 16, lineHeight: 1.4 },
      "Text style 2": { fontFamily: "Inter", fontSize: 16, lineHeight: 1.4 },
    });
    await expect.poll(() => row(page, "Text style 2").getByText("Unused").count(), { timeout: 30_000 }).toBe(1);

    await commit(row(page, "Text style").getByLabel("Name of Text style", { exact: true }), "$title");
    await toastShown(page, "Style names cannot be empty or begin with $.");
    await commit(row(page, "Text style").getByLabel("Name of Text style", { exact: true }), "Text style 2");
    await toastShown(page, "Text style 2 is already a text style.");

    const sent = page.waitForRequest((req) => req.url().endsWith("/edit") && req.method() === "POST");
    await commit(h1.getByLabel("Name of Heading/H1"), "Heading/Display");
    const body = (await sent).postDataJSON() as { ops: unknown[] };
    expect(body.ops).toEqual([{ op: "textStyles", rename: { from: "Heading/H1", to: "Heading/Display" } }]);
    await expect.poll(async () => byName(await contentOf(doc.id)).Title.textStyle, { timeout: 30_000 }).toBe("Heading/Display");

    // Each field writes the whole style; an emptied font removes the key.
    const ts = row(page, "Text style");
    await commit(ts.getByLabel("Size", { exact: true }), "24");
    await expect.poll(async () => ((await contentOf(doc.id)).textStyles as Record<string, unknown>)["Text style"], { timeout: 30_000 })
      .toEqual({ fontFamily: "Inter", fontSize: 24, lineHeight: 1.4 });
    await expect.poll(() => ts.getByText("Inter · 24/1.4 · 400").count(), { timeout: 30_000 }).toBe(1);
    await commit(ts.getByLabel("Font", { exact: true }), "");
    await expect.poll(async () => ((await contentOf(doc.id)).textStyles as Record<string, unknown>)["Text style"], { timeout: 30_000 })
      .toEqual({ fontSize: 24, lineHeight: 1.4 });

    await row(page, "Text style 2").getByRole("button", { name: "Remove Text style 2" }).click();
    await expect.poll(async () => Object.keys((await contentOf(doc.id)).textStyles as object).sort(), { timeout: 30_000 })
      .toEqual(["Heading/Display", "Text style"]);
  });
});
