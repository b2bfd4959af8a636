// The prompt composer in Chromium against the real daemon: attachments and their preparation, the
// "/" menu with installed skills, parallel agents and per-slot models, the compact command, styles
// and their previews. What a send carries is read from the page's own requests.
import { beforeAll, describe, expect, it } from "vitest";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { noisyPng } from "./png";
import { session, type DocInfo } from "./session";

const e2e = session({ agents: true, context: { viewport: { width: 1300, height: 860 } } });
const { create, scenarios } = e2e;
writeFileSync(join(scenarios, "hi.json"), JSON.stringify([{ text: "Hi there" }]));

interface Started {
  body: Record<string, unknown>;
}

// Every start request the page sends, in order.
function watchStarts(page: Page): Started[] {
  const starts: Started[] = [];
  page.on("request", (req) => {
    if (req.method() === "POST" && /\/agent\/sessions$/.test(new URL(req.url()).pathname)) starts.push({ body: req.postDataJSON() as Record<string, unknown> });
  });
  return starts;
}

async function openDoc(doc: DocInfo): Promise<{ page: Page; starts: Started[] }> {
  const page = await e2e.context.newPage();
  const starts = watchStarts(page);
  await page.goto(`${e2e.daemon.url}/#/project/${doc.id}`);
  await page.getByLabel("Design prompt").waitFor();
  await page.getByRole("button", { name: /^Choose model, Claude Code/ }).waitFor({ timeout: 90_000 });
  return { page, starts };
}

const composer = (page: Page) => page.getByTestId("prompt-composer");
const chips = (page: Page) => composer(page).getByTestId("attachment-chip");
const errorLine = (page: Page) => composer(page).getByRole("alert");

async function attach(page: Page, files: { name: string; mimeType: string; buffer: Buffer }[]) {
  await page.getByTestId("attach-input").setInputFiles(files);
}

async function sendText(page: Page, text: string) {
  await page.getByLabel("Design prompt").fill(text);
  await page.getByLabel("Design prompt").press("Enter");
}

// The pixel size of base64 image data, decoded by the page.
const sizeOf = (page: Page, data: string, type: string) =>
  page.evaluate(
    async ([d, t]) => {
      const bytes = Uint8Array.from(atob(d), (c) => c.charCodeAt(0));
      const bmp = await createImageBitmap(new Blob([bytes], { type: t }));
      return [bmp.width, bmp.height];
    },
    [data, type] as const,
  );

async function installSkill(name: string, description: string) {
  const text = `---\nname: ${name}\ndescription: ${description}\n---\n# ${name}\n`;
  await e2e.daemon.api("/api/agent/skills", {
    method: "POST",
    body: { files: [{ path: "SKILL.md", data: Buffer.from(text).toString("base64") }], name },
  });
}

const options = (page: Page) => page.getByRole("listbox", { name: "Commands and skills" }).getByRole("option");
// The names the menu lists, in order.
const optionNames = (page: Page) => options(page).locator(".composer-option-name").allTextContents();

