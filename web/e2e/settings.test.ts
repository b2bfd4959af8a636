// The settings screen in Chromium against the real daemon: a temporary home, a provider key from
// the daemon's environment, and provider services faked on 127.0.0.1.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { createServer, type IncomingMessage, type Server, type ServerResponse } from "node:http";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { Browser, Locator, Page } from "playwright-core";
import { launchBrowser } from "./browser";
import { startDaemon, type Daemon } from "./daemon";
import { agentRoutesServed } from "../src/daemon/agents";

let browser: Browser;
let daemon: Daemon;
let provider: Server;
let base = "";
let scratch = "";
const providerHits: string[] = [];
const providerEnv = [
  "GEMINI_API_KEY",
  "GOOGLE_API_KEY",
  "OPENAI_API_KEY",
  "OPENROUTER_API_KEY",
  "RECRAFT_API_KEY",
  "UNSPLASH_ACCESS_KEY",
  "ANTHROPIC_API_KEY",
];

// One fake for every provider: OpenAI-style key and model checks, and an OpenRouter-style
// endpoint without a /key route whose model list holds the default image and vector models.
function answer(req: IncomingMessage, res: ServerResponse) {
  const url = req.url ?? "";
  const auth = req.headers.authorization ?? "";
  providerHits.push(url);
  const json = (status: number, body: unknown) => {
    res.writeHead(status, { "Content-Type": "application/json" });
    res.end(JSON.stringify(body));
  };
  if (url === "/openai/v1/models") return json(auth.includes("sk-bad") ? 401 : 200, { data: [] });
  if (url === "/openai/v1/models/gpt-image-1") return json(auth.includes("sk-warn") ? 500 : 200, { id: "gpt-image-1" });
  if (url.endsWith("/models?output_modalities=all")) {
    // The second endpoint offers only the vector model.
    const image = { id: "recraft/recraft-v4.1", name: "Recraft", architecture: { output_modalities: ["image"] } };
    const vector = { id: "recraft/recraft-v4.1-vector", name: "Recraft vector", architecture: { output_modalities: ["image"] } };
    return json(200, { data: url.startsWith("/img2/") ? [vector] : [image, vector] });
  }
  json(404, { error: "no such route" });
}

const config = () => JSON.parse(readFileSync(join(daemon.home, "config.json"), "utf8")) as Record<string, unknown>;

beforeAll(async () => {
  provider = createServer(answer);
  await new Promise<void>((r) => provider.listen(0, "127.0.0.1", r));
  const address = provider.address();
  if (!address || typeof address === "string") throw new Error("no provider address");
  base = `http://127.0.0.1:${address.port}`;
  scratch = mkdtempSync(join(tmpdir(), "vantle-web-e2e-settings-"));
  // A stand-in for Claude Code that answers --version as it does.
  const claude = join(scratch, "claude");
  writeFileSync(claude, "#!/bin/sh\necho '2.1.0 (Claude Code)'\n", { mode: 0o755 });
  // The daemon takes the environment it starts with: a Gemini key comes from there, and no
  // other provider key of the machine's may.
  const saved = Object.fromEntries(providerEnv.map((k) => [k, process.env[k]]));
  for (const k of providerEnv) delete process.env[k];
  process.env.GEMINI_API_KEY = "AIza-from-the-environment-0001";
  try {
    [browser, daemon] = await Promise.all([
      launchBrowser(),
      startDaemon({
        config: {
          image_api_base_url: `${base}/img/api/v1`,
          gemini_api_base_url: `${base}/gemini`,
          openai_api_base_url: `${base}/openai`,
          recraft_api_base_url: `${base}/recraft`,
          anthropic_api_base_url: `${base}/anthropic`,
          unsplash_api_base_url: `${base}/unsplash`,
          openverse_api_base_url: `${base}/openverse`,
          openrouter_image_model: "custom/model",
          image_provider: "openai",
          max_undo_history: 100,
          claude_path: join(scratch, "claude"),
        },
      }),
    ]);
  } finally {
    for (const k of providerEnv) {
      if (saved[k] === undefined) delete process.env[k];
      else process.env[k] = saved[k];
    }
  }
});

