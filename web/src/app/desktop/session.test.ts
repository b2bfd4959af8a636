// @vitest-environment happy-dom
import { afterEach, describe, expect, it } from "vitest";
import { ActionRegistry } from "../../actions/registry";
import { FakeBridge, flush } from "../../desktop/fakeBridge";
import { followDaemon, followMenu, followOpenedDocuments } from "./session";
import { wrap } from "../../desktop/shell";

let stop: () => void = () => {};
afterEach(() => stop());

describe("opened documents", () => {
  it("takes at start and on every event, opening each path in order", async () => {
    const bridge = new FakeBridge();
    const queued = [["/a.vnt", "/b.vnt"], [], ["/c.vnt"]];
    bridge.answers.take_opened_documents = () => queued.shift() ?? [];
    const opened: string[] = [];
    // A slow first open: the next take still waits for it.
    const open = async (path: string) => {
      if (path === "/a.vnt") await new Promise((r) => setTimeout(r, 20));
      opened.push(path);
    };
    stop = followOpenedDocuments(wrap(bridge), open);
    bridge.emit("open-documents", null);
    bridge.emit("open-documents", null);
    await new Promise((r) => setTimeout(r, 40));
    await flush();
    expect(bridge.named("take_opened_documents")).toHaveLength(3);
    expect(opened).toEqual(["/a.vnt", "/b.vnt", "/c.vnt"]);
  });

  it("ignores the command's own errors and takes again on the next event", async () => {
    const bridge = new FakeBridge();
    let fail = true;
    bridge.answers.take_opened_documents = () => {
      if (fail) throw "the queue is not ready";
      return ["/later.vnt"];
    };
    const opened: string[] = [];
    stop = followOpenedDocuments(wrap(bridge), async (p) => void opened.push(p));
    await flush();
    expect(opened).toEqual([]);
    fail = false;
    bridge.emit("open-documents", null);
    await flush();
    expect(opened).toEqual(["/later.vnt"]);
  });

  it("a failing open does not stop the paths after it", async () => {
    const bridge = new FakeBridge();
    bridge.answers.take_opened_documents = () => ["/bad.vnt", "/good.vnt"];
    const opened: string[] = [];
    const original = console.error;
    console.error = () => {};
    try {
      stop = followOpenedDocuments(wrap(bridge), async (p) => {
        if (p === "/bad.vnt") throw new Error("boom");
        opened.push(p);
      });
      await flush();
    } finally {
      console.error = original;
    }
    expect(opened).toEqual(["/good.vnt"]);
  });

  it("stops listening when stopped", () => {
    const bridge = new FakeBridge();
    bridge.answers.take_opened_documents = () => [];
    const s = followOpenedDocuments(wrap(bridge), async () => {});
    expect(bridge.listening("open-documents")).toBe(1);
    s();
    expect(bridge.listening("open-documents")).toBe(0);
  });
});

describe("menu events", () => {
  it("run the newest handler of the action, and nothing for other payloads", () => {
    const bridge = new FakeBridge();
    const registry = new ActionRegistry();
    const ran: string[] = [];
    registry.register("save", () => ran.push("older"));
    const unregister = registry.register("save", () => ran.push("newer"));
    stop = followMenu(wrap(bridge), registry);
    bridge.emit("menu", "save");
    unregister();
    bridge.emit("menu", "save");
    bridge.emit("menu", 42);
    bridge.emit("menu", null);
    bridge.emit("menu", "no_such_action");
    expect(ran).toEqual(["newer", "older"]);
  });
});

describe("the daemon", () => {
  const cases: { name: string; running: () => unknown; event: boolean; ended: number }[] = [
    { name: "running, then the event", running: () => true, event: true, ended: 1 },
    { name: "running, no event", running: () => true, event: false, ended: 0 },
    { name: "already ended when the page asks", running: () => false, event: false, ended: 1 },
    { name: "the question fails: running until the event", running: () => { throw "no window"; }, event: true, ended: 1 },
  ];
  for (const c of cases) {
    it(c.name, async () => {
      const bridge = new FakeBridge();
      bridge.answers["app:daemon_running"] = c.running;
      let ended = 0;
      stop = followDaemon(wrap(bridge), () => void ended++);
      await flush();
      if (c.event) bridge.emit("daemon-ended", null);
      expect(ended).toBe(c.ended);
    });
  }

  it("hears nothing once stopped", async () => {
    const bridge = new FakeBridge();
    bridge.answers["app:daemon_running"] = () => true;
    let ended = 0;
    const off = followDaemon(wrap(bridge), () => void ended++);
    await flush();
    off();
    bridge.emit("daemon-ended", null);
    expect(ended).toBe(0);
    expect(bridge.listening("daemon-ended")).toBe(0);
  });
});
