// Variables and components figures, in Node. Prints the figures; never fails on speed.
//  1. Renaming a colour variable used by 5,000 nodes (fills, strokes and gradient stops spread
//     over 50 frames): the edit operations built from the document.
//  2. Expanding 200 instances of a 50-node component with a text property bound to a child and
//     one override each, for display.
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { build } from "esbuild";
import { stats } from "./daemon.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const line = (what, f, target) =>
  `${what}: median ${f.median.toFixed(2)} ms  p95 ${f.p95.toFixed(2)} ms  max ${f.max.toFixed(2)} ms  (n=${f.n}; target: median ≤ ${target} ms)`;

const bundle = await build({
  stdin: {
    contents: `export { renameVariable } from "./src/variables/model"; export { expandInstance } from "./src/document/expand";`,
    resolveDir: join(here, ".."),
    loader: "ts",
  },
  bundle: true,
  format: "esm",
  platform: "node",
  write: false,
});
const M = await import("data:text/javascript;base64," + Buffer.from(bundle.outputFiles[0].text).toString("base64"));
const runs = Number(process.env.BENCH_RUNS ?? 30);

// 1. 50 frames of 100 layers, each layer referring to $brand once (a third in gradients).
const frames = Array.from({ length: 50 }, (_, f) => ({
  id: `f${f}`, type: "frame", name: `Frame ${f}`, fill: "#FFFFFF",
  children: Array.from({ length: 100 }, (_, i) => {
    const id = `n${f}-${i}`;
    if (i % 3 === 0) return { id, type: "rectangle", fill: { type: "gradient", colors: [{ color: "$brand", position: 0 }, { color: "#FFFFFF", position: 1 }] } };
    if (i % 3 === 1) return { id, type: "rectangle", fill: "#000000", stroke: "$brand", strokeWidth: 1 };
    return { id, type: "text", content: "Pay $brand fees", fill: "$brand" };
  }),
}));
const doc = {
  id: "document",
  variables: { brand: { type: "color", value: "#FF0000" }, "brand-dark": { type: "color", value: "#880000" } },
  children: [{ id: "p1", type: "page", name: "Page 1", children: frames }],
};
const renames = [];
let opsCount = 0;
for (let r = 0; r < runs; r++) {
  const t = performance.now();
  const out = M.renameVariable(doc, "brand", "accent");
  renames.push(performance.now() - t);
  opsCount = out.ops.length;
}
if (opsCount !== 5001) throw new Error(`expected 5001 operations, built ${opsCount}`);
console.log(line("rename a variable used by 5,000 nodes (operations built)", stats(renames), 50));

// 2. A component of 50 nodes (a frame of 49 layers, one text bound to a property) and 200 instances.
const component = {
  id: "comp", type: "frame", name: "Row", reusable: true, properties: { Label: { type: "text", default: "Label" } },
  children: Array.from({ length: 49 }, (_, i) =>
    i === 0 ? { id: "c0", type: "text", content: "Label", bind: { content: "Label" } } : { id: `c${i}`, type: "rectangle", name: `Cell ${i}`, fill: "#DDDDDD" }),
};
const instances = Array.from({ length: 200 }, (_, i) => ({
  id: `i${i}`, type: "ref", ref: "comp", name: `Row ${i}`, y: i * 40, properties: { Label: `Row ${i}` }, descendants: { c5: { fill: "#FF0000" } },
}));
const all = [{ id: "document", children: [{ id: "p1", type: "page", children: [component, ...instances] }] }];
const expansions = [];
for (let r = 0; r < runs; r++) {
  const t = performance.now();
  for (const inst of instances) M.expandInstance(inst, inst.id, all);
  expansions.push(performance.now() - t);
}
const sample = M.expandInstance(instances[7], "i7", all);
if (sample.children[0].content !== "Row 7" || sample.children[5].fill !== "#FF0000") throw new Error("expansion did not apply values and overrides");
console.log(line("expand 200 instances of a 50-node component", stats(expansions), 20));