afterAll(async () => {
  await browser?.close();
  await daemon?.stop();
  await new Promise((r) => provider?.close(r));
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

async function openSettings(page: Page, name?: string): Promise<Locator> {
  await page.goto(daemon.url + "/#/");
  await page.getByRole("complementary", { name: "Workspace sidebar" }).getByRole("button", { name: "Settings" }).click();
  const dialog = page.getByRole("dialog", { name: "Settings" });
  await dialog.waitFor();
  if (name) await dialog.getByRole("navigation", { name: "Settings pages" }).getByRole("button", { name, exact: true }).click();
  return dialog;
}

const group = (scope: Locator, name: string) => scope.locator(`[role=group][aria-label="${name}"]`);
const row = (scope: Locator, name: string) =>
  group(scope, name).locator("xpath=ancestor::div[contains(concat(' ', @class, ' '), ' settings-row ')][1]");
const colour = (l: Locator) => l.evaluate((el) => getComputedStyle(el).color);

describe("Settings against the daemon", () => {
  it("opens from the Home sidebar on General with the config file", async () => {
    const page = await browser.newPage();
    const dialog = await openSettings(page);
    expect(await dialog.getByRole("button", { name: "General" }).getAttribute("aria-current")).toBe("page");
    await expect.poll(() => dialog.innerText()).toContain(join(daemon.home, "config.json"));
    expect(await dialog.innerText()).toContain("API keys stay on this computer.");
    await dialog.getByRole("button", { name: "Close settings" }).click();
    await expect.poll(() => page.getByRole("dialog").count()).toBe(0);
    await page.close();
  });

  it("checks and commits fields by their rules", async () => {
    const page = await browser.newPage();
    const dialog = await openSettings(page, "Advanced");
    const concurrency = dialog.getByRole("textbox", { name: "Generations at once" });
    await concurrency.fill("0");
    await concurrency.press("Enter");
    await expect.poll(() => page.getByText("Generations at once: enter a whole number from 1 to 16.").count()).toBe(1);
    expect(await concurrency.inputValue()).toBe("");
    expect(config()).not.toHaveProperty("generate_concurrency");

    const undo = dialog.getByRole("textbox", { name: "Undo steps" });
    expect(await undo.inputValue()).toBe("100");
    await undo.fill("");
    await undo.press("Tab");
    await expect.poll(() => config()).not.toHaveProperty("max_undo_history");

    await dialog.getByRole("combobox", { name: "Renderer" }).selectOption("none");
    await expect.poll(() => dialog.getByRole("status").first().innerText()).toBe("Quit and reopen Vantle to apply: renderer, undo steps.");
    expect(config().renderer).toBe("none");
    expect(await dialog.getByRole("button", { name: "Restart now" }).count()).toBe(0);

    await dialog.getByRole("button", { name: "Image & Vector" }).click();
    const model = dialog.getByRole("region", { name: "Image endpoint" }).getByRole("textbox", { name: "Model" });
    expect(await model.inputValue()).toBe("custom/model");
    await model.fill("");
    await model.press("Enter");
    await expect.poll(() => config()).not.toHaveProperty("openrouter_image_model");
    await expect.poll(() => model.inputValue()).toBe("recraft/recraft-v4.1");

    await dialog.getByRole("combobox", { name: "Preferred for AI images" }).selectOption({ label: "default" });
    await expect.poll(() => config()).not.toHaveProperty("image_provider");
    await page.close();
  });

  it("shows a key from the environment and saves, tests and removes a key", async () => {
    const page = await browser.newPage();
    const dialog = await openSettings(page, "Image & Vector");
    const gemini = group(dialog, "Google Gemini");
    await expect.poll(() => row(dialog, "Google Gemini").innerText()).toContain("From GEMINI_API_KEY");
    expect(await gemini.getByRole("button", { name: "Replace key" }).count()).toBe(0);
    expect(await gemini.getByRole("button", { name: "Remove" }).count()).toBe(0);

    const openai = group(dialog, "OpenAI");
    const result = openai.locator(".test-result");
    const saveKey = async (key: string) => {
      await openai.getByRole("button", { name: /^(Add|Replace) key$/ }).click();
      const field = openai.getByLabel("OpenAI API key");
      expect(await field.getAttribute("type")).toBe("password");
      await field.fill(key);
      await openai.getByRole("button", { name: "Save" }).click();
    };

    await saveKey("sk-good-000000000001");
    await expect.poll(() => result.innerText()).toBe("Key works and gpt-image-1 is available.");
    expect(await colour(result)).toBe("rgb(81, 200, 145)");
    expect(await row(dialog, "OpenAI").innerText()).toContain("Key saved ··0001");
    expect(config().openai_api_key).toBe("sk-good-000000000001");

    await saveKey("sk-warn-000000000002");
    await expect.poll(() => result.innerText()).toBe("Key works. Could not check the model gpt-image-1.");
    expect(await colour(result)).toBe("rgb(245, 196, 81)");

    await saveKey("sk-bad-0000000000003");
    await expect.poll(() => result.innerText()).toBe("The provider refused this key (HTTP 401).");
    expect(await colour(result)).toBe("rgb(255, 220, 184)");

    await openai.getByRole("button", { name: "Remove" }).click();
    await expect.poll(() => row(dialog, "OpenAI").innerText()).toContain("Not connected");
    expect(config()).not.toHaveProperty("openai_api_key");
    // Typed keys never reach the page's storage or address.
    expect(await page.evaluate(() => JSON.stringify(localStorage) + location.href)).not.toMatch(/sk-(good|warn|bad)/);
    await page.close();
  });

  it("lets the vector key use the image key and re-checks both endpoints when the image URL changes", async () => {
    await daemon.api("/api/settings", { method: "PATCH", body: { openrouter_image_model: null } });
    const page = await browser.newPage();
    const dialog = await openSettings(page, "Image & Vector");
    const imageKey = group(dialog, "Image API key");
    await imageKey.getByRole("button", { name: "Add key" }).click();
    await imageKey.getByLabel("Image API key").fill("or-key-0000000000001");
    await imageKey.getByRole("button", { name: "Save" }).click();
    // Saving tests the stored key against the image endpoint.
    await expect.poll(() => imageKey.locator(".test-result").innerText()).toContain("offers recraft/recraft-v4.1.");

    await expect.poll(() => row(dialog, "Vector API key").innerText()).toContain("Uses the image key");
    expect(await row(dialog, "Vector API key").innerText()).toContain("Only needed when vectors come from another account or service.");

    // The new key already ran both checks once; a new image URL runs them again, at that URL.
    const checks = [dialog.getByRole("group", { name: "Image check" }), dialog.getByRole("group", { name: "Vector check" })];
    expect(providerHits.filter((u) => u.startsWith("/img2/"))).toEqual([]);
    const url = dialog.getByRole("region", { name: "Image endpoint" }).getByRole("textbox", { name: "Base URL" });
    await url.fill(`${base}/img2/api/v1/`);
    await url.press("Enter");
    const host = base.slice("http://".length);
    await expect.poll(() => providerHits.filter((u) => u === "/img2/api/v1/models?output_modalities=all").length).toBe(2);
    await expect.poll(() => checks[0].locator(".test-result").innerText()).toBe(
      `${host} does not offer recraft/recraft-v4.1. Image models it offers: recraft/recraft-v4.1-vector.`,
    );
    await expect.poll(() => checks[1].locator(".test-result").innerText()).toBe(
      `${host} offers recraft/recraft-v4.1-vector. The key is confirmed on the first generation.`,
    );
    await page.close();
  });

  it("installs, replaces and removes skills and refuses what is too big", async () => {
    const page = await browser.newPage();
    const dialog = await openSettings(page, "Skills");
    await expect.poll(() => dialog.innerText()).toContain("vantle-daemon skills list");
    const status = dialog.locator(".install-status");
    const file = dialog.locator('input[aria-label="Install a skill file"]');
    const folder = dialog.locator('input[aria-label="Install a skill folder"]');

    const md = join(scratch, "tone.md");
    writeFileSync(md, "---\nname: tone\ndescription: Speaks softly.\n---\n# Tone\n");
    await file.setInputFiles(md);
    await expect.poll(() => status.innerText()).toBe("Installed tone. Type /tone in the composer to use it.");
    await expect.poll(() => dialog.getByRole("listitem", { name: "/tone" }).innerText()).toContain("Speaks softly.");

    await file.setInputFiles(md);
    await expect.poll(() => status.innerText()).toContain("already exists");
    await status.getByRole("button", { name: "Replace it" }).click();
    await expect.poll(() => status.innerText()).toBe("Installed tone. Type /tone in the composer to use it.");

    const voice = join(scratch, "voice");
    mkdirSync(join(voice, ".git"), { recursive: true });
    mkdirSync(join(voice, "node_modules", "dep"), { recursive: true });
    writeFileSync(join(voice, "SKILL.md"), "---\nname: voice\ndescription: Brand voice.\n---\n# Voice\n");
    writeFileSync(join(voice, ".git", "HEAD"), "ref: refs/heads/main\n");
    writeFileSync(join(voice, "node_modules", "dep", "index.js"), "module.exports = 1;\n");
    await folder.setInputFiles(voice);
    await expect.poll(() => status.innerText()).toBe("Installed voice. Type /voice in the composer to use it.");
    const installed = join(daemon.home, "skills", "voice");
    expect(existsSync(join(installed, "SKILL.md"))).toBe(true);
    expect(existsSync(join(installed, ".git"))).toBe(false);
    expect(existsSync(join(installed, "node_modules"))).toBe(false);

    const big = Buffer.alloc(20 * 1024 * 1024 + 1, 1);
    const zip = join(scratch, "big.zip");
    writeFileSync(zip, big);
    await file.setInputFiles(zip);
    await expect.poll(() => status.innerText()).toBe("This skill is over 20 MB.");
    const huge = join(scratch, "huge");
    mkdirSync(huge);
    writeFileSync(join(huge, "SKILL.md"), "# Huge\n");
    writeFileSync(join(huge, "blob.bin"), big);
    await folder.setInputFiles(huge);
    await expect.poll(() => status.innerText()).toBe("This folder is over 20 MB. Pick the skill’s own folder.");

    const item = dialog.getByRole("listitem", { name: "/voice" });
    await item.getByRole("button", { name: "Remove voice" }).click();
    await item.getByRole("button", { name: "Remove", exact: true }).click();
    await expect.poll(() => item.count()).toBe(0);
    expect(existsSync(installed)).toBe(false);
    await page.close();
  });

  it("lists the agent programs the daemon reports", async () => {
    // While the client does not read the agents route yet, the page lists none.
    const page = await browser.newPage();
    const dialog = await openSettings(page, "Agents");
    const section = dialog.getByRole("region", { name: "Agent CLIs" });
    await expect.poll(() => section.innerText()).not.toContain("Checking agents…");
    if (agentRoutesServed) {
      const { backends } = await daemon.api<{ backends: { id: string; name: string }[] }>("/api/agents");
      const claude = backends.find((b) => b.id === "claude");
      if (claude) {
        const item = section.locator(`.agent-row[aria-label="${claude.name}"]`);
        await expect.poll(() => item.innerText()).toContain("2.1.0");
        expect(await item.innerText()).toMatch(/Ready|Connected/);
      }
    }
    const rows = section.locator(".agent-row");
    for (let i = 0; i < (await rows.count()); i++) {
      const text = await rows.nth(i).innerText();
      if (text.includes("Not connected")) expect(text).toMatch(/Sign in from a terminal:[\s\S]*(codex login|claude|cursor-agent login|agy|pi)/);
      else expect(text).toContain("Connected");
    }
    await section.getByRole("button", { name: "Refresh" }).click();
    await expect.poll(() => section.getByRole("button", { name: "Refresh" }).isEnabled()).toBe(true);
    await page.close();
  });

  it("About shows the version, or Daemon offline while the daemon is away", async () => {
    const health = await daemon.api<{ version: string }>("/api/health");
    const page = await browser.newPage();
    let dialog = await openSettings(page, "About");
    await expect.poll(() => dialog.getByRole("region", { name: "Version" }).innerText()).toContain(health.version);
    expect(await dialog.innerText()).not.toContain("Updates");

    await page.close();

    const away = await browser.newPage();
    await away.route("**/api/health", (route) => route.abort());
    dialog = await openSettings(away, "About");
    await expect.poll(() => dialog.getByRole("region", { name: "Version" }).innerText()).toContain("Daemon offline");
    await away.close();
  });
});
