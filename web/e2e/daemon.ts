// Starts the real vantle-daemon on a free loopback port with a temporary home folder.
import { spawn, type ChildProcess } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync, mkdirSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";

export interface Daemon {
  url: string;
  home: string;
  token: string;
  proc: ChildProcess;
  log(): string;
  api<T = unknown>(path: string, init?: { method?: string; body?: unknown }): Promise<T>;
  stop(): Promise<void>;
}

export function daemonProgram(): string {
  const p = process.env.VANTLE_DAEMON;
  if (!p) throw new Error("VANTLE_DAEMON names the vantle-daemon program to test");
  return p;
}

// addr and home let a test start the daemon again where it was (keepHome leaves the folder).
export async function startDaemon(
  opts: { token?: string; config?: Record<string, unknown>; addr?: string; home?: string; keepHome?: boolean } = {},
): Promise<Daemon> {
  const home = opts.home ?? mkdtempSync(join(tmpdir(), "vantle-web-e2e-"));
  if (opts.config) {
    mkdirSync(home, { recursive: true });
    writeFileSync(join(home, "config.json"), JSON.stringify(opts.config), { mode: 0o600 });
  }
  // The browser is named, so the daemon never looks one up on the network during tests.
  const env: NodeJS.ProcessEnv = {
    ...process.env,
    VANTLE_HOME: home,
    VANTLE_DISABLE_WEB_FONTS: "1",
    VANTLE_CHROME: process.env.VANTLE_CHROME || "/usr/bin/chromium",
  };
  delete env.VANTLE_TOKEN;
  delete env.VANTLE_LISTEN;
  if (opts.token) env.VANTLE_TOKEN = opts.token;
  const proc = spawn(daemonProgram(), ["serve", "-addr", opts.addr ?? "127.0.0.1:0", "-exit-with-stdin"], {
    env,
    stdio: ["pipe", "pipe", "pipe"],
  });
  let stderr = "";
  proc.stderr!.on("data", (b: Buffer) => (stderr += b.toString()));
  const listen = await new Promise<string>((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error("no listen line within 60 s:\n" + stderr)), 60_000);
    const lines = createInterface({ input: proc.stdout! });
    lines.once("line", (line) => {
      clearTimeout(timer);
      try {
        resolve((JSON.parse(line) as { listen: string }).listen);
      } catch (e) {
        reject(e);
      }
      proc.stdout!.resume();
    });
    proc.once("exit", (code) => reject(new Error(`daemon exited with ${code}:\n${stderr}`)));
  });
  const url = `http://${listen}`;
  const token = opts.token ?? "";
  let exited = false;
  proc.once("exit", () => (exited = true));
  return {
    url,
    home,
    token,
    proc,
    log: () => stderr,
    async api<T>(path: string, init: { method?: string; body?: unknown } = {}): Promise<T> {
      const headers: Record<string, string> = {};
      if (token) headers.Authorization = "Bearer " + token;
      if (init.body !== undefined) headers["Content-Type"] = "application/json";
      const send = () =>
        fetch(url + path, {
          method: init.method ?? "GET",
          headers,
          body: init.body === undefined ? undefined : JSON.stringify(init.body),
        });
      let res: Response;
      try {
        res = await send();
      } catch (e) {
        // A kept-alive connection that the daemon closed as idle (after 2 s) while this process was
        // too busy to notice is reused and fails with nothing read back: the daemon closes an idle
        // connection without reading from it, so the request is sent once more on a new one.
        if ((e as { cause?: { code?: string } }).cause?.code !== "UND_ERR_SOCKET") throw e;
        res = await send();
      }
      const text = await res.text();
      if (!res.ok) throw new Error(`${path}: ${res.status} ${text}`);
      return (text ? JSON.parse(text) : undefined) as T;
    },
    async stop() {
      if (!exited) {
        proc.stdin!.end();
        const done = new Promise<void>((r) => proc.once("exit", () => r()));
        const killer = setTimeout(() => proc.kill("SIGKILL"), 5000);
        await done;
        clearTimeout(killer);
      }
      if (!opts.keepHome) rmSync(home, { recursive: true, force: true });
    },
  };
}
