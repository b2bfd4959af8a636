import { describe, expect, it } from "vitest";
import { expandInstance, type DocNode } from "./expand";
import { lookupNode } from "./lookup";

const button = (): DocNode => ({
  id: "btn", type: "frame", name: "Button", reusable: true, fill: "#111111",
  properties: { Label: { type: "text", default: "Go" }, Show: { type: "boolean", default: true } },
  children: [
    { id: "lbl", type: "text", name: "Label", content: "Go", fill: "#FFFFFF", bind: { content: "Label" } },
    { id: "icon", type: "rectangle", name: "Icon", fill: "#FF0000", bind: { visible: "Show" } },
  ],
});

const doc = (instance: Partial<DocNode>): DocNode[] => [
  button(),
  { id: "card", type: "frame", name: "Card", children: [{ id: "inst", type: "ref", ref: "btn", ...instance }] },
];

const child = (n: DocNode, id: string) => n.children!.find((c) => c.id === id)!;

describe("expandInstance", () => {
  it.each([
    ["a bound text property shows the instance's value", { properties: { Label: "Buy" } }, "Buy"],
    ["a value of the wrong type falls back to the default", { properties: { Label: 42 } }, "Go"],
    ["no value gives the default", {}, "Go"],
  ])("%s", (_, instance, content) => {
    const all = doc(instance);
    const out = expandInstance(all[1].children![0], "inst", all);
    expect(child(out, "lbl").content).toBe(content);
    expect(out.id).toBe("inst");
    expect(out.properties).toBeUndefined();
  });

  it("binds visibility: false hides, true removes enabled", () => {
    const hidden = doc({ properties: { Show: false } });
    expect(child(expandInstance(hidden[1].children![0], "inst", hidden), "icon").enabled).toBe(false);
    const all = doc({ properties: { Show: true } });
    (all[0].children![1] as DocNode).enabled = false;
    expect("enabled" in child(expandInstance(all[1].children![0], "inst", all), "icon")).toBe(false);
  });

  it("applies an override keyed by a child's name and removes a member set to null", () => {
    const all = doc({ descendants: { Icon: { fill: null, name: "Star" }, "btn/lbl": { fontSize: 20 } } });
    const out = expandInstance(all[1].children![0], "inst", all);
    const icon = child(out, "icon");
    expect("fill" in icon).toBe(false);
    expect(icon.name).toBe("Star");
    expect(child(out, "lbl").fontSize).toBe(20);
  });

  it("replaces a descendant by an override with a type, keeping its id", () => {
    const all = doc({ descendants: { icon: { type: "ellipse", fill: "#00FF00" } } });
    const icon = child(expandInstance(all[1].children![0], "inst", all), "icon");
    expect(icon).toEqual({ type: "ellipse", fill: "#00FF00", id: "icon" });
  });

  it("lays the instance's own members over the copy; null removes", () => {
    const all = doc({ x: 40, fill: null, name: "Primary" });
    const out = expandInstance(all[1].children![0], "inst", all);
    expect(out).toMatchObject({ x: 40, name: "Primary", type: "frame", __instanceOf: "btn" });
    expect("fill" in out).toBe(false);
    expect(all[0].fill).toBe("#111111");
  });

  it("takes a variant's definitions from its component set", () => {
    const all: DocNode[] = [
      { id: "set", type: "frame", componentSet: true, properties: { Label: { type: "text", default: "Set" } },
        children: [{ id: "v1", type: "frame", reusable: true, children: [{ id: "t", type: "text", content: "x", bind: { content: "Label" } }] }] },
      { id: "i", type: "ref", ref: "v1" },
    ];
    expect(child(expandInstance(all[1], "i", all), "t").content).toBe("Set");
  });

  it("shows an instance of a missing component as itself", () => {
    const all: DocNode[] = [{ id: "i", type: "ref", ref: "gone", x: 3 }];
    expect(expandInstance(all[0], "i", all)).toEqual(all[0]);
  });
});

describe("lookupNode", () => {
  it("finds plain ids anywhere depth first", () => {
    const all = doc({});
    expect(lookupNode(all, "lbl")?.content).toBe("Go");
    expect(lookupNode(all, "nope")).toBeNull();
  });

  it("walks an instance path through the expansion", () => {
    const all = doc({ properties: { Label: "Buy" } });
    expect(lookupNode(all, "inst/lbl")).toMatchObject({ id: "lbl", content: "Buy" });
    expect(lookupNode(all, "inst/Label")).toMatchObject({ id: "lbl" });
    expect(lookupNode(all, "inst/missing")).toBeNull();
  });

  it("shows a nested instance at the end of a path as its component's members under its id", () => {
    const all: DocNode[] = [
      button(),
      { id: "bar", type: "frame", reusable: true, children: [{ id: "nested", type: "ref", ref: "btn", properties: { Label: "Hi" }, x: 5 }] },
      { id: "top", type: "ref", ref: "bar" },
    ];
    const n = lookupNode(all, "top/nested")!;
    expect(n).toMatchObject({ id: "nested", type: "ref", ref: "btn", fill: "#111111", x: 5, properties: { Label: "Hi" } });
    expect(n.reusable).toBeUndefined();
    expect(n.children).toBeUndefined();
  });

  it("looks up page ids on the page and components in the whole document", () => {
    const all = doc({});
    const page = [all[1]];
    expect(lookupNode(page, "btn", all)).toBeNull();
    expect(lookupNode(page, "inst/lbl", all)?.id).toBe("lbl");
  });
});
