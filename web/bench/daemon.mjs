// The daemon the web benchmarks measure against: VANTLE_DAEMON started on a free loopback port
// with a temporary home, no token and no web fonts.
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";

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
  return {
    base: `http://${listen}`,
    home,
    async stop() {
      daemon.stdin.end();
      await new Promise((r) => daemon.once("exit", r));
      rmSync(home, { recursive: true, force: true });
    },
  };
}
