// Agent panel figures in Chromium. Prints the figures; never fails on speed.
//  1. A session of 5,000 kept events opened to its transcript shown.
//  2. One more "text" event to it shown.
// The panel runs as built for the page, with the daemon's answers and the event stream stood in
// for, so that the figures measure the client alone.
import { dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { build } from "esbuild";
import { launchBrowser, stats } from "./daemon.mjs";

const runs = Number(process.env.BENCH_RUNS ?? 15);
const here = dirname(fileURLToPath(import.meta.url));

const entry = `
import { createElement } from "react";
import { createRoot } from "react-dom/client";
import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { AgentPanel } from "../src/agents/AgentPanel";
import { keys } from "../src/daemon/cache";
import { setFetch } from "../src/daemon/request";
import { useAgentEvents } from "../src/stores/agentEvents";

let stream = null;
class BenchStream {
  constructor() { this.readyState = 1; this.onmessage = null; this.onopen = null; this.onerror = null; stream = this; }
  close() { this.readyState = 2; }
}
globalThis.EventSource = BenchStream;
setFetch(async () => new Response("{}", { status: 200 }));

const kinds = ["text", "thinking", "tool", "text", "tool"];
function eventsOf(n) {
  const out = [];
  let seq = 0;
  for (let turn = 0; out.length < n; turn++) {
    out.push({ seq: ++seq, type: "prompt", text: "Prompt " + turn, at: "2026-01-01T00:00:00Z" });
    for (let i = 0; i < 48 && out.length < n - 2; i++) {
      const k = kinds[i % kinds.length];
      const e = { seq: ++seq, type: k, at: "2026-01-01T00:00:01Z", itemId: "t" + turn + "-" + i };
      if (k === "tool") e.tool = { kind: "mcp", server: "vantle", name: "execute", status: "completed", input: { input: "Insert()" }, output: "{}" };
      else e.text = "Some **formatted** text with a [link](https://example.test) and a list:\\n- one\\n- two";
      out.push(e);
    }
    out.push({ seq: ++seq, type: "ended", status: "completed", at: "2026-01-01T00:00:09Z" });
  }
  return out.slice(0, n);
}

window.bench = {
  events: null,
  prepare(n) { this.events = eventsOf(n); },
  async open(run) {
    const host = document.getElementById("host");
    host.textContent = "";
    const sid = "s" + run;
    useAgentEvents.setState({ events: {}, active: { d1: sid }, asks: {}, scroll: {} });
    const qc = new QueryClient({ defaultOptions: { queries: { staleTime: Infinity, retry: false } } });
    qc.setQueryData(keys.backends, { backends: [{ id: "claude", name: "Claude Code", available: true, models: [] }] });
    qc.setQueryData(keys.sessions("d1"), { sessions: [{ id: sid, docId: "d1", backend: "claude", title: "Bench", running: false }] });
    const last = this.events[this.events.length - 1];
    stream = null;
    const t0 = performance.now();
    const root = createRoot(host);
    root.render(createElement(QueryClientProvider, { client: qc }, createElement(AgentPanel, { docId: "d1", docName: "Bench", pages: [], currentPage: null, nodes: [], onReveal() {} })));
    await new Promise((resolve) => {
      const check = () => (stream ? resolve() : setTimeout(check, 0));
      check();
    });
    // The stream replays every kept event, as the daemon does on connecting.
    for (const e of this.events) stream.onmessage({ data: JSON.stringify(e) });
    const want = this.events.filter((e) => e.type === "prompt").length;
    await new Promise((resolve) => {
      const check = () => (host.querySelectorAll("[data-testid=agent-turn]").length === want ? resolve() : requestAnimationFrame(check));
      check();
    });
    const opened = performance.now() - t0;
    const more = [];
    let seq = last.seq;
    for (let i = 0; i < 10; i++) {
      const text = "More words " + run + "-" + i;
      const t1 = performance.now();
      stream.onmessage({ data: JSON.stringify({ seq: ++seq, type: "text", itemId: "more-" + i, text, at: "2026-01-01T00:00:10Z" }) });
      await new Promise((resolve) => {
        const check = () => (host.textContent.includes(text) ? resolve() : requestAnimationFrame(check));
        check();
      });
      more.push(performance.now() - t1);
    }
    root.unmount();
    return { opened, more };
  },
};
`;

const line = (s, target) =>
  `  median ${s.median.toFixed(2)} ms  min ${s.min.toFixed(2)} ms  max ${s.max.toFixed(2)} ms  (target ≤ ${target} ms)`;

const bundle = await build({
  stdin: { contents: entry, resolveDir: here, loader: "js" },
  bundle: true,
  format: "iife",
  write: false,
  loader: { ".css": "empty" },
  jsx: "automatic",
  define: { "process.env.NODE_ENV": '"production"' },
  minify: true,
});

let browser;
try {
  browser = await launchBrowser();
  const page = await browser.newPage({ viewport: { width: 420, height: 900 } });
  page.on("pageerror", (e) => console.error("page error:", e.message));
  await page.setContent('<!DOCTYPE html><html><body><div id="host" style="height:900px;display:flex;flex-direction:column"></div></body></html>');
  await page.addScriptTag({ content: bundle.outputFiles[0].text });
  await page.evaluate((n) => window.bench.prepare(n), Number(process.env.BENCH_EVENTS ?? 5000));
  const opened = [];
  const more = [];
  // The first run warms the engine up and is not counted.
  for (let r = 0; r <= runs; r++) {
    const res = await page.evaluate((run) => window.bench.open(run), r);
    if (r === 0) continue;
    opened.push(res.opened);
    more.push(...res.more);
  }
  console.log(`web/bench agents: a session of 5,000 kept events opened to its transcript shown, ${runs} runs`);
  console.log(line(stats(opened), 500));
  console.log(`web/bench agents: one more "text" event to it shown, ${more.length} events`);
  console.log(line(stats(more), 50));
} finally {
  await browser?.close();
}
