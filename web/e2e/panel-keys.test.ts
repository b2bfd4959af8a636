// Where the keys go after the properties panel, in Chromium against the real daemon: a field
// committed with Enter, or a button pressed with the pointer, lets the next keys go to the canvas.
import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { byName, canvasPoint as at, session } from "./session";

const e2e = session({ context: { viewport: { width: 1440, height: 900 } } });
const { makeDoc, openCanvas: open } = e2e;
const contentOf = e2e.content;

const panel = (page: Page) => page.getByTestId("inspector");

const selected = (page: Page) => page.getByTestId("selection-outline").evaluateAll((els) => els.map((e) => e.getAttribute("data-node-id")));

describe("keys after the properties panel", () => {
  it("after Gap is committed with Enter, T picks the text tool and a line typed on the canvas becomes a text", async () => {
    const doc = await makeDoc("Gap", [{
      type: "frame", name: "Row", x: 0, y: 0, width: 400, height: 140, layout: "horizontal", padding: 20, fill: "#FFFFFF",
      children: [{ type: "rectangle", name: "A", width: 100, height: 100, fill: "#3366FF" }],
    }]);
    const page = await open(doc, 1);
    const p = await at(page, 380, 130);
    await page.mouse.click(p.x, p.y);
    const gap = panel(page).getByLabel("Gap", { exact: true });
    await gap.waitFor({ timeout: 30_000 });
    await gap.click();
    await gap.fill("20");
    await gap.press("Enter");
    await page.keyboard.press("t");
    await expect.poll(() => page.getByRole("button", { name: "Text", exact: true }).getAttribute("aria-pressed")).toBe("true");
    await expect.poll(async () => byName(await contentOf(doc.id)).Row.gap, { timeout: 30_000 }).toBe(20);
    await expect.poll(() => gap.inputValue(), { timeout: 30_000 }).toBe("20");

    // The text tool opens its box on the canvas; the letters typed there are text, not tools.
    const q = await at(page, 100, 400);
    await page.mouse.click(q.x, q.y);
    await page.getByTestId("text-editor").waitFor({ timeout: 30_000 });
    await page.keyboard.type("Hello there");
    await page.keyboard.press("Escape");
    await expect.poll(async () => Object.values(byName(await contentOf(doc.id))).filter((n) => n.type === "text").map((n) => n.content),
      { timeout: 30_000 }).toEqual(["Hello there"]);
    expect(await page.getByRole("button", { name: "Select tool" }).getAttribute("aria-pressed")).toBe("true");
  });

  it("Enter right after \"+ Text\" adds no second property: it goes to the canvas and selects the first layer inside", async () => {
    const doc = await makeDoc("Props", [{
      type: "frame", name: "Card", reusable: true, x: 0, y: 0, width: 200, height: 100, layout: "none", fill: "#FFFFFF",
      children: [{ type: "text", name: "Title", x: 20, y: 20, content: "Title", fontSize: 20 }],
    }]);
    const page = await open(doc, 1);
    const p = await at(page, 150, 80);
    await page.mouse.click(p.x, p.y);
    const props = panel(page).getByRole("region", { name: "Properties", exact: true });
    await props.getByRole("button", { name: "+ Text" }).click();
    await expect.poll(() => props.getByLabel("Name of Text", { exact: true }).count(), { timeout: 30_000 }).toBe(1);
    await page.keyboard.press("Enter");
    const title = byName(await contentOf(doc.id)).Title;
    await expect.poll(() => selected(page), { timeout: 30_000 }).toEqual([title.id]);
    expect(Object.keys(byName(await contentOf(doc.id)).Card.properties ?? {})).toEqual(["Text"]);
  });
});
