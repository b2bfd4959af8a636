import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { toast } from "sonner";
import { setFetch } from "../daemon/request";
import type { AgentStatus } from "../daemon/types";
import { donationUrl, feedbackAddress, keyPages } from "../desktop/links";
import { SettingsDialog } from "./SettingsDialog";
import type { SettingsPage } from "./model";
import {
  blur,
  button,
  byLabel,
  choose,
  click,
  FakeDaemon,
  installFake,
  key,
  pageText,
  queryButton,
  render,
  section,
  settle,
  typeInto,
  type Rendered,
} from "./testing";

const agents = vi.hoisted(() => ({ answer: null as null | { backends: AgentStatus[] } | Error }));
vi.mock("../daemon/agents", () => ({
  listBackends: async () => {
    if (agents.answer instanceof Error) throw agents.answer;
    return agents.answer ?? { backends: [] };
  },
}));

let fake: FakeDaemon;
let shown: Rendered | null = null;
let errors: ReturnType<typeof vi.spyOn>;

beforeEach(() => {
  fake = new FakeDaemon();
  installFake(fake);
  errors = vi.spyOn(toast, "error").mockImplementation(() => 0);
  agents.answer = null;
});

afterEach(() => {
  shown?.unmount();
  shown = null;
  setFetch(null);
  vi.restoreAllMocks();
  document.body.innerHTML = "";
});

async function open(page: SettingsPage) {
  shown = await render(<SettingsDialog page={page} onClose={() => undefined} />);
}

const patches = () => fake.requests("PATCH", "/api/settings").map((s) => s.body);
const input = (label: string, scope: ParentNode = document) => byLabel<HTMLInputElement>(label, scope, "input");

describe("widgets", () => {
  it("refuses a number out of range, restores it and sends nothing", async () => {
    fake.values.generate_concurrency = 3;
    await open("Advanced");
    const field = input("Generations at once");
    expect(field.value).toBe("3");
    await typeInto(field, "0");
    await blur(field);
    expect(errors).toHaveBeenCalledWith("Generations at once: enter a whole number from 1 to 16.");
    expect(field.value).toBe("3");
    expect(patches()).toEqual([]);
  });

  it("saves an emptied number as null and a new one on Enter; Escape restores", async () => {
    fake.values.generate_max_pending = 12;
    await open("Advanced");
    const field = input("Unfinished generations per document");
    await typeInto(field, "");
    await blur(field);
    expect(patches()).toEqual([{ generate_max_pending: null }]);

    const undo = input("Undo steps");
    await typeInto(undo, "200");
    await key(undo, "Enter");
    expect(patches()).toEqual([{ generate_max_pending: null }, { max_undo_history: 200 }]);

    await typeInto(undo, "300");
    await key(undo, "Escape");
    expect(undo.value).toBe("200");
    expect(patches()).toHaveLength(2);
  });

  it("saves a cleared model field as empty and shows its default again", async () => {
    fake.values.openrouter_image_model = "custom/model";
    await open("Image & Vector");
    const model = input("Model", section("Image endpoint"));
    expect(model.value).toBe("custom/model");
    await typeInto(model, "");
    await blur(model);
    expect(patches()).toEqual([{ openrouter_image_model: "" }]);
    expect(model.value).toBe("recraft/recraft-v4.1");
  });

  it("saves 'default' in a select as empty", async () => {
    fake.values.renderer = "none";
    await open("Advanced");
    const select = byLabel<HTMLSelectElement>("Renderer", document, "select");
    expect(select.value).toBe("none");
    expect(pageText()).toContain("Estimated text, no screenshots");
    await choose(select, "");
    expect(patches()).toEqual([{ renderer: "" }]);
  });

  it("turning off Download Google Fonts saves disable_web_fonts true", async () => {
    await open("Privacy & Network");
    const fonts = byLabel("Download Google Fonts", document, "button");
    expect(fonts.getAttribute("aria-checked")).toBe("true");
    await click(fonts);
    expect(patches()).toEqual([{ disable_web_fonts: true }]);
    expect(fonts.getAttribute("aria-checked")).toBe("false");
    expect(pageText()).toContain("Off: text falls back to system fonts and nothing is fetched. · Applies after restart");
  });

  it("shows the restart banner after a setting that needs a restart changes", async () => {
    await open("Advanced");
    expect(pageText()).not.toContain("Quit and reopen");
    await choose(byLabel<HTMLSelectElement>("Renderer", document, "select"), "none");
    expect(pageText()).toContain("Quit and reopen Vantle to apply: renderer.");
    expect(queryButton("Restart now")).toBeNull();
  });

  it("a refused save is an error toast and keeps the previous view", async () => {
    fake.fail["PATCH /api/settings"] = [400, "user_name: too long"];
    fake.values.user_name = "Ada";
    await open("General");
    const name = input("Your name");
    await typeInto(name, "Grace");
    await blur(name);
    expect(errors).toHaveBeenCalledWith("user_name: too long");
    expect(name.value).toBe("Ada");
  });

  it("General names this computer outside macOS", async () => {
    await open("General");
    expect(pageText()).toContain("Everything on these pages is saved here. API keys stay on this computer.");
    expect(pageText()).toContain("/home/u/.vantle/config.json");
  });
});

