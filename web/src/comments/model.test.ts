// @vitest-environment happy-dom
import { describe, expect, it } from "vitest";
import {
  avatarOf,
  centreOn,
  checkBody,
  indexNodes,
  lastActivity,
  panelThreads,
  parseThreads,
  pinName,
  pinPosition,
  placePopover,
  relativeTime,
  showsPin,
  threadPage,
  type Thread,
} from "./model";
import type { Anchor } from "../stores/commentsUi";
import { anchorAt } from "../canvas/tools/commentTool";

const thread = (over: Partial<Thread> & { id: string }): Thread => ({
  anchor: { x: 0, y: 0 },
  resolved: false,
  comments: [{ id: "c1", author: { kind: "user", name: "You" }, body: "hi", createdAt: "2026-01-01T10:00:00Z" }],
  ...over,
});

describe("anchorAt", () => {
  const box = { x: 100, y: 50, width: 200, height: 100 };
  it.each([
    ["a click on a layer anchors to it, offset inside its box", { id: "n1", box }, false,
      { page: "p1", node: "n1", x: 20, y: 30, at: { x: 120, y: 80 } }],
    ["Alt anchors to the point over a layer", { id: "n1", box }, true, { page: "p1", x: 120, y: 80 }],
    ["empty canvas anchors to the point", null, false, { page: "p1", x: 120, y: 80 }],
  ])("%s", (_name, hit, alt, want) => {
    expect(anchorAt("p1", { x: 120, y: 80 }, hit, alt)).toEqual(want);
  });
  it("leaves the page out for a document without pages", () => {
    expect(anchorAt(null, { x: 1, y: 2 }, null, false)).toEqual({ x: 1, y: 2 });
  });
});

describe("pinPosition", () => {
  const boxes: Record<string, { x: number; y: number }> = { n1: { x: 100, y: 50 } };
  const boxOf = (id: string) => boxes[id];
  const known = new Set(["n1", "n2"]);
  const exists = (id: string) => known.has(id);
  it.each<[string, Anchor, ReturnType<typeof pinPosition>]>([
    ["node with a box follows the box", { node: "n1", x: 5, y: 6, at: { x: 0, y: 0 } }, { x: 105, y: 56, deleted: false }],
    ["existing node without a box uses the stored point", { node: "n2", x: 5, y: 6, at: { x: 7, y: 8 } }, { x: 7, y: 8, deleted: false }],
    ["deleted node keeps the stored point, marked", { node: "gone", x: 5, y: 6, at: { x: 7, y: 8 } }, { x: 7, y: 8, deleted: true }],
    ["node without box nor point has no pin", { node: "n2", x: 5, y: 6 }, null],
    ["canvas anchor at its own point", { page: "p", x: 9, y: 10 }, { x: 9, y: 10, deleted: false }],
  ])("%s", (_name, anchor, want) => {
    expect(pinPosition(anchor, boxOf, exists)).toEqual(want);
  });
});

describe("threadPage", () => {
  const pages = [
    { id: "p1", name: "One", children: [{ id: "f1", children: [{ id: "t1" }] }] },
    { id: "p2", name: "Two", children: [{ id: "f2" }] },
  ];
  const nodes = indexNodes(pages);
  it.each<[string, Anchor, string]>([
    ["the page holding the node wins over the stored page", { page: "p1", node: "f2", x: 0, y: 0 }, "p2"],
    ["a nested node", { node: "t1", x: 0, y: 0 }, "p1"],
    ["an instance path through a node", { node: "f2/inner", x: 0, y: 0 }, "p2"],
    ["a deleted node falls back to its stored page", { page: "p2", node: "gone", x: 0, y: 0 }, "p2"],
    ["an unknown page falls back to the first", { page: "nope", x: 0, y: 0 }, "p1"],
    ["no page at all", { x: 0, y: 0 }, "p1"],
  ])("%s", (_name, anchor, want) => {
    expect(threadPage(anchor, pages, nodes)).toBe(want);
  });
});