describe("prompt composer attachments", () => {
  it("prepares large images, keeps small ones, refuses big text and keeps four", async () => {
    const doc = await create("Attachments");
    const { page, starts } = await openDoc(doc);
    const big = noisyPng(2600, 400);
    const small = noisyPng(1000, 500);
    expect(big.length).toBeGreaterThan(3_000_000);
    expect(small.length).toBeGreaterThan(1_400_000);
    expect(small.length).toBeLessThan(2_097_152);

    await attach(page, [{ name: "data.csv", mimeType: "text/csv", buffer: Buffer.alloc(250 * 1024, "a,b\n") }]);
    await expect.poll(() => errorLine(page).textContent()).toBe("data.csv is over 200 KB. Attach the part the design needs.");
    expect(await chips(page).count()).toBe(0);

    await attach(page, [{ name: "broken.gif", mimeType: "image/gif", buffer: Buffer.from("GIF89a not really") }]);
    await expect.poll(() => errorLine(page).textContent()).toBe("This image could not be read. Try a PNG, JPG, or WebP file.");
    await attach(page, [
      { name: "big.png", mimeType: "image/png", buffer: big },
      { name: "small.png", mimeType: "image/png", buffer: small },
    ]);
    await expect.poll(() => chips(page).count(), { timeout: 90_000 }).toBe(2);
    expect(await errorLine(page).count()).toBe(0);
    await sendText(page, "scenario:hi Use these");
    await expect.poll(() => starts.length, { timeout: 90_000 }).toBe(1);
    const sent = starts[0].body.attachments as { name: string; mimeType: string; data: string }[];
    expect(sent.map((a) => [a.name, a.mimeType])).toEqual([["big.webp", "image/webp"], ["small.png", "image/png"]]);
    expect(await sizeOf(page, sent[0].data, "image/webp")).toEqual([2048, 315]);
    expect(Buffer.from(sent[1].data, "base64").equals(small)).toBe(true);
    expect(await chips(page).count()).toBe(0);

    const tiny = noisyPng(8, 8);
    await attach(page, [1, 2, 3, 4, 5].map((i) => ({ name: `shot${i}.png`, mimeType: "image/png", buffer: tiny })));
    await expect.poll(() => chips(page).count()).toBe(4);
    expect(await chips(page).locator("img").evaluateAll((els) => els.map((e) => e.getAttribute("alt")))).toEqual(["shot1.png", "shot2.png", "shot3.png", "shot4.png"]);
  });

  it("names pasted images and SVG documents and shows SVG only as an image", async () => {
    const doc = await create("Paste");
    const { page } = await openDoc(doc);
    const png = noisyPng(4, 4).toString("base64");
    const svg = '<?xml version="1.0" encoding="UTF-8"?>\n<!-- drawn by hand -->\n<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><rect width="10" height="10" fill="red"/></svg>\n';
    const paste = (files: { name: string; type: string; b64: string }[], text: string) =>
      page.getByLabel("Design prompt").evaluate(
        (el, [list, t]) => {
          const dt = new DataTransfer();
          for (const f of list) dt.items.add(new File([Uint8Array.from(atob(f.b64), (c) => c.charCodeAt(0))], f.name, { type: f.type }));
          if (t) dt.setData("text/plain", t);
          el.dispatchEvent(new ClipboardEvent("paste", { clipboardData: dt, bubbles: true, cancelable: true }));
        },
        [files, text] as const,
      );
    await paste([{ name: "image.png", type: "image/png", b64: png }], "");
    await expect.poll(() => chips(page).count()).toBe(1);
    await paste([], svg);
    await expect.poll(() => chips(page).count()).toBe(2);
    const imgs = await chips(page).locator("img").evaluateAll((els) => els.map((e) => [e.getAttribute("alt"), e.getAttribute("src")?.slice(0, 5)]));
    expect(imgs).toEqual([["Pasted image 1.png", "blob:"], ["Pasted SVG 2.svg", "blob:"]]);
    expect(await composer(page).locator("svg rect").count()).toBe(0);
    expect(await page.getByLabel("Design prompt").inputValue()).toBe("");
    // A removed chip gives up its object address.
    const src = await chips(page).nth(1).locator("img").getAttribute("src");
    await composer(page).getByRole("button", { name: "Remove Pasted SVG 2.svg" }).click();
    await expect.poll(() => chips(page).count()).toBe(1);
    const alive = await page.evaluate((u) => fetch(u!).then(() => true, () => false), src);
    expect(alive).toBe(false);
  });
});

