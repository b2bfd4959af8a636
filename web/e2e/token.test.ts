// A daemon with a token, and the page served from an allowed app origin.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { createServer, type Server } from "node:http";
import { readFileSync, existsSync } from "node:fs";
import { extname, join, normalize } from "node:path";
import type { AddressInfo } from "node:net";
import type { Browser, Page, Request } from "playwright-core";
import { launchBrowser } from "./browser";
import { startDaemon, type Daemon } from "./daemon";

const token = "s3cret&x=1 y";
const enc = encodeURIComponent(token);

let browser: Browser;

beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(async () => {
  await browser?.close();
});

// Watches what the page asks the daemon and what it answers.
function watch(page: Page, base: string) {
  const requests: Request[] = [];
  const statuses: { url: string; status: number }[] = [];
  page.on("request", (r) => r.url().startsWith(base) && requests.push(r));
  page.on("response", (r) => r.url().startsWith(base) && statuses.push({ url: r.url(), status: r.status() }));
  return { requests, statuses };
}

async function seed(daemon: Daemon): Promise<{ id: string }> {
  const info = await daemon.api<{ id: string }>("/api/documents", { method: "POST", body: { name: "Tokened" } });
  // Saving gives the recent file a modification time, hence a thumbnail address.
  await daemon.api(`/api/documents/${info.id}/save`, { method: "POST", body: {} });
  return info;
}