describe("avatarOf", () => {
  const agentColor = (actor: string) => (actor === "s1" ? "#F5C451" : "#123456");
  it.each([
    ["the user in violet with white text", { kind: "user", name: "You" }, { letter: "Y", background: "#7C5CFF", color: "#FFFFFF" }],
    ["a known agent in its colour, dark text on a light colour", { kind: "claude", name: "Claude", actor: "s1" },
      { letter: "C", background: "#F5C451", color: "#131316" }],
    ["an agent without actor", { kind: "codex", name: "" }, { letter: "?", background: "#9B87FF", color: "#131316" }],
    ["the first code point of the name", { kind: "user", name: "😀 me" }, { letter: "😀", background: "#7C5CFF", color: "#FFFFFF" }],
  ])("%s", (_name, author, want) => {
    expect(avatarOf(author, agentColor)).toEqual(want);
  });
});

describe("relativeTime", () => {
  const now = Date.parse("2026-03-10T12:00:00Z");
  it.each([
    [30_000, "now"],
    [-5_000, "now"],
    [60_000, "1m"],
    [59 * 60_000, "59m"],
    [3 * 3_600_000, "3h"],
    [26 * 3_600_000, "1d"],
    [6 * 86_400_000, "6d"],
    [8 * 86_400_000, "DATE"],
  ])("%i ms ago is %s", (ago, want) => {
    expect(relativeTime(now - ago, now, () => "DATE")).toBe(want);
  });
});

describe("lastActivity", () => {
  it.each([
    ["the last comment", thread({ id: "a" }), Date.parse("2026-01-01T10:00:00Z")],
    ["a later resolution", thread({ id: "a", resolvedAt: "2026-01-02T10:00:00Z" }), Date.parse("2026-01-02T10:00:00Z")],
    ["an earlier resolution", thread({ id: "a", resolvedAt: "2025-01-02T10:00:00Z" }), Date.parse("2026-01-01T10:00:00Z")],
  ])("%s", (_name, t, want) => {
    expect(lastActivity(t)).toBe(want);
  });
});

describe("checkBody", () => {
  it.each([
    ["blank", "   ", { counter: null, over: false, sendable: false }],
    ["short", "hello", { counter: null, over: false, sendable: true }],
    ["no counter at 3800", "a".repeat(3800), { counter: null, over: false, sendable: true }],
    ["counter above 3800", "a".repeat(3801), { counter: "3801 / 4000", over: false, sendable: true }],
    ["4000 is allowed", "a".repeat(4000), { counter: "4000 / 4000", over: false, sendable: true }],
    ["4001 is refused", "a".repeat(4001), { counter: "4001 / 4000", over: true, sendable: false }],
    ["code points, not UTF-16 units", "😀".repeat(4000), { counter: "4000 / 4000", over: false, sendable: true }],
    ["surrounding space is not sent", " " + "a".repeat(4000) + " ", { counter: "4002 / 4000", over: false, sendable: true }],
  ])("%s", (_name, text, want) => {
    expect(checkBody(text)).toMatchObject(want);
  });
});

describe("placePopover", () => {
  const area = { width: 1000, height: 700 };
  it.each([
    ["right of the pin", { x: 100, y: 200 }, { left: 124, top: 164, maxHeight: 464 }],
    ["fits exactly at the right edge", { x: 1000 - 8 - 288 - 24, y: 200 }, { left: 704, top: 164, maxHeight: 464 }],
    ["flips left near the right edge", { x: 900, y: 200 }, { left: 600, top: 164, maxHeight: 464 }],
    ["one pixel over flips", { x: 681, y: 200 }, { left: 381, top: 164, maxHeight: 464 }],
    ["kept below the top", { x: 100, y: 10 }, { left: 124, top: 8, maxHeight: 620 }],
    ["kept clear of the bottom", { x: 100, y: 690 }, { left: 124, top: 388, maxHeight: 240 }],
  ])("%s", (_name, p, want) => {
    expect(placePopover(p, area)).toEqual(want);
  });
  it("flips to the left edge in a narrow area and keeps a minimum height", () => {
    expect(placePopover({ x: 150, y: 100 }, { width: 300, height: 200 })).toEqual({ left: 8, top: 8, maxHeight: 160 });
  });
});

