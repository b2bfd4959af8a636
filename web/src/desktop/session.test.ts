import { afterEach, describe, expect, it } from "vitest";
import { ActionRegistry } from "../actions/registry";
import { FakeBridge, flush } from "./fakeBridge";
import { followMenu, followOpenedDocuments } from "./session";
import { wrap } from "./shell";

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
