// Navigation to the project list with 200 recent projects: from the start of navigation to all
// cards shown, in Chromium against the real daemon. Prints the figures; never fails on speed.
import { launchBrowser, startDaemon } from "./daemon.mjs";

const projects = Number(process.env.BENCH_PROJECTS ?? 200);
const runs = Number(process.env.BENCH_RUNS ?? 15);
const daemon = await startDaemon();
const base = daemon.base;

let browser;
try {
  for (let i = 0; i < projects; i++) {
    const res = await fetch(base + "/api/documents", {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify({ name: `Project ${String(i).padStart(3, "0")}` }),
    });
    if (!res.ok) throw new Error(`create: ${res.status} ${await res.text()}`);
  }
  browser = await launchBrowser();
  const page = await browser.newPage();
  // Warm-up: the first load fills the browser's cache of the year-long assets, as in real use.
  await page.goto(base + "/#/?view=projects");
  await page.waitForFunction((n) => document.querySelectorAll("[data-project-id]").length >= n, projects);

  const times = [];
  for (let r = 0; r < runs; r++) {
    await page.goto("about:blank");
    const start = performance.now();
    await page.goto(base + "/#/?view=projects");
    await page.waitForFunction((n) => document.querySelectorAll("[data-project-id]").length >= n, projects, {
      polling: "raf",
    });
    times.push(performance.now() - start);
  }
  times.sort((a, b) => a - b);
  const median = times[Math.floor(times.length / 2)];
  console.log(`web/bench home-list: ${projects} projects, ${runs} runs`);
  console.log(`  median ${median.toFixed(1)} ms  min ${times[0].toFixed(1)} ms  max ${times.at(-1).toFixed(1)} ms  (target ≤ 500 ms)`);
} finally {
  await browser?.close();
  await daemon.stop();
}
