import { describe, expect, it } from "vitest";
import { filePayload, folderPayload, maxSkillBytes, removalName, type PickedFile } from "./skillPayload";

const text = (s: string) => new TextEncoder().encode(s).buffer as ArrayBuffer;
const b64 = (s: string) => btoa(s);

function picked(relativePath: string, content = "x", size?: number): PickedFile {
  const name = relativePath.split("/").pop()!;
  return {
    name,
    relativePath: relativePath.includes("/") ? relativePath : "",
    size: size ?? content.length,
    bytes: async () => text(content),
  };
}

describe("skill payloads from one file", () => {
  it("a Markdown file becomes SKILL.md under the file's name", async () => {
    expect(await filePayload(picked("brand.md", "# Brand"))).toEqual({
      files: [{ path: "SKILL.md", data: b64("# Brand") }],
      name: "brand.md",
    });
    expect(await filePayload(picked("Notes.MARKDOWN", "n"))).toMatchObject({ files: [{ path: "SKILL.md" }] });
  });

  it("a zip travels whole up to 20 MiB", async () => {
    expect(await filePayload(picked("kit.zip", "PK", maxSkillBytes))).toEqual({ zip: b64("PK"), name: "kit.zip" });
    await expect(filePayload(picked("kit.zip", "PK", maxSkillBytes + 1))).rejects.toThrow("This skill is over 20 MB.");
  });

  it("anything else is refused", async () => {
    await expect(filePayload(picked("photo.png"))).rejects.toThrow("Pick a SKILL.md, a .zip or a skill folder.");
  });
});

describe("skill payloads from a folder", () => {
  it("keeps the skill's own files, relative to the folder, named after it", async () => {
    const payload = await folderPayload([
      picked("voice/SKILL.md", "# Voice"),
      picked("voice/refs/tone.md", "tone"),
      picked("voice/.git/HEAD", "ref"),
      picked("voice/node_modules/x/index.js", "js"),
      picked("voice/__MACOSX/._SKILL.md", "junk"),
      picked("voice/refs/.DS_Store", "junk"),
    ]);
    expect(payload).toEqual({
      name: "voice",
      files: [
        { path: "SKILL.md", data: b64("# Voice") },
        { path: "refs/tone.md", data: b64("tone") },
      ],
    });
  });

  it("refuses a folder over 20 MiB, not counting skipped parts", async () => {
    const half = maxSkillBytes / 2;
    await expect(
      folderPayload([picked("big/SKILL.md", "a", half), picked("big/b.bin", "b", half), picked("big/c.bin", "c", 1)]),
    ).rejects.toThrow("This folder is over 20 MB. Pick the skill’s own folder.");
    await expect(
      folderPayload([picked("ok/SKILL.md", "a", half), picked("ok/node_modules/huge.bin", "b", maxSkillBytes)]),
    ).resolves.toMatchObject({ name: "ok" });
  });
});

describe("removal", () => {
  it("names a skill by its folder, else its name", () => {
    expect(removalName({ name: "Brand Voice", dir: "/home/u/.vantle/skills/brand-voice" })).toBe("brand-voice");
    expect(removalName({ name: "tone", dir: "" })).toBe("tone");
    expect(removalName({ name: "tone" })).toBe("tone");
  });
});