describe("key rows", () => {
  it("a key from the environment can be neither replaced nor removed", async () => {
    fake.secrets.gemini_api_key = { set: true, source: "env", env: "GEMINI_API_KEY", hint: "9xyz" };
    await open("Image & Vector");
    const row = byLabel("Google Gemini", document, "[role=group]");
    expect(row.closest(".settings-row")!.textContent).toContain("From GEMINI_API_KEY");
    expect(queryButton("Replace key", row)).toBeNull();
    expect(queryButton("Add key", row)).toBeNull();
    expect(queryButton("Remove", row)).toBeNull();
    expect(queryButton("Test", row)).not.toBeNull();
    expect(row.textContent).toContain("Set outside Vantle; change GEMINI_API_KEY where it is defined.");
  });

  it("saves a key, tests the stored one, shows the tones and removes it", async () => {
    fake.tests.openai = { ok: true, message: "Key works and gpt-image-1 is available." };
    await open("Image & Vector");
    const row = byLabel("OpenAI", document, "[role=group]");
    await click(button("Add key", row));
    const field = input("OpenAI API key", row);
    expect(field.type).toBe("password");
    expect(field.getAttribute("autocomplete")).toBe("off");
    expect(button("Save", row).disabled).toBe(true);
    await typeInto(field, "sk-test-000000001234");
    await click(button("Save", row));

    expect(patches()).toEqual([{ openai_api_key: "sk-test-000000001234" }]);
    expect(fake.requests("POST", "/api/settings/test").map((s) => s.body)).toEqual([{ provider: "openai", key: "" }]);
    expect(row.querySelector("input")).toBeNull();
    expect(row.closest(".settings-row")!.textContent).toContain("Key saved ··1234");
    expect(row.querySelector(".test-result")!.getAttribute("data-tone")).toBe("ok");

    fake.tests.openai = { ok: true, warning: true, message: "Key works. Could not check the model gpt-image-1." };
    await click(button("Test", row));
    expect(row.querySelector(".test-result")!.getAttribute("data-tone")).toBe("warning");
    fake.tests.openai = { ok: false, message: "The provider refused this key (HTTP 401)." };
    await click(button("Test", row));
    expect(row.querySelector(".test-result")!.getAttribute("data-tone")).toBe("failed");
    expect(row.textContent).toContain("The provider refused this key (HTTP 401).");

    await click(button("Remove", row));
    expect(patches().at(-1)).toEqual({ openai_api_key: "" });
    expect(row.closest(".settings-row")!.textContent).toContain("Not connected");
    // The typed key went into the save request only.
    const everywhere = JSON.stringify(fake.sent.filter((s) => s.method !== "PATCH")) + document.body.innerHTML + JSON.stringify(localStorage);
    expect(everywhere).not.toContain("sk-test-000000001234");
  });

  it("Get a key opens the provider's key page outside", async () => {
    const opened = vi.spyOn(window, "open").mockImplementation(() => null);
    await open("Image & Vector");
    await click(button("Get a key", byLabel("OpenAI", document, "[role=group]")));
    expect(opened.mock.calls).toEqual([[keyPages.openai_api_key, "_blank", "noopener,noreferrer"]]);
  });

  it("tests a typed key without saving; Escape closes the form", async () => {
    await open("Image & Vector");
    const row = byLabel("Recraft", document, "[role=group]");
    await click(button("Add key", row));
    await typeInto(input("Recraft API key", row), "rk-typed");
    await click(button("Test", row));
    expect(fake.requests("POST", "/api/settings/test").map((s) => s.body)).toEqual([{ provider: "recraft", key: "rk-typed" }]);
    expect(patches()).toEqual([]);
    await key(input("Recraft API key", row), "Escape");
    expect(row.querySelector("input")).toBeNull();
  });

  it("a failed test request reads as not ok", async () => {
    fake.secrets.unsplash_access_key = { set: true, source: "config" };
    fake.fail["POST /api/settings/test"] = [500, "could not test the key"];
    await open("Image & Vector");
    const row = byLabel("Unsplash", document, "[role=group]");
    await click(button("Test", row));
    expect(row.querySelector(".test-result")!.getAttribute("data-tone")).toBe("failed");
    expect(row.textContent).toContain("could not test the key");
  });

  it("the vector key uses the image key on the same host and says whom it is sent to", async () => {
    fake.secrets.openrouter_api_key = { set: true, source: "config", hint: "abcd" };
    await open("Image & Vector");
    const vectorRow = () => byLabel("Vector API key", document, "[role=group]").closest(".settings-row")!;
    expect(vectorRow().textContent).toContain("Uses the image key");
    expect(vectorRow().textContent).toContain("Only needed when vectors come from another account or service.");
    expect(queryButton("Test", vectorRow())).not.toBeNull();
    expect(byLabel<HTMLInputElement>("Base URL", section("Vector endpoint"), "input").placeholder).toBe("Same as image (openrouter.ai)");

    const base = input("Base URL", section("Vector endpoint"));
    await typeInto(base, "https://vectors.example/api/v1");
    await blur(base);
    expect(vectorRow().textContent).toContain("Not connected");
    expect(vectorRow().textContent).toContain("Sent with every request to vectors.example.");
  });

  it("a changed image base URL runs both endpoint checks again", async () => {
    fake.tests.image = { ok: true, warning: true, message: "127.0.0.1 lists no models, so recraft/recraft-v4.1 is confirmed on the first generation." };
    fake.tests.vector = { ok: false, message: "No key is set." };
    await open("Image & Vector");
    expect(fake.requests("POST", "/api/settings/test")).toHaveLength(0);
    const base = input("Base URL", section("Image endpoint"));
    await typeInto(base, "http://127.0.0.1:9999/api/v1");
    await blur(base);
    await settle();
    const providers = fake.requests("POST", "/api/settings/test").map((s) => (s.body as { provider: string }).provider).sort();
    expect(providers).toEqual(["image", "vector"]);
    expect(byLabel("Image check").textContent).toContain("lists no models");
    expect(byLabel("Vector check").textContent).toContain("No key is set.");
    expect(pageText()).toContain("Sent with every request to 127.0.0.1.");
    // A change elsewhere leaves the checks alone.
    await typeInto(input("Gemini model"), "gemini-x");
    await blur(input("Gemini model"));
    expect(fake.requests("POST", "/api/settings/test")).toHaveLength(2);
  });
});

