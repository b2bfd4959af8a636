// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { closeConnection, daemonUrl, readConnection, reopenConnectionForTests, whenConnectionCloses } from "./connection";
import { ApiError, daemonPostBlob, daemonRequest, isApiError, noAnswerText, setFetch, setUnreachableText } from "./request";

interface Sent {
  url: string;
  init: RequestInit;
}

let sent: Sent[] = [];
let answer: () => Response;

beforeEach(() => {
  sent = [];
  answer = () => new Response("{}", { status: 200 });
  setFetch(async (url, init) => {
    sent.push({ url, init: init ?? {} });
    return answer();
  });
});

afterEach(() => {
  setFetch(null);
  delete window.__VANTLE__;
  reopenConnectionForTests();
});

const header = (s: Sent, name: string) => (s.init.headers as Record<string, string>)[name];

describe("connection", () => {
  it("without __VANTLE__ uses the page's origin, no token and no Authorization", async () => {
    expect(readConnection()).toEqual({ apiBase: "", token: "" });
    expect(daemonUrl("/api/documents/abc/events")).toBe("/api/documents/abc/events");
    await daemonRequest("/api/health");
    expect(sent[0].url).toBe("/api/health");
    expect(header(sent[0], "Authorization")).toBeUndefined();
    expect(header(sent[0], "Content-Type")).toBeUndefined();
  });

  it("drops one trailing slash of apiBase and percent-encodes the token", async () => {
    window.__VANTLE__ = { apiBase: "http://127.0.0.1:9373/", token: "a&b=c d" };
    expect(daemonUrl("/api/x")).toBe("http://127.0.0.1:9373/api/x?token=a%26b%3Dc%20d");
    expect(daemonUrl("/api/x?v=1")).toBe("http://127.0.0.1:9373/api/x?v=1&token=a%26b%3Dc%20d");
    await daemonRequest("/api/documents", { method: "POST", body: { name: "n" } });
    expect(sent[0].url).toBe("http://127.0.0.1:9373/api/documents");
    expect(header(sent[0], "Authorization")).toBe("Bearer a&b=c d");
    expect(header(sent[0], "Content-Type")).toBe("application/json");
    expect(sent[0].init.body).toBe('{"name":"n"}');
  });

  it("reads the object at every call, so a late assignment counts", async () => {
    await daemonRequest("/api/health");
    window.__VANTLE__ = { token: "late" };
    await daemonRequest("/api/health");
    expect(header(sent[0], "Authorization")).toBeUndefined();
    expect(header(sent[1], "Authorization")).toBe("Bearer late");
  });
});

describe("a connection whose daemon ended", () => {
  it.each([
    ["closed by the page", () => closeConnection()],
    ["marked ended by the program before the page loaded", () => void (window.__VANTLE__ = { ended: true })],
  ])("%s sends nothing anywhere and tells its watchers", async (_name, end) => {
    window.__VANTLE__ = { apiBase: "http://127.0.0.1:9373", token: "secret" };
    let told = 0;
    whenConnectionCloses(() => told++);
    end();
    if (window.__VANTLE__?.ended !== true) expect(told).toBe(1);
    await expect(daemonRequest("/api/health")).rejects.toThrow(noAnswerText);
    await expect(daemonPostBlob("/api/documents/a/export", {})).rejects.toThrow(noAnswerText);
    expect(sent).toEqual([]);
    expect(daemonUrl("/api/documents/a/events")).not.toMatch(/secret|127\.0\.0\.1/);
    // A watcher that comes later is told at once.
    let late = 0;
    whenConnectionCloses(() => late++);
    expect(late).toBe(1);
  });
});

