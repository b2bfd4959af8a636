// The daemon the web benchmarks measure against: VANTLE_DAEMON started on a free loopback port
// with a temporary home, no token and no web fonts.
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { chromium } from "playwright-core";

export async function startDaemon() {
  const program = process.env.VANTLE_DAEMON;
  if (!program) {
    console.error("VANTLE_DAEMON names the vantle-daemon program");
    process.exit(2);
  }
  const home = mkdtempSync(join(tmpdir(), "vantle-web-bench-"));
  // The browser is named, so the daemon never looks one up on the network.
  const env = {
    ...process.env,
    VANTLE_HOME: home,
    VANTLE_DISABLE_WEB_FONTS: "1",
    VANTLE_CHROME: process.env.VANTLE_CHROME || "/usr/bin/chromium",
  };
  delete env.VANTLE_TOKEN;
  const daemon = spawn(program, ["serve", "-addr", "127.0.0.1:0", "-exit-with-stdin"], {
    env,
    stdio: ["pipe", "pipe", "ignore"],
  });
  const listen = await new Promise((resolve, reject) => {
    createInterface({ input: daemon.stdout }).once("line", (l) => resolve(JSON.parse(l).listen));
    daemon.once("exit", (c) => reject(new Error(`daemon exited with ${c}`)));
  });
  daemon.stdout.resume();
  const base = `http://${listen}`;
  return {
    base,
    home,
    // A JSON call: GET without a body, POST with one; the answer parsed, a failure thrown.
    async api(path, body) {
      const res = await fetch(base + path, {
        method: body === undefined ? "GET" : "POST",
        headers: body === undefined ? {} : { "Content-Type": "application/json" },
        body: body === undefined ? undefined : JSON.stringify(body),
      });
      const text = await res.text();
      if (!res.ok) throw new Error(`${path}: ${res.status} ${text}`);
      return text ? JSON.parse(text) : undefined;
    },
    async stop() {
      daemon.stdin.end();
      await new Promise((r) => daemon.once("exit", r));
      rmSync(home, { recursive: true, force: true });
    },
  };
}

// Chromium as every browser benchmark drives it: headless, no sandbox, no network of its own.
export function launchBrowser() {
  return chromium.launch({
    executablePath: process.env.VANTLE_CHROME || "/usr/bin/chromium",
    args: ["--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
      "--disable-component-update", "--disable-sync", "--disable-dev-shm-usage"],
  });
}

// The median, 95th percentile, least, greatest and mean of a list of times, and how many there were.
export function stats(times) {
  const t = [...times].sort((a, b) => a - b);
  const pick = (q) => t[Math.min(t.length - 1, Math.floor(q * t.length))];
  const mean = t.reduce((a, b) => a + b, 0) / t.length;
  return { median: pick(0.5), p95: pick(0.95), min: t[0], max: t.at(-1), mean, n: t.length };
}
