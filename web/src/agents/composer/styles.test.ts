import { describe, expect, it } from "vitest";
import { existsSync, readFileSync, readdirSync } from "node:fs";
import { join } from "node:path";
import { groupByKind, matchingStyles, previewNames, previewUrl, shortKind, slugOf, visibleStyles } from "./styles";

// The catalog the daemon answers GET /api/styles from. The build runs these tests from a copy of
// the client, so it names the repository's folder.
const repo = process.env.VANTLE_SOURCE_DIR ?? join(__dirname, "..", "..", "..", "..");
const data = join(repo, "src", "styles", "data", "archetypes");
const catalog = readdirSync(data)
  .filter((f) => f.endsWith(".json"))
  .flatMap((f) => JSON.parse(readFileSync(join(data, f), "utf8")) as { name: string; kind: string; identity: string }[]);
const publicDir = join(__dirname, "..", "..", "..", "public");

describe("style catalog", () => {
  it("hides social posts and print, and shortens the kinds", () => {
    const shown = visibleStyles([
      { name: "A", kind: "Mobile apps", identity: "x" },
      { name: "B", kind: "Social media posts" },
      { name: "C", kind: "Business cards and print" },
      { name: "D", kind: "Posters" },
    ]);
    expect(shown.map((s) => [s.name, shortKind(s.kind)])).toEqual([["A", "Mobile"], ["D", "Posters"]]);
    expect(["Web apps and dashboards", "Websites and landing pages", "Slides and presentations"].map(shortKind)).toEqual(["Web apps", "Websites", "Slides"]);
  });

  it("searches name and identity within a kind and groups by kind", () => {
    const list = visibleStyles(catalog);
    const few = visibleStyles([
      { name: "Keynote Stage", kind: "Slides and presentations", identity: "Big type." },
      { name: "Essay", kind: "Slides and presentations", identity: "Reads like a keynote essay." },
      { name: "Shop", kind: "Websites and landing pages", identity: "A keynote store." },
    ]);
    expect(matchingStyles(few, "KEYNOTE", null).map((s) => s.name)).toEqual(["Keynote Stage", "Essay", "Shop"]);
    expect(matchingStyles(few, " keynote ", "Slides and presentations").map((s) => s.name)).toEqual(["Keynote Stage", "Essay"]);
    expect(matchingStyles(few, "big", null).map((s) => s.name)).toEqual(["Keynote Stage"]);
    expect(matchingStyles(list, "", "Slides and presentations").every((s) => s.kind === "Slides and presentations")).toBe(true);
    expect(groupByKind(list).map((g) => g.kind)).toEqual([...new Set(list.map((s) => s.kind))]);
  });

  it("makes slugs of lower-case letters and digits joined by dashes", () => {
    expect(slugOf("Photo-first Mobile")).toBe("photo-first-mobile");
    expect(slugOf("  Swiss  Grid / Deck! ")).toBe("swiss-grid-deck");
    expect(previewUrl("Pitch Bold")).toBe("styles/pitch-bold.webp");
    expect(previewUrl("Pitch Bold", true)).toBe("styles/large/pitch-bold.webp");
    expect(previewUrl("Unknown Style")).toBeNull();
  });

  it("ships a small and a large WebP preview for every visible catalog style", () => {
    const visible = visibleStyles(catalog).map((s) => s.name);
    expect(visible).toHaveLength(69);
    expect([...visible].sort()).toEqual([...previewNames].sort());
    for (const name of visible) {
      for (const url of [previewUrl(name)!, previewUrl(name, true)!]) {
        const file = join(publicDir, url);
        expect(existsSync(file), file).toBe(true);
        const head = readFileSync(file).subarray(0, 12);
        expect(head.subarray(0, 4).toString() + head.subarray(8, 12).toString(), file).toBe("RIFFWEBP");
      }
    }
  });
});