describe("the / menu", () => {
  beforeAll(async () => {
    await installSkill("review-list", "A review checklist.");
    await installSkill("prereview", "Checks before a review.");
    await installSkill("brand-voice", "Tone for every review of copy.");
    await installSkill("grid-method", "A layout method.");
    await installSkill("color-rules", "Colour usage.");
  });

  it("lists name matches first, descriptions from three characters, and Enter makes a chip", async () => {
    const doc = await create("Slash");
    const { page, starts } = await openDoc(doc);
    const field = page.getByLabel("Design prompt");
    await field.fill("Tighten it /re");
    const ours = ["/review-list", "/prereview", "/brand-voice"];
    const shown = async () => (await options(page).allTextContents()).map((t) => ours.find((n) => t.startsWith(n)) ?? (t.startsWith("Add SKILL.md") ? "add" : null)).filter(Boolean);
    await expect.poll(shown).toEqual(["/review-list", "/prereview", "add"]);
    await field.press("v");
    await expect.poll(shown).toEqual(["/review-list", "/prereview", "/brand-voice", "add"]);
    // Every listed skill's name holds "rev" until the description matches; the first is picked.
    const all = await optionNames(page);
    const first = all[0].slice(1);
    expect(first.startsWith("rev")).toBe(true);
    expect(all.indexOf("/brand-voice")).toBe(all.length - 2);
    await field.press("Enter");
    await expect.poll(() => field.inputValue()).toBe("Tighten it ");
    expect(await page.getByRole("listbox", { name: "Commands and skills" }).count()).toBe(0);
    await expect.poll(() => composer(page).getByText(`/${first}`, { exact: true }).count()).toBe(1);
    expect(await composer(page).getByText(`/${first}`, { exact: true }).locator("..").getAttribute("title")).toMatch(new RegExp(`^The agent follows ${first} for this prompt`));
    // The picked skill leaves the menu.
    await field.pressSequentially("/rev");
    await expect.poll(async () => (await optionNames(page)).includes("/review-list")).toBe(true);
    expect(await optionNames(page)).not.toContain(`/${first}`);
    await field.fill("Tighten it ");

    // Three more, then a fifth is refused.
    for (const q of ["/prer", "/brand", "/grid"]) {
      await field.press("End");
      await field.pressSequentially(q);
      await options(page).first().waitFor();
      await field.press("Tab");
    }
    await field.pressSequentially("/color");
    await options(page).first().waitFor();
    await field.press("Enter");
    await expect.poll(() => errorLine(page).textContent()).toBe("Invoke at most 4 skills in one prompt.");

    await field.fill("scenario:hi With skills");
    await field.press("Enter");
    await expect.poll(() => starts.length, { timeout: 90_000 }).toBe(1);
    const skills = await e2e.daemon.api<{ skills: { id: string; name: string }[] }>("/api/agent/skills");
    const idOf = (n: string) => skills.skills.find((s) => s.name === n)!.id;
    expect(starts[0].body.skills).toEqual([first, "prereview", "brand-voice", "grid-method"].map(idOf));
  });

  it("installs a skill from the menu as a chip", async () => {
    const doc = await create("Install");
    const { page } = await openDoc(doc);
    const field = page.getByLabel("Design prompt");
    await field.fill("/");
    const chooser = page.waitForEvent("filechooser");
    await options(page).filter({ hasText: "Add SKILL.md or .zip…" }).click();
    await (await chooser).setFiles({ name: "SKILL.md", mimeType: "text/markdown", buffer: Buffer.from("---\nname: fresh-skill\ndescription: Brand new.\n---\n# Fresh\n") });
    await expect.poll(() => composer(page).getByText("/fresh-skill").count(), { timeout: 30_000 }).toBe(1);
    expect(await field.inputValue()).toBe("");
    const skills = await e2e.daemon.api<{ skills: { name: string }[] }>("/api/agent/skills");
    expect(skills.skills.some((s) => s.name === "fresh-skill")).toBe(true);
  });
});

