import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { act } from "react";
import { setFetch } from "../daemon/request";
import { SkillsPage } from "./SkillsPage";
import { button, byLabel, click, FakeDaemon, installFake, pageText, queryButton, render, settle, type Rendered } from "./testing";

let fake: FakeDaemon;
let shown: Rendered | null = null;

beforeEach(() => {
  fake = new FakeDaemon();
  installFake(fake);
});

afterEach(() => {
  shown?.unmount();
  shown = null;
  setFetch(null);
  document.body.innerHTML = "";
});

function withPath(file: File, path: string): File {
  Object.defineProperty(file, "webkitRelativePath", { value: path });
  return file;
}

async function pick(label: string, files: File[]) {
  const input = byLabel<HTMLInputElement>(label, document, "input");
  Object.defineProperty(input, "files", { value: files, configurable: true });
  await act(async () => void input.dispatchEvent(new Event("change", { bubbles: true })));
  await settle();
}

const posts = () => fake.requests("POST", "/api/agent/skills").map((s) => s.body as Record<string, unknown>);

describe("Skills page", () => {
  it("installs a SKILL.md and tells how to use it", async () => {
    shown = await render(<SkillsPage />);
    expect(pageText()).toContain("No skills yet. Add a SKILL.md, a skill folder or a .zip, or install one from the command line below.");
    await pick("Install a skill file", [new File(["# Tone"], "tone.md")]);
    expect(posts()).toEqual([{ files: [{ path: "SKILL.md", data: btoa("# Tone") }], name: "tone.md" }]);
    expect(pageText()).toContain("Installed tone. Type /tone in the composer to use it.");
  });

  it("installs a folder without .git and node_modules, named after the folder", async () => {
    shown = await render(<SkillsPage />);
    await pick("Install a skill folder", [
      withPath(new File(["# Voice"], "SKILL.md"), "voice/SKILL.md"),
      withPath(new File(["x"], "HEAD"), "voice/.git/HEAD"),
      withPath(new File(["y"], "a.js"), "voice/node_modules/a.js"),
    ]);
    expect(posts()).toEqual([{ files: [{ path: "SKILL.md", data: btoa("# Voice") }], name: "voice" }]);
  });

  it("refuses what is not a skill before sending", async () => {
    shown = await render(<SkillsPage />);
    await pick("Install a skill file", [new File(["png"], "photo.png")]);
    expect(pageText()).toContain("Pick a SKILL.md, a .zip or a skill folder.");
    expect(posts()).toEqual([]);
  });

  it("offers Replace it for a name that exists, which posts replace true", async () => {
    fake.fail["POST /api/agent/skills"] = [409, "install tone: a skill with this name already exists"];
    shown = await render(<SkillsPage />);
    await pick("Install a skill file", [new File(["# Tone"], "tone.md")]);
    expect(pageText()).toContain("install tone: a skill with this name already exists");
    delete fake.fail["POST /api/agent/skills"];
    await click(button("Replace it"));
    expect(posts()[1]).toEqual({ ...posts()[0], replace: true });
    expect(queryButton("Replace it")).toBeNull();
    expect(pageText()).toContain("Installed tone.");
  });

  it("a refusal other than a taken name offers no replacing", async () => {
    fake.fail["POST /api/agent/skills"] = [400, "SKILL.md has no frontmatter"];
    shown = await render(<SkillsPage />);
    await pick("Install a skill file", [new File(["x"], "x.md")]);
    expect(pageText()).toContain("SKILL.md has no frontmatter");
    expect(queryButton("Replace it")).toBeNull();
  });

  it("lists skills and removes one by its folder name after asking", async () => {
    fake.skills = [
      { id: "builtin:critique", name: "critique", description: "Reviews a design.", source: "builtin" },
      { id: "vantle:brand-voice", name: "Brand Voice", source: "vantle", dir: "/h/skills/brand-voice" },
    ];
    shown = await render(<SkillsPage />);
    const builtIn = byLabel("/critique");
    expect(builtIn.textContent).toContain("Built in");
    expect(builtIn.textContent).toContain("Reviews a design.");
    expect(queryButton("Remove critique")).toBeNull();
    const mine = byLabel("/Brand Voice");
    expect(mine.textContent).toContain("/h/skills/brand-voice");
    await click(button("Remove Brand Voice"));
    await click(button("Keep", mine));
    expect(fake.requests("DELETE", "/api/agent/skills/brand-voice")).toHaveLength(0);
    await click(button("Remove Brand Voice"));
    await click(button("Remove", mine));
    expect(fake.requests("DELETE", "/api/agent/skills/brand-voice")).toHaveLength(1);
  });

  it("says why the list could not be read", async () => {
    fake.fail["GET /api/agent/skills"] = [500, "boom"];
    shown = await render(<SkillsPage />);
    expect(pageText()).toContain("Could not list the skills: boom");
  });

  it("shows the command lines", async () => {
    shown = await render(<SkillsPage />);
    expect(pageText()).toContain("vantle-daemon skills add owner/repo --path skills/name");
    expect(pageText()).toContain("vantle-daemon skills list");
  });
});
