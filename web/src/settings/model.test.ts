import { describe, expect, it } from "vitest";
import type { FieldInfo, SettingsView } from "../daemon/types";
import {
  commitNumber,
  commitText,
  dependencyKey,
  endpoints,
  keyStatus,
  restartBanner,
  rowNote,
  shownChoice,
  shownText,
  shownToggle,
  vectorInherits,
  vectorPurpose,
} from "./model";

const concurrency: FieldInfo = { kind: "number", live: false, min: 1, max: 16, default: 2 };

describe("number fields", () => {
  it.each([
    ["0", 2, { error: "Generations at once: enter a whole number from 1 to 16." }],
    ["17", 2, { error: "Generations at once: enter a whole number from 1 to 16." }],
    ["2.5", 2, { error: "Generations at once: enter a whole number from 1 to 16." }],
    ["abc", null, { error: "Generations at once: enter a whole number from 1 to 16." }],
    ["4", 2, { save: 4 }],
    [" 16 ", null, { save: 16 }],
    ["2", 2, null],
    ["", 3, { save: null }],
    ["", null, null],
  ] as const)("%j over %j commits %j", (typed, stored, want) => {
    expect(commitNumber(typed, stored, concurrency, "Generations at once")).toEqual(want);
  });
});

describe("text fields", () => {
  const model: FieldInfo = { kind: "text", live: true, default: "recraft/recraft-v4.1" };
  const name: FieldInfo = { kind: "text", live: true };
  it("shows the default while nothing is stored", () => {
    expect(shownText(null, model)).toBe("recraft/recraft-v4.1");
    expect(shownText("mine", model)).toBe("mine");
    expect(shownText(null, name)).toBe("");
  });
  it.each([
    ["cleared with a stored value resets", "", "custom/model", model, { save: "" }],
    ["the default typed over a stored value resets", "recraft/recraft-v4.1", "custom/model", model, { save: "" }],
    ["the default with nothing stored does nothing", "recraft/recraft-v4.1", null, model, null],
    ["cleared with nothing stored does nothing", "  ", null, model, null],
    ["a new value is trimmed and saved", " other/m ", null, model, { save: "other/m" }],
    ["the same value does nothing", "custom/model", "custom/model", model, null],
    ["a field without default saves a cleared value", "", "Ada", name, { save: "" }],
    ["a field without default saves a name", "Ada", null, name, { save: "Ada" }],
  ] as const)("%s", (_, typed, stored, info, want) => {
    expect(commitText(typed, stored, info)).toEqual(want);
  });
});

describe("selects and switches", () => {
  it("a select shows the value, else the default, else the empty 'default'", () => {
    expect(shownChoice("none", { kind: "choice", live: false, default: "chrome" })).toBe("none");
    expect(shownChoice(null, { kind: "choice", live: false, default: "chrome" })).toBe("chrome");
    expect(shownChoice(null, { kind: "choice", live: true, default: "" })).toBe("");
  });
  it("a switch shows the value, else its default", () => {
    expect(shownToggle(null, { kind: "toggle", live: false, default: false })).toBe(false);
    expect(shownToggle(true, { kind: "toggle", live: false, default: false })).toBe(true);
  });
});

describe("rows and the restart banner", () => {
  it("marks rows that wait for a restart", () => {
    expect(rowNote("Provider calls running together.", false)).toBe("Provider calls running together. · Applies after restart");
    expect(rowNote(undefined, false)).toBe("Applies after restart");
    expect(rowNote("Signs comments.", true)).toBe("Signs comments.");
  });
  it("names the waiting settings by their labels", () => {
    expect(restartBanner(["renderer"], false)).toBe("Quit and reopen Vantle to apply: renderer.");
    expect(restartBanner(["disable_web_fonts", "generate_concurrency", "odd_key"], true)).toBe(
      "Restart Vantle to apply: Google Fonts, generations at once, odd_key.",
    );
    expect(restartBanner([], false)).toBeNull();
    expect(restartBanner(null, false)).toBeNull();
  });
});

function view(values: Record<string, string | null>, secrets: SettingsView["secrets"] = {}): SettingsView {
  return {
    path: "/h/config.json",
    values,
    secrets,
    fields: { image_api_base_url: { kind: "text", live: true, default: "https://openrouter.ai/api/v1" } },
    restart: [],
  };
}

describe("key rows", () => {
  it.each([
    ["from the environment", { set: true, source: "env", env: "GEMINI_API_KEY", hint: "abcd" }, null, "From GEMINI_API_KEY"],
    ["saved with a hint", { set: true, source: "config", hint: "wxyz" }, null, "Key saved ··wxyz"],
    ["saved without a hint", { set: true, source: "config" }, null, "Key saved"],
    ["missing", { set: false }, null, "Not connected"],
    ["borrowing another key", { set: false }, "Uses the image key", "Uses the image key"],
  ] as const)("%s", (_, secret, inherited, want) => {
    expect(keyStatus(secret, inherited)).toBe(want);
  });

  it("the vector key borrows the image key only on the same host", () => {
    const imageKey = { openrouter_api_key: { set: true, source: "config" as const } };
    const same = view({ image_api_base_url: null, vector_api_base_url: "https://openrouter.ai/api/v2/" }, imageKey);
    expect(endpoints(same)).toMatchObject({ imageHost: "openrouter.ai", vectorHost: "openrouter.ai", sameHost: true });
    expect(vectorInherits(same)).toBe(true);
    expect(vectorPurpose(same)).toBe("Only needed when vectors come from another account or service.");

    const other = view({ image_api_base_url: null, vector_api_base_url: "https://vec.example/api" }, imageKey);
    expect(vectorInherits(other)).toBe(false);
    expect(vectorPurpose(other)).toBe("Sent with every request to vec.example.");

    const own = view({ image_api_base_url: null, vector_api_base_url: null }, {
      ...imageKey,
      vector_api_key: { set: true, source: "config" },
    });
    expect(vectorInherits(own)).toBe(false);
    expect(vectorPurpose(own)).toBe("Sent with every request to openrouter.ai.");

    expect(vectorInherits(view({ image_api_base_url: null, vector_api_base_url: null }))).toBe(false);
  });

  it("an empty vector endpoint follows the image endpoint, trailing slash removed", () => {
    const v = view({ image_api_base_url: "http://127.0.0.1:8080/api/v1/", vector_api_base_url: null });
    expect(endpoints(v)).toMatchObject({ imageBase: "http://127.0.0.1:8080/api/v1", vectorBase: "http://127.0.0.1:8080/api/v1", imageHost: "127.0.0.1" });
  });

  it("a check's fingerprint changes with its values and secrets only", () => {
    const a = view({ image_api_base_url: null, user_name: "A" });
    const b = view({ image_api_base_url: null, user_name: "B" });
    const c = view({ image_api_base_url: "https://x.example/api" });
    const d = view({ image_api_base_url: null }, { openrouter_api_key: { set: true, hint: "1234" } });
    const key = (v: SettingsView) => dependencyKey(v, ["image_api_base_url"], ["openrouter_api_key"]);
    expect(key(a)).toBe(key(b));
    expect(key(a)).not.toBe(key(c));
    expect(key(a)).not.toBe(key(d));
  });
});