describe("pages that read elsewhere", () => {
  it("lists the agent programs with their sign-in commands", async () => {
    agents.answer = {
      backends: [
        { id: "builtin", name: "Vantle Agent", available: true },
        { id: "claude", name: "Claude Code", available: true, version: "2.1.0" },
        { id: "codex", name: "Codex", available: false },
        { id: "cursor", name: "Cursor", available: false, detail: "cursor-agent is too old" },
      ],
    };
    await open("Agents");
    const rows = Array.from(document.querySelectorAll(".agent-row")).map((r) => r.getAttribute("aria-label"));
    expect(rows).toEqual(["Codex", "Claude Code", "Cursor"]);
    const codex = byLabel("Codex", document, ".agent-row");
    expect(codex.textContent).toContain("Not found on this computer.");
    expect(codex.textContent).toContain("Not connected");
    expect(codex.textContent).toContain("codex login");
    expect(byLabel("Copy the Codex sign-in command")).toBeTruthy();
    const claude = byLabel("Claude Code", document, ".agent-row");
    expect(claude.textContent).toContain("2.1.0");
    expect(claude.textContent).toContain("Ready");
    expect(claude.textContent).toContain("Connected");
    expect(claude.textContent).not.toContain("Sign in from a terminal:");
    expect(byLabel("Cursor", document, ".agent-row").textContent).toContain("cursor-agent is too old");
    expect(byLabel("Cursor", document, ".agent-row").textContent).toContain("cursor-agent login");
  });

  it("tells where Vantle Agent is set up, with its status once it is switched on", async () => {
    agents.answer = { backends: [{ id: "codex", name: "Codex", available: false }] };
    await open("Agents");
    const section = byLabel("Vantle Agent", document, "section");
    expect(section.textContent).toContain("agent_base_url");
    expect(section.textContent).toContain("builtin_agent");
    expect(section.querySelector('[role="group"]')).toBeNull();
    expect(byLabel("Copy the config file path", section)).toBeTruthy();
    expect(section.textContent).toContain("/home/u/.vantle/config.json");
    shown?.unmount();

    agents.answer = {
      backends: [{ id: "builtin", name: "Vantle Agent", available: false, detail: "config.json lists no model; set agent_model in ~/.vantle/config.json." }],
    };
    await open("Agents");
    const status = byLabel("Vantle Agent", byLabel("Vantle Agent", document, "section"), '[role="group"]');
    expect(status.textContent).toContain("lists no model");
    expect(status.textContent).toContain("Not connected");
  });

  it("shows why the agents could not be listed", async () => {
    agents.answer = new Error("no such route");
    await open("Agents");
    expect(pageText()).toContain("Could not list the agents: no such route");
  });

  it("About says the daemon is offline while it is away", async () => {
    fake.healthDown = true;
    await open("About");
    expect(byLabel("Version").textContent).toContain("Daemon offline");
    expect(pageText()).not.toContain("Updates");
  });

  it("About shows the daemon's version and opens feedback and support outside", async () => {
    const opened = vi.spyOn(window, "open").mockImplementation(() => null);
    await open("About");
    expect(byLabel("Version").textContent).toContain("0.1.10");
    await click(button("Send feedback"));
    expect(String(opened.mock.calls[0][0])).toMatch(new RegExp(`^mailto:${feedbackAddress}\\?subject=`));
    await click(button("Support Vantle"));
    expect(opened.mock.calls[1]).toEqual([donationUrl, "_blank", "noopener,noreferrer"]);
  });

  it("a settings view that cannot be read says so", async () => {
    fake.fail["GET /api/settings"] = [503, "settings are unavailable: config.json could not be read"];
    await open("General");
    expect(pageText()).toContain("Could not load settings: settings are unavailable: config.json could not be read");
  });
});