describe("daemonRequest answers", () => {
  const cases: { name: string; res: () => Response; status?: number; message: string }[] = [
    {
      name: "404 with an error member",
      res: () => new Response('{"error":"document not open; POST /api/documents first"}\n', { status: 404, statusText: "Not Found" }),
      status: 404,
      message: "document not open; POST /api/documents first",
    },
    {
      name: "502 without JSON",
      res: () => new Response("<html>bad gateway</html>", { status: 502, statusText: "Bad Gateway" }),
      status: 502,
      message: "Bad Gateway",
    },
    {
      name: "JSON array error body",
      res: () => new Response('["error"]', { status: 500, statusText: "Internal Server Error" }),
      status: 500,
      message: "Internal Server Error",
    },
    {
      name: "success that is not JSON",
      res: () => new Response("hello", { status: 200 }),
      message: "invalid answer from /api/x: not JSON",
    },
  ];
  for (const c of cases) {
    it(c.name, async () => {
      answer = c.res;
      const err = await daemonRequest("/api/x").catch((e: unknown) => e);
      expect(err).toBeInstanceOf(Error);
      expect((err as Error).message).toBe(c.message);
      if (c.status === undefined) {
        expect(err).not.toBeInstanceOf(ApiError);
      } else {
        expect(err).toBeInstanceOf(ApiError);
        expect((err as ApiError).name).toBe("ApiError");
        expect((err as ApiError).status).toBe(c.status);
      }
    });
  }

  it("an empty success is nothing", async () => {
    answer = () => new Response(null, { status: 204 });
    await expect(daemonRequest("/api/x")).resolves.toBeUndefined();
  });

  it("network failures stay ordinary errors, worded for a person", async () => {
    const cause = new TypeError("Load failed");
    setFetch(() => Promise.reject(cause));
    const err = await daemonRequest("/api/x").catch((e: unknown) => e);
    expect(err).toBeInstanceOf(Error);
    expect(isApiError(err)).toBe(false);
    expect((err as Error).message).toBe(noAnswerText);
    expect((err as Error).cause).toBe(cause);
    // Once the page knows why, it says so; posting a file fails the same way.
    setUnreachableText("The daemon stopped.");
    try {
      await expect(daemonPostBlob("/api/x", {})).rejects.toThrow("The daemon stopped.");
    } finally {
      setUnreachableText(null);
    }
    await expect(daemonRequest("/api/x")).rejects.toThrow(noAnswerText);
  });

  it("a cancelled call stays a cancellation", async () => {
    const ctl = new AbortController();
    setFetch((_u, init) => {
      ctl.abort();
      return Promise.reject(init?.signal?.reason ?? new DOMException("aborted", "AbortError"));
    });
    const err = await daemonRequest("/api/x", { signal: ctl.signal }).catch((e: unknown) => e);
    expect((err as Error).name).toBe("AbortError");
  });
});

describe("daemonPostBlob", () => {
  it("posts JSON with both headers and returns bytes and headers", async () => {
    window.__VANTLE__ = { token: "t" };
    answer = () => new Response(new Uint8Array([1, 2, 3]), { status: 200, headers: { "X-Vantle-Warning-Count": "2" } });
    const out = await daemonPostBlob("/api/documents/a/export", { nodes: ["n"], format: "png", scale: 2 });
    expect(new Uint8Array(await out.blob.arrayBuffer())).toEqual(new Uint8Array([1, 2, 3]));
    expect(out.headers.get("X-Vantle-Warning-Count")).toBe("2");
    expect(sent[0].init.method).toBe("POST");
    expect(header(sent[0], "Authorization")).toBe("Bearer t");
    expect(header(sent[0], "Content-Type")).toBe("application/json");
  });

  const failures: { body: string; statusText: string; message: string }[] = [
    { body: '{"error":"capture too large"}', statusText: "Bad Request", message: "capture too large" },
    { body: "plain words", statusText: "Bad Request", message: "plain words" },
    { body: "", statusText: "Service Unavailable", message: "Service Unavailable" },
  ];
  for (const f of failures) {
    it(`failure with body ${JSON.stringify(f.body)}`, async () => {
      answer = () => new Response(f.body, { status: 400, statusText: f.statusText });
      const err = (await daemonPostBlob("/api/x", {}).catch((e: unknown) => e)) as ApiError;
      expect(err).toBeInstanceOf(ApiError);
      expect(err.message).toBe(f.message);
    });
  }
});
