// The Home composer in Chromium against the real daemon: a prompt creates "Untitled", and the new
// project's agent panel starts the run with the kind's creation guide under the prompt.
import { beforeEach, describe, expect, it } from "vitest";
import { existsSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { session } from "./session";

const e2e = session({ agents: true, context: { viewport: { width: 1300, height: 900 } } });
const { scenarios, agentLog: logFile } = e2e;
writeFileSync(join(scenarios, "hi.json"), JSON.stringify([{ text: "Hello from the fake" }]));

beforeEach(() => rmSync(logFile, { force: true }));

// The text of the first message the fake agent received.
function firstMessage(): string {
  if (!existsSync(logFile)) return "";
  for (const line of readFileSync(logFile, "utf8").trim().split("\n")) {
    const e = JSON.parse(line) as { kind: string; msg?: { type: string; message?: { content: unknown } } };
    if (e.kind !== "in" || e.msg?.type !== "user") continue;
    const c = e.msg.message?.content;
    if (typeof c === "string") return c;
    if (Array.isArray(c)) return c.filter((b: { type: string }) => b.type === "text").map((b: { text: string }) => b.text).join("\n");
  }
  return "";
}

interface Started {
  url: string;
  body: Record<string, unknown>;
}

async function home(): Promise<{ page: Page; starts: Started[] }> {
  const page = await e2e.context.newPage();
  const starts: Started[] = [];
  page.on("request", (req) => {
    if (req.method() === "POST" && /\/agent\/sessions$/.test(new URL(req.url()).pathname)) starts.push({ url: req.url(), body: req.postDataJSON() as Record<string, unknown> });
  });
  await page.goto(`${e2e.daemon.url}/#/`);
  await page.getByRole("radiogroup", { name: "Project type" }).waitFor();
  await page.getByRole("button", { name: /^Choose model, Claude Code/ }).waitFor({ timeout: 90_000 });
  return { page, starts };
}

describe("Home composer", () => {
  it("shows the kinds with their titles, the last one chosen", async () => {
    const { page } = await home();
    const kinds = page.getByRole("radiogroup", { name: "Project type" }).getByRole("radio");
    expect(await kinds.allTextContents()).toEqual(["Landing page", "Mobile app", "Web app", "Slides", "Dashboard", "Something else…"]);
    expect(await kinds.nth(3).getAttribute("title")).toBe("Adds a slides guide under your prompt");
    expect(await kinds.nth(5).getAttribute("title")).toBe("Sends your prompt as it is");
    expect(await kinds.nth(5).getAttribute("aria-checked")).toBe("true");
    expect(await page.getByLabel("Design prompt").getAttribute("placeholder")).toBe("Describe your next big idea… Type / for skills");
    expect(await page.getByRole("button", { name: "Parallel agents, 1 agent" }).textContent()).toContain("1 agent");
    expect(await page.getByRole("button", { name: /^Design iterations/ }).textContent()).toContain("No variants");
  });

  it("creates Untitled and runs the prompt with the Slides guide, sending no parallel settings", async () => {
    const { page, starts } = await home();
    await page.getByRole("radio", { name: "Slides" }).click();
    await page.getByLabel("Design prompt").fill("  scenario:hi A pitch deck for a bakery  ");
    await page.getByLabel("Design prompt").press("Enter");
    await page.waitForURL(/#\/project\/[0-9a-f]+/);
    const id = /#\/project\/([0-9a-f]+)/.exec(page.url())![1];
    await expect.poll(() => starts.length, { timeout: 90_000 }).toBe(1);
    const body = starts[0].body;
    expect(starts[0].url).toContain(`/api/documents/${id}/agent/sessions`);
    for (const k of ["agents", "strategy", "variants", "mode", "sessionId", "agentModels"]) expect(body[k], k).toBeUndefined();
    expect(body.prompt).toMatch(/^scenario:hi A pitch deck for a bakery\n\nCreation guide — Slides: Read guide\/slides\.md and guide\/composition\.md first\./);
    await expect.poll(firstMessage, { timeout: 90_000 }).toContain("scenario:hi A pitch deck for a bakery\n\nCreation guide — Slides: ");
    await expect.poll(() => page.getByTestId("agent-panel").textContent(), { timeout: 90_000 }).toContain("Hello from the fake");
    const doc = await e2e.daemon.api<{ info: { name: string } }>(`/api/documents/${id}`);
    expect(doc.info.name).toBe("Untitled");
    const stored = await page.evaluate(() => JSON.parse(localStorage.getItem("vantle.workspace.v2") ?? "{}").state?.drafts ?? {});
    expect(stored).toEqual({});
  });

  it("sends a Something else… prompt unchanged, with a chosen style by name", async () => {
    const { page, starts } = await home();
    await page.getByRole("button", { name: "Add to context" }).click();
    await page.getByRole("button", { name: "Choose a style" }).click();
    await page.getByRole("dialog", { name: "Choose a style" }).getByRole("button", { name: "Swiss Precision", exact: true }).click();
    await page.getByTestId("attach-input").setInputFiles({ name: "brief.md", mimeType: "text/markdown", buffer: Buffer.from("# Brief\nA poster.") });
    await page.getByTestId("attachment-chip").waitFor();
    await page.getByLabel("Design prompt").fill("scenario:hi Just a poster");
    await page.getByLabel("Design prompt").press("Enter");
    await page.waitForURL(/#\/project\//);
    await expect.poll(() => starts.length, { timeout: 90_000 }).toBe(1);
    expect(starts[0].body.prompt).toBe("scenario:hi Just a poster");
    expect(starts[0].body.style).toBe("Swiss Precision");
    expect(starts[0].body.attachments).toEqual([{ name: "brief.md", mimeType: "text/markdown", data: Buffer.from("# Brief\nA poster.").toString("base64") }]);
    await expect.poll(firstMessage, { timeout: 90_000 }).toContain("scenario:hi Just a poster");
    expect(firstMessage()).not.toContain("Creation guide");
  });

  it("keeps a prompt whose start failed in the project's composer, across a reload, without sending it again", async () => {
    const { page, starts } = await home();
    let refused = 0;
    await page.route(/\/agent\/sessions$/, async (route) => {
      if (route.request().method() !== "POST") return route.fallback();
      refused++;
      await route.fulfill({ status: 409, contentType: "application/json", body: JSON.stringify({ error: "agent busy" }) });
    });
    await page.getByLabel("Design prompt").fill("scenario:hi Kept prompt");
    await page.getByLabel("Design prompt").press("Enter");
    await page.waitForURL(/#\/project\//);
    await page.getByRole("alertdialog").or(page.getByRole("dialog")).filter({ hasText: "The agent could not start" }).waitFor({ timeout: 90_000 });
    expect(refused).toBe(1);
    await expect.poll(() => page.getByLabel("Design prompt").inputValue()).toBe("scenario:hi Kept prompt");
    await page.reload();
    await page.getByLabel("Design prompt").waitFor();
    await expect.poll(() => page.getByLabel("Design prompt").inputValue()).toBe("scenario:hi Kept prompt");
    await page.waitForTimeout(500);
    expect(refused).toBe(1);
    expect(starts).toHaveLength(1);
  });

  it("alerts when the project cannot be created and keeps the prompt", async () => {
    const { page, starts } = await home();
    await page.route(/\/api\/documents$/, (route) =>
      route.request().method() === "POST"
        ? route.fulfill({ status: 500, contentType: "application/json", body: JSON.stringify({ error: "disk full" }) })
        : route.fallback(),
    );
    await page.getByLabel("Design prompt").fill("scenario:hi Try again");
    await page.getByLabel("Design prompt").press("Enter");
    const dialog = page.getByRole("alertdialog").or(page.getByRole("dialog")).filter({ hasText: "Could not create the project" });
    await dialog.waitFor({ timeout: 30_000 });
    expect(await dialog.textContent()).toContain("disk full");
    expect(page.url()).toMatch(/#\/$/);
    await expect.poll(() => page.getByLabel("Design prompt").inputValue()).toBe("scenario:hi Try again");
    expect(starts).toHaveLength(0);
  });
});