describe("pins", () => {
  const two = thread({ id: "t", comments: [...thread({ id: "x" }).comments, { id: "c2", author: { kind: "user", name: "You" }, body: "b", createdAt: "" }] });
  it.each([
    ["plain", thread({ id: "t" }), false, "Comment by You"],
    ["one reply", two, false, "Comment by You, 1 reply"],
    ["deleted and resolved", { ...thread({ id: "t" }), resolved: true }, true, "Comment by You, layer deleted, resolved"],
    ["no name", thread({ id: "t", comments: [] }), false, "Comment by someone"],
  ])("names a %s pin", (_name, t, deleted, want) => {
    expect(pinName(t, deleted)).toBe(want);
  });
  it.each([
    ["open thread on this page", false, "p1", false, null, true],
    ["hidden pins", false, "p1", true, null, false],
    ["another page", false, "p2", false, null, false],
    ["resolved and closed", true, "p1", false, null, false],
    ["resolved and open", true, "p1", false, "t", true],
  ])("%s", (_name, resolved, page, hidden, openId, want) => {
    expect(showsPin({ ...thread({ id: "t" }), resolved }, page, "p1", hidden, openId)).toBe(want);
  });
});

describe("panelThreads", () => {
  const at = (iso: string) => [{ id: "c", author: { kind: "user", name: "You" }, body: "", createdAt: iso }];
  const list = [
    thread({ id: "old", comments: at("2026-01-01T00:00:00Z"), anchor: { page: "p1", x: 0, y: 0 } }),
    thread({ id: "new", comments: at("2026-01-03T00:00:00Z"), anchor: { page: "p2", x: 0, y: 0 } }),
    thread({ id: "mid", comments: at("2026-01-02T00:00:00Z"), anchor: { page: "p1", x: 0, y: 0 } }),
    { ...thread({ id: "done", anchor: { page: "p1", x: 0, y: 0 } }), resolved: true },
  ];
  const pageOf = (t: Thread) => t.anchor.page ?? null;
  it.each([
    ["open, all pages, newest first", "open", null, ["new", "mid", "old"]],
    ["open, this page", "open", "p1", ["mid", "old"]],
    ["resolved", "resolved", null, ["done"]],
  ] as const)("%s", (_name, status, page, want) => {
    expect(panelThreads(list, status, page, pageOf).map((t) => t.id)).toEqual(want);
  });
});

describe("parseThreads", () => {
  it("reads the daemon's answer and skips entries without id", () => {
    const got = parseThreads({
      threads: [
        { id: "t1", anchor: { page: "p", node: "n", x: 1, y: 2, at: { x: 3, y: 4 } }, resolved: true,
          resolvedBy: { kind: "user", name: "You" }, resolvedAt: "2026-01-01T00:00:00Z",
          comments: [{ id: "c", author: { kind: "codex", name: "Codex", actor: "s" }, body: "<b>x</b>", createdAt: "2026-01-01T00:00:00Z" }] },
        { anchor: {} },
      ],
    });
    expect(got).toEqual([{
      id: "t1", anchor: { page: "p", node: "n", x: 1, y: 2, at: { x: 3, y: 4 } }, resolved: true,
      resolvedBy: { kind: "user", name: "You" }, resolvedAt: "2026-01-01T00:00:00Z",
      comments: [{ id: "c", author: { kind: "codex", name: "Codex", actor: "s" }, body: "<b>x</b>", createdAt: "2026-01-01T00:00:00Z" }],
    }]);
    expect(parseThreads({ threads: null })).toEqual([]);
  });
});

it("centreOn puts the point in the middle at the zoom", () => {
  expect(centreOn({ x: 100, y: 50 }, { width: 800, height: 600 }, 2)).toEqual({ x: 200, y: 200, zoom: 2 });
});
