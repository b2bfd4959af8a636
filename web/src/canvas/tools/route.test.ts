// @vitest-environment happy-dom
// Which tool each pointer event reaches, by button, tool, Space and whether a tool takes it.
import { describe, expect, it } from "vitest";
import { routeDown, routeMove, routeUp, type FirstTools, type SelectLike } from "./route";
import type { ToolPointer } from "./tool";

const ev = (button = 0): ToolPointer => ({
  pointerId: 1, button, screen: { x: 0, y: 0 }, canvas: { x: 0, y: 0 }, shift: false, alt: false, mod: false, free: false, target: null, cancelled: false,
});

function recorder(firstTakes: boolean, pressed: boolean) {
  const seen: string[] = [];
  const first: FirstTools = {
    press: () => (seen.push("first press"), firstTakes),
    move: () => (seen.push("first move"), firstTakes),
    release: () => (seen.push("first release"), firstTakes),
  };
  const select: SelectLike = {
    pressed,
    pan: () => void seen.push("pan"),
    pointerDown: () => (seen.push("select down"), true),
    pointerMove: () => (seen.push("select move"), true),
    pointerUp: () => (seen.push("select up"), true),
  };
  return { seen, first, select };
}

describe("pointer routing", () => {
  it.each([
    { name: "a drawing tool takes the press", button: 0, tool: "rectangle", space: false, takes: true, seen: ["first press"] },
    { name: "a press no tool takes selects", button: 0, tool: "select", space: false, takes: false, seen: ["first press", "select down"] },
    { name: "Space pans without asking the tools", button: 0, tool: "pen", space: true, takes: true, seen: ["pan"] },
    { name: "the middle button pans", button: 1, tool: "select", space: false, takes: true, seen: ["pan"] },
    { name: "the hand tool pans", button: 0, tool: "hand", space: false, takes: false, seen: ["first press", "pan"] },
    { name: "a tool that does not select pans", button: 0, tool: "comment", space: false, takes: false, seen: ["first press", "pan"] },
  ])("press: $name", ({ button, tool, space, takes, seen }) => {
    const r = recorder(takes, false);
    routeDown(ev(button), r.first, r.select, { tool, space });
    expect(r.seen).toEqual(seen);
  });

  it.each([
    { name: "a select press under way takes it", pressed: true, tool: "select", space: false, takes: true, seen: ["select move"] },
    { name: "a tool's gesture takes it", pressed: false, tool: "pen", space: false, takes: true, seen: ["first move"] },
    { name: "the select tool hovers", pressed: false, tool: "select", space: false, takes: false, seen: ["first move", "select move"] },
    { name: "no hover while Space is held", pressed: false, tool: "select", space: true, takes: false, seen: ["first move"] },
    { name: "no hover under another tool", pressed: false, tool: "hand", space: false, takes: false, seen: ["first move"] },
  ])("move: $name", ({ pressed, tool, space, takes, seen }) => {
    const r = recorder(takes, pressed);
    routeMove(ev(), r.first, r.select, { tool, space });
    expect(r.seen).toEqual(seen);
  });

  it.each([
    { name: "a select press under way ends", pressed: true, takes: true, seen: ["select up"] },
    { name: "a tool's gesture ends", pressed: false, takes: true, seen: ["first release"] },
    { name: "otherwise the select tool sees it", pressed: false, takes: false, seen: ["first release", "select up"] },
  ])("release: $name", ({ pressed, takes, seen }) => {
    const r = recorder(takes, pressed);
    routeUp(ev(), r.first, r.select);
    expect(r.seen).toEqual(seen);
  });
});
