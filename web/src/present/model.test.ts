import { describe, expect, it } from "vitest";
import { flowsOf, isDeck, parseReaction, presentableNodes, startIndex, toScreenRender, type Screen } from "./model";

const render = (flowStart?: string) => toScreenRender({ html: "", box: { X: 0, Y: 0, W: 10, H: 10 } as never, flowStart });
const screens = (...flows: (string | undefined)[]): Screen[] =>
  flows.map((f, i) => ({ id: `s${i}`, name: `Screen ${i}`, render: render(f) }));

describe("screens", () => {
  it("are the frames and instances of frames that are no component, in page order", () => {
    const nodes = [
      { id: "a", type: "frame" }, { id: "b", type: "note" }, { id: "c", type: "prompt" }, { id: "d", type: "context" },
      { id: "e", type: "connection" }, { id: "f", type: "script" }, { id: "g", type: "frame", reusable: true },
      { id: "h", type: "frame", componentSet: true }, { id: "i", type: "ref", ref: "g" }, { id: "j", type: "rectangle" },
      { id: "k", type: "path" }, { id: "l", type: "text" }, { id: "m", type: "ref", ref: "btn" }, { id: "n", type: "ref" },
      { id: "o", type: "group" }, { id: "p", type: "frame" },
    ];
    // The component of "m" lives on another page: the whole document is where it is looked up.
    const other = { id: "page2", type: "page", children: [{ id: "btn", type: "rectangle", reusable: true }] };
    const doc = [{ id: "doc", type: "document", children: [{ id: "page1", type: "page", children: nodes }, other] }];
    expect(presentableNodes(nodes, doc).map((n) => n.id)).toEqual(["a", "i", "p"]);
  });

  it.each([
    { name: "the given frame", list: screens(undefined, "Checkout", undefined), start: "s2", want: 2 },
    { name: "the first flow without a start", list: screens(undefined, "Checkout", "Onboarding"), start: null, want: 1 },
    { name: "the first flow when the start is no screen", list: screens(undefined, "Checkout"), start: "gone", want: 1 },
    { name: "the first screen without flows", list: screens(undefined, undefined), start: "", want: 0 },
    { name: "nothing without screens", list: [], start: "s0", want: null },
  ])("playing starts at $name", ({ list, start, want }) => {
    expect(startIndex(list, start)).toBe(want);
  });

  it("labels flows with the flow and the frame", () => {
    expect(flowsOf(screens(undefined, "Checkout", "Onboarding"))).toEqual([
      { index: 1, label: "Checkout · Screen 1" },
      { index: 2, label: "Onboarding · Screen 2" },
    ]);
  });

  it("a document is a deck only without any reaction, wherever it sits", () => {
    expect(isDeck({ children: [{ id: "p", type: "page", children: [{ id: "a", reactions: [] }] }] })).toBe(true);
    expect(isDeck({ children: [{ id: "p", children: [{ id: "a", children: [{ id: "b", reactions: [{ trigger: "click" }] }] }] }] })).toBe(false);
    expect(isDeck({ children: [{ id: "i", type: "ref", descendants: { x: { reactions: [{ trigger: "click" }] } } }] })).toBe(false);
  });
});

describe("render records", () => {
  it("fill in the defaults of reactions and drop unknown ones", () => {
    expect(parseReaction({ trigger: "click", action: "overlay", destination: "d" })).toEqual({
      trigger: "click", action: "overlay", destination: "d", delay: 800, transition: "dissolve", duration: 300,
      position: "center", dim: true, closeOnOutside: true,
    });
    expect(parseReaction({ trigger: "click", action: "navigate", destination: "d", transition: "instant", duration: 300 })?.duration).toBe(0);
    expect(parseReaction({ trigger: "hover", action: "navigate" })).toBeNull();
    expect(parseReaction({ trigger: "click", action: "teleport" })).toBeNull();
  });

  it("read hotspots, the after-delay reaction, the flow start and the names", () => {
    const r = toScreenRender({
      html: "<p>",
      box: { X: 100, Y: 50, W: 390, H: 844 } as never,
      boxes: { b: { X: 110, Y: 60, W: 20, H: 20 } as never },
      hotspots: [{ id: "b", box: { x: 110, y: 60, width: 20, height: 20 }, reactions: [{ trigger: "click", action: "back" }, { bad: 1 }] }, { id: 3 }],
      afterDelay: { id: "s", reaction: { trigger: "after-delay", delay: 1200, action: "navigate", destination: "t" } },
      flowStart: "Signup",
      names: { b: "Button" },
    })!;
    expect(r.box).toEqual({ x: 100, y: 50, width: 390, height: 844 });
    expect(r.boxes.get("b")).toEqual({ x: 110, y: 60, width: 20, height: 20 });
    expect(r.hotspots).toHaveLength(1);
    expect(r.hotspots[0].reactions.map((x) => x.action)).toEqual(["back"]);
    expect(r.afterDelay).toMatchObject({ delay: 1200, destination: "t" });
    expect(r.flowStart).toBe("Signup");
    expect(r.names.get("b")).toBe("Button");
  });
});
