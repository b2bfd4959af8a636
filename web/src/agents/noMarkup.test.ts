// Agents' words, document names and daemon answers must never become markup in the page.
import { describe, expect, it } from "vitest";
import { readdirSync, readFileSync, statSync } from "node:fs";
import { join, relative } from "node:path";

const src = join(__dirname, "..");
// The frame documents of rendered nodes are the daemon's own HTML, written into sandboxed frames;
// the drag ghost copies a layer of such a document into a sandboxed frame of its own.
const frameModules = new Set(["canvas/RenderedFrame.tsx", "canvas/patch.ts", "canvas/DragGhost.tsx"]);
const forbidden = /dangerouslySetInnerHTML|\binnerHTML\b|\bouterHTML\b|insertAdjacentHTML|document\.write/;

function sources(dir: string): string[] {
  return readdirSync(dir).flatMap((name) => {
    const p = join(dir, name);
    if (statSync(p).isDirectory()) return sources(p);
    return /\.(ts|tsx)$/.test(name) && !/\.test\.tsx?$/.test(name) ? [p] : [];
  });
}

describe("no markup from text", () => {
  it("uses no HTML-writing interface outside the frame-document modules", () => {
    const offenders = sources(src)
      .map((p) => relative(src, p).split("\\").join("/"))
      .filter((rel) => !frameModules.has(rel) && forbidden.test(readFileSync(join(src, rel), "utf8")));
    expect(offenders).toEqual([]);
  });
});
