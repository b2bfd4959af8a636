// Selection command and layer clipboard figures, in Node. Prints the figures; never fails on speed.
//  1. Mod+A then align left over 2,000 siblings in one frame: the operations built.
//  2. Copy then paste of 500 nodes (each with two children) into another document: the deep copy,
//     the paste operations without ids and the request body written.
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { build } from "esbuild";
import { stats } from "./daemon.mjs";

const here = dirname(fileURLToPath(import.meta.url));

const bundle = await build({
  stdin: {
    contents: `export * from "./src/editor/builders"; export * from "./src/editor/navigate";
      export { buildPasteLayers } from "./src/editor/paste"; export { positionIndex } from "./src/editor/positions";`,
    resolveDir: join(here, ".."),
    loader: "ts",
  },
  bundle: true,
  format: "esm",
  platform: "node",
  write: false,
});
const E = await import("data:text/javascript;base64," + Buffer.from(bundle.outputFiles[0].text).toString("base64"));
const runs = Number(process.env.BENCH_RUNS ?? 30);

function measure(fn) {
  const times = [];
  for (let r = 0; r < runs + 10; r++) {
    const t0 = performance.now();
    const out = fn();
    const t = performance.now() - t0;
    if (!out) throw new Error("nothing built");
    if (r >= 10) times.push(t);
  }
  return stats(times);
}

// 1. 2,000 siblings in a frame without layout.
{
  const n = 2000;
  const children = [];
  const boxes = new Map([["f", { x: 0, y: 0, width: 10000, height: 10000 }]]);
  for (let i = 0; i < n; i++) {
    const x = (i % 50) * 20 + (i % 7);
    const y = Math.floor(i / 50) * 20;
    children.push({ id: "n" + i, type: "rectangle", name: "Rectangle " + i, x, y, width: 10, height: 10 });
    boxes.set("n" + i, { x, y, width: 10, height: 10 });
  }
  const page = [{ id: "f", type: "frame", layout: "none", x: 0, y: 0, width: 10000, height: 10000, children }];
  const ctx = { page, boxOf: (id) => boxes.get(id) };
  const p = measure(() => {
    const sel = E.neighbours(page, ["n7"], "siblings");
    const built = E.buildAlign(ctx, sel, "left");
    return built.ops.length > 0 ? built : null;
  });
  console.log(`web/bench editing: Mod+A and align left over ${n} siblings, ${p.n} runs`);
  console.log(`  median ${p.median.toFixed(2)} ms  p95 ${p.p95.toFixed(2)} ms  max ${p.max.toFixed(2)} ms  (target median ≤ 20 ms)`);
}

// 2. Copy then paste of 500 nodes into another document.
{
  const n = 500;
  const page = [];
  for (let i = 0; i < n; i++) {
    page.push({ id: "c" + i, type: "frame", name: "Card " + i, layout: "vertical", x: i * 300, y: 0, width: 280, height: 200, fill: "#ffffff",
      children: [{ id: "t" + i, type: "text", content: "Title " + i, fontSize: 16 }, { id: "r" + i, type: "rectangle", width: 100, height: 40, fill: "#3366ff" }] });
  }
  const ids = page.map((p) => p.id);
  const target = { page: [], boxOf: () => undefined };
  const p = measure(() => {
    const pos = E.positionIndex(page);
    const clip = { docId: "a", ids, nodes: ids.map((id) => structuredClone(pos.get(id).node)), marker: "vantle-layers:x" };
    const built = E.buildPasteLayers(target, "b", clip, []);
    return JSON.stringify({ ops: built.ops });
  });
  console.log(`web/bench editing: copy then paste of ${n} nodes to the request body, ${p.n} runs`);
  console.log(`  median ${p.median.toFixed(2)} ms  p95 ${p.p95.toFixed(2)} ms  max ${p.max.toFixed(2)} ms  (target median ≤ 50 ms)`);
}
