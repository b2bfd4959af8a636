// The agent panel in Chromium against the real daemon, with a fake Claude Code program that
// plays scripted runs through the daemon's own tool server.
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { existsSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { session, type DocInfo } from "./session";

let leakServer: Server;
const leaks: string[] = [];
let leakPort = 0;

// Registered before the session: the server is up before the daemon starts and closes after it stops.
beforeAll(async () => {
  leakServer = createServer((req, res) => {
    leaks.push(req.url ?? "");
    res.end();
  });
  await new Promise<void>((r) => leakServer.listen(0, "127.0.0.1", () => r()));
  leakPort = (leakServer.address() as AddressInfo).port;
});

afterAll(() => {
  leakServer?.close();
});

const e2e = session({ agents: true, context: { viewport: { width: 1300, height: 860 }, acceptDownloads: true } });
const { create, scenarios, agentLog: logFile } = e2e;

beforeEach(() => {
  rmSync(logFile, { force: true });
});

interface LogEntry {
  kind: string;
  [key: string]: unknown;
}
const logged = (): LogEntry[] =>
  existsSync(logFile) ? readFileSync(logFile, "utf8").trim().split("\n").filter(Boolean).map((l) => JSON.parse(l) as LogEntry) : [];

function scenario(name: string, steps: unknown[]): void {
  writeFileSync(join(scenarios, name + ".json"), JSON.stringify(steps));
}

async function openDoc(doc: DocInfo): Promise<Page> {
  const page = await e2e.context.newPage();
  await page.goto(`${e2e.daemon.url}/#/project/${doc.id}`);
  await page.getByLabel("Design prompt").waitFor();
  // The backends are read: the composer offers the fake Claude Code.
  await page.getByRole("button", { name: /^Choose model, Claude Code/ }).waitFor({ timeout: 90_000 });
  return page;
}

async function send(page: Page, text: string): Promise<void> {
  await page.getByLabel("Design prompt").fill(text);
  await page.getByLabel("Design prompt").press("Enter");
}

const insertFrame = (name: string, x = 0) =>
  `Insert("document", {type: "frame", name: ${JSON.stringify(name)}, x: ${x}, y: 0, width: 320, height: 200, fill: "#FFFFFF"});`;

const panel = (page: Page) => page.getByTestId("agent-panel");

describe("agent panel with a fake Claude Code", () => {
  it("runs a prompt to its footer and shows the new frame on the canvas", async () => {
    const doc = await create("Roastery");
    scenario("basic", [
      { thinking: "Planning the card" },
      { text: `I'll design a **card**.\n\n![leak](http://127.0.0.1:${leakPort}/leak.png)` },
      { execute: insertFrame("Coffee card", 400), filePath: doc.path },
      { text: "Done." },
      { usage: { input_tokens: 1200, cache_read_input_tokens: 200, cache_creation_input_tokens: 0, output_tokens: 300 } },
    ]);
    const page = await openDoc(doc);
    await expect.poll(() => page.getByRole("tab", { name: "Agents" }).getAttribute("aria-selected")).toBe("true");
    await send(page, "scenario:basic Design a card");
    await expect.poll(() => panel(page).textContent(), { timeout: 90_000 }).toMatch(/Finished in \d+s · 1\.5k tokens/);
    const text = (await panel(page).textContent()) ?? "";
    expect(text).toContain("Designed");
    expect(text).toContain("Thought");
    expect(text).toContain(`![leak](http://127.0.0.1:${leakPort}/leak.png)`);
    expect(leaks).toEqual([]);
    await panel(page).getByRole("button", { name: "Show on canvas" }).click();
    await expect
      .poll(async () => page.getByTestId("selection-outline").evaluateAll((els) => els.map((e) => e.getAttribute("data-node-id"))))
      .toHaveLength(1);
    const ids = await page.getByTestId("selection-outline").evaluateAll((els) => els.map((e) => e.getAttribute("data-node-id")));
    const root = JSON.parse((await e2e.daemon.api<{ content: string }>(`/api/documents/${doc.id}`)).content) as { children: { id: string; name: string }[] };
    expect(ids).toEqual([root.children.find((c) => c.name === "Coffee card")!.id]);
    await page.close();
  });

  it("brings Allow, Deny and Switch to Auto to the agent", async () => {
    const doc = await create("Permissions");
    scenario("perm", [
      { permission: { tool: "Bash", input: { command: "ls one" } } },
      { permission: { tool: "Bash", input: { command: "ls two" } } },
      { permission: { tool: "Bash", input: { command: "ls three" } } },
    ]);
    const page = await openDoc(doc);
    await send(page, "scenario:perm Check files");
    await panel(page).getByRole("button", { name: "Allow" }).click({ timeout: 90_000 });
    await expect.poll(() => panel(page).textContent()).toContain("Allowed Bash ls one");
    await panel(page).getByRole("button", { name: "Deny" }).click();
    await expect.poll(() => panel(page).textContent()).toContain("Denied Bash ls two");
    await panel(page).getByRole("button", { name: "Switch to Auto" }).click();
    await expect.poll(() => panel(page).textContent(), { timeout: 90_000 }).toMatch(/Finished in/);
    expect(logged().filter((e) => e.kind === "permission").map((e) => e.behavior)).toEqual(["allow", "deny", "allow"]);
    const modeSwitch = logged().some((e) => e.kind === "in" && JSON.stringify(e.msg).includes("set_permission_mode"));
    expect(modeSwitch).toBe(true);
    const stored = await page.evaluate(() => JSON.parse(localStorage.getItem("vantle.workspace.v2") ?? "{}").state?.claudeAutoApprove);
    expect(stored).toBe(true);

    // The next run goes out with automatic approval.
    scenario("hello", [{ text: "Hello again" }]);
    rmSync(logFile, { force: true });
    await send(page, "scenario:hello Again");
    await expect.poll(() => panel(page).getByText("Hello again", { exact: true }).count(), { timeout: 90_000 }).toBe(1);
    const args = logged().find((e) => e.kind === "args")!.args as string[];
    expect(args.join(" ")).toContain("--permission-mode auto");
    await page.close();
  });

  it("answers a two-question form and can skip one", async () => {
    const doc = await create("Questions");
    const ask = {
      questions: [
        { question: "Which mood?", header: "Mood", options: [{ label: "Calm", description: "soft" }, { label: "Bold", description: "loud" }], multiSelect: false },
        { question: "Which pages?", header: "Pages", options: [{ label: "Home", description: "" }, { label: "Menu", description: "" }], multiSelect: true },
      ],
    };
    scenario("ask", [{ ask }, { ask: { questions: [ask.questions[0]] } }]);
    const page = await openDoc(doc);
    await send(page, "scenario:ask Ask me");
    const form = page.getByRole("form", { name: "Questions from the agent" });
    await form.waitFor({ timeout: 90_000 });
    const submit = form.getByRole("button", { name: "Submit" });
    expect(await submit.isDisabled()).toBe(true);
    await form.getByLabel("Calm").check();
    await form.locator('input[name="q-Which pages?"]').last().check();
    expect(await submit.isDisabled()).toBe(true);
    await form.getByLabel("Other answer to: Which pages?").fill("Contact");
    await form.getByLabel("Home").check();
    await submit.click();
    await expect.poll(() => panel(page).textContent(), { timeout: 90_000 }).toContain('Answers: {"Which mood?":"Calm","Which pages?":"Home, Contact"}');
    await page.getByRole("form", { name: "Question from the agent" }).getByRole("button", { name: "Skip" }).click();
    await expect.poll(() => panel(page).textContent(), { timeout: 90_000 }).toContain("Questions declined");
    expect(await panel(page).textContent()).toContain("Skipped");
    await page.close();
  });

  it("queues a follow-up while running, sends it once after the end, and survives a reload mid-run", async () => {
    const doc = await create("Follow");
    scenario("slow", [{ text: "Step one" }, { waitFor: "slow.release" }, { text: "Step two" }]);
    scenario("after", [{ text: "Follow-up handled" }]);
    const page = await openDoc(doc);
    await send(page, "scenario:slow Start");
    await expect.poll(() => panel(page).getByText("Step one").count(), { timeout: 90_000 }).toBe(1);
    await page.reload();
    await page.getByLabel("Design prompt").waitFor();
    await expect.poll(() => panel(page).getByText("Step one").count(), { timeout: 90_000 }).toBe(1);
    await expect.poll(() => panel(page).textContent()).toContain("Working…");
    await send(page, "scenario:after Then this");
    await expect.poll(() => page.getByRole("region", { name: "Queued follow-ups" }).textContent()).toContain("scenario:after Then this");
    writeFileSync(join(scenarios, "slow.release"), "");
    await expect.poll(() => panel(page).getByText("Follow-up handled").count(), { timeout: 90_000 }).toBe(1);
    expect(await panel(page).getByText("Step two").count()).toBe(1);
    await expect.poll(() => panel(page).getByText(/Finished in/).count(), { timeout: 90_000 }).toBe(2);
    expect(logged().filter((e) => e.kind === "run").map((e) => e.scenario)).toEqual(["slow", "after"]);
    rmSync(join(scenarios, "slow.release"));
    await page.close();
  });

  it("stops a run with Stop agent", async () => {
    const doc = await create("Stop");
    scenario("forever", [{ text: "Waiting" }, { waitFor: "never.release" }]);
    const page = await openDoc(doc);
    await send(page, "scenario:forever Wait");
    await expect.poll(() => panel(page).getByText("Waiting").count(), { timeout: 90_000 }).toBe(1);
    await page.getByRole("button", { name: "Stop agent" }).click();
    await expect.poll(() => panel(page).textContent(), { timeout: 90_000 }).toMatch(/Stopped after \d+s/);
    await page.close();
  });

  it("fills the prompt from a quick action and exports HTML", async () => {
    const doc = await create("Quick");
    await e2e.daemon.api(`/api/documents/${doc.id}/execute`, { method: "POST", body: { input: insertFrame("Hero", 0) } });
    const page = await openDoc(doc);
    await page.getByTestId("frame-label").first().waitFor({ timeout: 90_000 });
    await page.getByTestId("frame-label").first().click();
    // The context menu's ask opens the Agents tab, where the mention follows the selection.
    await page.getByRole("tab", { name: "Layers" }).click();
    const box = (await page.getByTestId("selection-outline").first().boundingBox())!;
    await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2, { button: "right" });
    await page.getByRole("menuitem", { name: "Ask agent about selection" }).click();
    await expect.poll(() => page.getByRole("tab", { name: "Agents" }).getAttribute("aria-selected")).toBe("true");
    await expect.poll(() => panel(page).textContent()).toContain("The agent works on Hero");
    await page.getByRole("button", { name: "Quick actions" }).click();
    await page.getByRole("menuitem", { name: "Style Variation" }).click();
    await expect.poll(() => page.getByLabel("Design prompt").inputValue()).toContain("fresh visual style");
    await page.getByRole("button", { name: "Quick actions" }).click();
    const [download] = await Promise.all([page.waitForEvent("download"), page.getByRole("menuitem", { name: "Export HTML" }).click()]);
    expect(download.suggestedFilename()).toBe("Quick-export.html");
    await expect.poll(() => page.getByText("Exported HTML + CSS").count()).toBe(1);
    await page.close();
  });
});