describe("agents, models and commands", () => {
  it("sends agentModels only when an added agent has its own model", async () => {
    const doc = await create("Slots");
    const { page, starts } = await openDoc(doc);
    await page.getByRole("button", { name: "Parallel agents, 1 agent" }).click();
    const pop = page.getByRole("dialog", { name: "Parallel agents settings" });
    await pop.getByRole("button", { name: "2x" }).click();
    await pop.getByRole("button", { name: "Split Work" }).click();
    await pop.getByRole("listitem").filter({ hasText: "Charcoal" }).click();
    await pop.getByText("Model for Charcoal").waitFor();
    await pop.getByRole("button", { name: /Claude Haiku 4\.5/ }).click();
    await page.keyboard.press("Escape");
    await sendText(page, "scenario:hi Split it");
    await expect.poll(() => starts.length, { timeout: 90_000 }).toBe(1);
    const main = starts[0].body;
    expect(main.agents).toEqual([{ backend: "claude", model: "claude-fable-5-1" }, { backend: "claude", model: "claude-haiku-4-5" }]);
    expect(main).toMatchObject({ strategy: "Split Work", variants: 1, mode: "Layout" });
  });

  it("runs three agents side by side as one conversation of Graphite, Charcoal and Pastel", async () => {
    const doc = await create("Three");
    const { page, starts } = await openDoc(doc);
    await page.getByRole("button", { name: "Parallel agents, 1 agent" }).click();
    await page.getByRole("dialog", { name: "Parallel agents settings" }).getByRole("button", { name: "3x" }).click();
    await page.keyboard.press("Escape");
    expect(await page.getByRole("button", { name: "Parallel agents, 3 agents" }).textContent()).toContain("3");
    await sendText(page, "scenario:hi Three ways");
    await expect.poll(() => starts.length, { timeout: 90_000 }).toBe(1);
    expect(starts[0].body).toMatchObject({ agents: 3, strategy: "Side by Side", variants: 1, mode: "Layout" });
    expect(starts[0].body.sessionId).toBeUndefined();
    const tabs = page.getByRole("tablist", { name: "Agents in this conversation" }).getByRole("tab");
    await expect.poll(() => tabs.count(), { timeout: 90_000 }).toBe(3);
    const labels = await tabs.allTextContents();
    expect(labels.map((l) => l.split(" ")[0])).toEqual(["Graphite", "Charcoal", "Pastel"]);
  });

  it("sends /compact as the compact command of the conversation", async () => {
    const doc = await create("Compact");
    const { page, starts } = await openDoc(doc);
    await sendText(page, "scenario:hi Start");
    await expect.poll(() => page.getByTestId("agent-panel").textContent(), { timeout: 90_000 }).toMatch(/Finished in/);
    const field = page.getByLabel("Design prompt");
    await field.fill("/comp");
    await expect.poll(() => options(page).first().textContent()).toContain("/compact");
    await field.press("Enter");
    await expect.poll(() => starts.length, { timeout: 90_000 }).toBe(2);
    expect(starts[1].body).toMatchObject({ command: "compact", prompt: "/compact", backend: "claude", sessionId: expect.any(String) });
    expect(await field.inputValue()).toBe("");
    // "/clear" starts a new conversation: the next prompt continues no session.
    await expect.poll(() => page.getByTestId("agent-panel").textContent(), { timeout: 90_000 }).toMatch(/Finished in[^]*Finished in/);
    await field.fill("/cle");
    await expect.poll(async () => (await optionNames(page))[0]).toBe("/clear");
    await field.press("Enter");
    await expect.poll(() => page.getByLabel("Conversation").inputValue()).toBe("");
    await sendText(page, "scenario:hi Fresh");
    await expect.poll(() => starts.length, { timeout: 90_000 }).toBe(3);
    expect(starts[2].body.sessionId).toBeUndefined();
  });
});

describe("styles", () => {
  it("sends a chosen style by name", async () => {
    const doc = await create("Styled");
    const { page, starts } = await openDoc(doc);
    await page.getByRole("button", { name: "Add to context" }).click();
    await page.getByRole("dialog", { name: "Add to context" }).getByRole("button", { name: "Choose a style" }).click();
    const picker = page.getByRole("dialog", { name: "Choose a style" });
    await picker.getByLabel("Search styles…").fill("keynote");
    await picker.getByRole("button", { name: "Preview Keynote Stage" }).click();
    const preview = page.getByRole("dialog", { name: "Keynote Stage" });
    await expect.poll(() => preview.locator("img").evaluate((img: HTMLImageElement) => img.complete && img.naturalWidth)).toBeGreaterThan(0);
    await preview.getByRole("button", { name: "Use this style" }).click();
    await expect.poll(() => page.getByRole("dialog", { name: "Choose a style" }).count()).toBe(0);
    expect(await composer(page).getByRole("button", { name: "Remove the style Keynote Stage" }).count()).toBe(1);
    expect(await page.getByRole("button", { name: "Add attachment" }).count()).toBe(1);
    await sendText(page, "scenario:hi In style");
    await expect.poll(() => starts.length, { timeout: 90_000 }).toBe(1);
    expect(starts[0].body.style).toBe("Keynote Stage");
  });

  it("serves both previews of every visible style as WebP", async () => {
    const { styles } = await e2e.daemon.api<{ styles: { name: string; kind: string }[] }>("/api/styles");
    const visible = styles.filter((s) => s.kind !== "Social media posts" && s.kind !== "Business cards and print");
    expect(visible).toHaveLength(69);
    const slug = (n: string) => n.toLowerCase().replace(/[^a-z0-9]+/g, "-").replace(/^-+|-+$/g, "");
    for (const s of visible) {
      for (const path of [`/styles/${slug(s.name)}.webp`, `/styles/large/${slug(s.name)}.webp`]) {
        const res = await fetch(e2e.daemon.url + path);
        expect(res.status, path).toBe(200);
        expect(res.headers.get("content-type"), path).toBe("image/webp");
        const bytes = Buffer.from(await res.arrayBuffer());
        expect(bytes.subarray(8, 12).toString(), path).toBe("WEBP");
      }
    }
  });
});