describe("a daemon with a token", () => {
  let daemon: Daemon;
  let doc: { id: string };
  beforeAll(async () => {
    daemon = await startDaemon({ token });
    doc = await seed(daemon);
  });
  afterAll(async () => daemon?.stop());

  it("sends the token as Bearer on requests and in stream and image addresses, never meeting a 401", async () => {
    const page = await browser.newPage();
    const seen = watch(page, daemon.url);
    await page.goto(`${daemon.url}/?token=${enc}`);
    await expect.poll(() => page.locator("[data-project-id]").count()).toBeGreaterThan(0);
    // Thumbnails load lazily: bring the card into view.
    await page.locator("[data-project-id]").first().scrollIntoViewIfNeeded();
    await expect.poll(() => seen.requests.some((r) => r.url().includes("/thumbnail?"))).toBe(true);
    await page.locator("[data-project-id] .card-open").first().click();
    await page.waitForURL(/#\/project\//);
    await expect.poll(() => seen.requests.some((r) => r.url().includes("/events"))).toBe(true);
    await expect.poll(() => page.getByTestId("canvas").count()).toBe(1);
    await expect.poll(() => page.getByText("Reconnecting…").count()).toBe(0);

    const api = seen.requests.filter((r) => new URL(r.url()).pathname.startsWith("/api/"));
    for (const r of api) {
      const path = new URL(r.url()).pathname;
      if (path.endsWith("/events") || path.endsWith("/thumbnail")) {
        expect(r.url(), path).toContain(`token=${enc}`);
      } else {
        expect(await r.headerValue("authorization"), path).toBe("Bearer " + token);
      }
    }
    expect(seen.statuses.filter((s) => s.status === 401)).toEqual([]);
    await page.close();
  });

  it("opens a project link that carries the token in its query", async () => {
    const page = await browser.newPage();
    const seen = watch(page, daemon.url);
    await page.goto(`${daemon.url}/project/${doc.id}?token=${enc}&page=p1`);
    // The daemon sends the link to its page with the token in the query; the page takes the token
    // and drops it from the address, keeping where the link pointed.
    await expect.poll(() => page.url()).toBe(`${daemon.url}/#/project/${doc.id}?page=p1`);
    await expect.poll(() => page.getByRole("heading", { name: "Tokened" }).count()).toBe(1);
    expect(seen.statuses.filter((s) => s.status === 401)).toEqual([]);
    await page.close();
  });
});

describe("a page opened with the token, then without it in the address", () => {
  let daemon: Daemon;
  beforeAll(async () => {
    daemon = await startDaemon({ token });
    await seed(daemon);
  });
  afterAll(async () => daemon?.stop());

  it("keeps working on a reload, in a new tab and from a bookmark of the bare address", async () => {
    const context = await browser.newContext();
    const page = await context.newPage();
    await page.goto(`${daemon.url}/?token=${enc}`);
    await expect.poll(() => page.locator("[data-project-id]").count()).toBe(1);
    // The address bar and the history lose the token...
    await expect.poll(() => page.url()).toBe(`${daemon.url}/`);
    // ...which the browser keeps where page scripts cannot read it and other sites cannot send it.
    const cookies = await context.cookies(daemon.url);
    expect(cookies).toHaveLength(1);
    expect(cookies[0]).toMatchObject({ httpOnly: true, sameSite: "Strict", path: "/", expires: -1 });
    expect(cookies[0].name).toBe(`vantle_token_${new URL(daemon.url).port}`);
    expect(await page.evaluate(() => document.cookie)).toBe("");

    const seen = watch(page, daemon.url);
    await page.reload();
    await expect.poll(() => page.locator("[data-project-id]").count()).toBe(1);
    expect(seen.statuses.filter((s) => s.status === 401)).toEqual([]);

    const tab = await context.newPage();
    const tabSeen = watch(tab, daemon.url);
    await tab.goto(`${daemon.url}/`);
    await expect.poll(() => tab.locator("[data-project-id]").count()).toBe(1);
    await tab.goto(`${daemon.url}/#/?view=projects`);
    await expect.poll(() => tab.locator("[data-project-id]").count()).toBe(1);
    expect(tabSeen.statuses.filter((s) => s.status === 401)).toEqual([]);
    await context.close();
  });

  it("tells a browser without the token how to open Vantle, in a page rather than JSON", async () => {
    const context = await browser.newContext();
    const page = await context.newPage();
    const answer = await page.goto(`${daemon.url}/`);
    expect(answer?.status()).toBe(401);
    expect(answer?.headers()["content-type"]).toBe("text/html; charset=utf-8");
    await expect.poll(() => page.getByRole("heading", { name: "Open Vantle with its access token" }).count()).toBe(1);
    const text = await page.locator("body").innerText();
    expect(text).toContain(`${daemon.url}/?token=`);
    expect(text).not.toContain("missing or invalid token");
    expect(text).not.toContain(token);
    await context.close();
  });
});

describe("the page from an allowed app origin", () => {
  let daemon: Daemon;
  let server: Server;
  let origin: string;
  beforeAll(async () => {
    const dist = join(process.cwd(), "dist");
    if (!existsSync(join(dist, "index.html"))) throw new Error("build the client first (dist/index.html)");
    const types: Record<string, string> = {
      ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".svg": "image/svg+xml", ".woff2": "font/woff2",
    };
    server = createServer((req, res) => {
      const path = normalize(decodeURIComponent(new URL(req.url ?? "/", "http://x").pathname)).replace(/^(\.\.[/\\])+/, "");
      const file = join(dist, path === "/" ? "index.html" : path);
      if (!file.startsWith(dist) || !existsSync(file)) {
        res.writeHead(404).end();
        return;
      }
      res.writeHead(200, { "Content-Type": types[extname(file)] ?? "application/octet-stream" }).end(readFileSync(file));
    });
    await new Promise<void>((r) => server.listen(0, "127.0.0.1", () => r()));
    origin = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
    daemon = await startDaemon({ token, config: { allowed_origins: [origin] } });
    await seed(daemon);
  });
  afterAll(async () => {
    await daemon?.stop();
    await new Promise<void>((r) => (server ? server.close(() => r()) : r()));
  });

  it("talks to the daemon at apiBase with the token", async () => {
    const page = await browser.newPage();
    await page.addInitScript(
      ([apiBase, t]) => {
        (window as unknown as { __VANTLE__: unknown }).__VANTLE__ = { apiBase, token: t };
      },
      [daemon.url + "/", token],
    );
    const seen = watch(page, daemon.url);
    await page.goto(origin + "/");
    await expect.poll(() => page.locator("[data-project-id]").count()).toBe(1);
    await expect.poll(() => page.getByTestId("daemon-status").innerText()).toContain("Daemon ");
    expect(seen.requests.some((r) => r.url() === daemon.url + "/api/documents")).toBe(true);
    expect(seen.statuses.filter((s) => s.status >= 400)).toEqual([]);
    await page.close();
  });
});
