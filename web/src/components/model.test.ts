import { describe, expect, it } from "vitest";
import type { EditOp } from "../daemon/types";
import type { DocNode } from "../document/expand";
import {
  addProperty, addVariantInSet, addVariantProperty, addVariantStandalone, holderOf, identicalVariants, instanceValue,
  owningComponent, placeIndex, propertyDefs, removeProperty, renameProperty, renameVariantProperty, setBinding,
  setVariantValue, switchVariant, targetsFor, variantProperties,
} from "./model";

type Obj = Record<string, unknown>;

const variant = (id: string, map: Record<string, string>, extra: Obj = {}): DocNode => ({
  id, type: "frame", reusable: true, variant: map, name: Object.entries(map).map(([k, v]) => `${k}=${v}`).join(", "), ...extra,
});

// A button set of four variants over Size and State, its properties and bindings, two instances
// and a standalone card with a nested instance that has bindings of its own.
function doc(): DocNode[] {
  const set: DocNode = {
    id: "set", type: "frame", name: "Button", componentSet: true,
    properties: { Label: { type: "text", default: "Button" }, Icon: { type: "boolean", default: true } },
    children: [
      variant("v1", { Size: "Small", State: "Default" }, {
        children: [
          { id: "v1-label", type: "text", content: "Button", bind: { content: "Label" } },
          { id: "v1-icon", type: "ref", ref: "icon", bind: { visible: "Icon" },
            children: [] },
        ],
      }),
      variant("v2", { Size: "Small", State: "Hover" }, { children: [{ id: "v2-label", type: "text", bind: { content: "Label", visible: "Icon" } }] }),
      variant("v3", { Size: "Large", State: "Default" }),
      variant("v4", { Size: "Large", State: "Hover" }),
    ],
  };
  const icon: DocNode = { id: "icon", type: "frame", name: "Icon", reusable: true, properties: { Label: { type: "text", default: "x" } },
    children: [{ id: "icon-t", type: "text", bind: { content: "Label" } }] };
  const card: DocNode = {
    id: "card", type: "frame", name: "Card", reusable: true, x: 40, y: 60,
    properties: { Title: { type: "text", default: "Title" } },
    children: [{ id: "card-title", type: "text", bind: { content: "Title" } }],
  };
  // The root as the daemon sends it: without an id of its own.
  return [{
    children: [{
      id: "p1", type: "page", children: [
        set, icon, card,
        { id: "i1", type: "ref", ref: "v1", properties: { Label: "Buy", Icon: false } },
        { id: "i2", type: "ref", ref: "v4", properties: { Label: "Go" } },
        { id: "i3", type: "ref", ref: "icon", properties: { Label: "keep" } },
      ],
    }],
  } as unknown as DocNode];
}

const find = (all: DocNode[], id: string) => placeIndex(all).get(id)!.node;
const updates = (ops: EditOp[]) => Object.fromEntries(ops.map((o) => [o.id as string, o.props]));

describe("variants", () => {
  it("turns a standalone component into a set with the component and a copy", () => {
    const all = doc();
    const ops = addVariantStandalone(find(all, "card"), "document", 2);
    expect(ops[0]).toEqual({
      op: "insert", parent: "document", index: 2, node: {
        type: "frame", name: "Card", componentSet: true, x: 40, y: 60, layout: "horizontal", gap: 20, padding: 20,
        stroke: "#9747FF", strokeWidth: 1, cornerRadius: 5, properties: { Title: { type: "text", default: "Title" } },
      },
    });
    expect(ops[1]).toEqual({ op: "move", id: "card", parent: "$0" });
    expect(ops[2]).toEqual({ op: "update", id: "card", props: { variant: { "Property 1": "Default" }, name: "Property 1=Default", x: null, y: null, properties: null } });
    expect(ops[3]).toEqual({
      op: "insert", parent: "$0", node: {
        type: "frame", name: "Property 1=Variant 2", reusable: true, variant: { "Property 1": "Variant 2" },
        children: [{ type: "text", bind: { content: "Title" } }],
      },
    });
  });

  it("names a component without a name Component and writes no place it lacks", () => {
    const ops = addVariantStandalone({ id: "c", type: "rectangle", reusable: true }, "p", 0);
    expect(ops[0].node).toEqual({ type: "frame", name: "Component", componentSet: true, layout: "horizontal", gap: 20, padding: 20, stroke: "#9747FF", strokeWidth: 1, cornerRadius: 5 });
    expect(ops[2].props).toEqual({ variant: { "Property 1": "Default" }, name: "Property 1=Default", x: null, y: null });
  });

  it("adds Variant 3 after the variant in a set that has Variant 2", () => {
    const set: DocNode = { id: "s", type: "frame", componentSet: true, children: [
      variant("a", { "Property 1": "Default" }, { x: 5, y: 5 }), variant("b", { "Property 1": "Variant 2" }),
    ] };
    expect(addVariantInSet(set, set.children![1])).toEqual([{
      op: "insert", parent: "s", index: 2,
      node: { type: "frame", reusable: true, variant: { "Property 1": "Variant 3" }, name: "Property 1=Variant 3" },
    }]);
    const fromFirst = addVariantInSet(set, set.children![0])[0];
    expect(fromFirst.index).toBe(1);
    expect(fromFirst.node).not.toHaveProperty("x");
  });

  it("keeps the other values of the copied variant and sets the set's first property", () => {
    const all = doc();
    const [op] = addVariantInSet(find(all, "set"), find(all, "v3"));
    expect((op.node as Obj).variant).toEqual({ Size: "Variant 2", State: "Default" });
    expect((op.node as Obj).name).toBe("Size=Variant 2, State=Default");
  });

  it("renames a variant property in every variant's map and name", () => {
    const all = doc();
    const u = updates(renameVariantProperty(find(all, "set"), "Size", "Scale"));
    expect(u).toEqual({
      v1: { variant: { Scale: "Small", State: "Default" }, name: "Scale=Small, State=Default" },
      v2: { variant: { Scale: "Small", State: "Hover" }, name: "Scale=Small, State=Hover" },
      v3: { variant: { Scale: "Large", State: "Default" }, name: "Scale=Large, State=Default" },
      v4: { variant: { Scale: "Large", State: "Hover" }, name: "Scale=Large, State=Hover" },
    });
  });

  it.each([["empty", " "], ["taken", "State"], ["unchanged", "Size"]])("ignores a %s variant property name", (_w, to) => {
    expect(renameVariantProperty(find(doc(), "set"), "Size", to)).toEqual([]);
  });

  it("adds a property numbered from the count + 1 with Default on every variant", () => {
    const set = find(doc(), "set");
    const ops = addVariantProperty(set);
    expect(ops).toHaveLength(4);
    expect(ops[0].props).toEqual({ variant: { Size: "Small", State: "Default", "Property 3": "Default" }, name: "Size=Small, State=Default, Property 3=Default" });
    const taken: DocNode = { id: "s", componentSet: true, children: [variant("a", { "Property 2": "x" })] };
    expect((addVariantProperty(taken)[0].props as Obj).variant).toEqual({ "Property 2": "x", "Property 3": "Default" });
  });

  it("lists properties with their values and names identical variants", () => {
    const set = find(doc(), "set");
    expect(variantProperties(set)).toEqual([{ name: "Size", values: ["Small", "Large"] }, { name: "State", values: ["Default", "Hover"] }]);
    expect(identicalVariants(set)).toEqual([]);
    const dup: DocNode = { id: "s", componentSet: true, children: [
      variant("a", { P: "1" }, { name: "One" }), variant("b", { P: "2" }), variant("c", { P: "1" }, { name: "Three" }),
    ] };
    expect(identicalVariants(dup)).toEqual(["One and Three have the same values; give each variant its own."]);
  });

  it.each([
    ["a changed value", "Large", [{ op: "update", id: "v1", props: { variant: { Size: "Large", State: "Default" }, name: "Size=Large, State=Default" } }]],
    ["an empty value", "  ", []],
    ["the same value", "Small", []],
  ])("a variant field with %s", (_w, value, ops) => {
    expect(setVariantValue(find(doc(), "v1"), "Size", value)).toEqual(ops);
  });

  it.each([
    ["the variant matching all values", "v1", "Size", "Large", "v3"],
    ["the variant matching all values (other property)", "v1", "State", "Hover", "v2"],
    ["the current variant", "v1", "Size", "Small", null],
  ])("switches an instance to %s", (_w, from, prop, value, to) => {
    const all = doc();
    expect(switchVariant(find(all, "set"), find(all, from), prop, value)).toBe(to);
  });

  it("falls back to the first variant with the value when no variant matches all", () => {
    const set: DocNode = { id: "s", componentSet: true, children: [
      variant("a", { Size: "Small", State: "Default" }), variant("b", { Size: "Large", State: "Hover" }), variant("c", { Size: "Large", State: "Pressed" }),
    ] };
    expect(switchVariant(set, set.children![0], "Size", "Large")).toBe("b");
  });
});

describe("component properties", () => {
  // Applies an update of the holder's properties so that a second command sees the first.
  const apply = (holder: DocNode, ops: EditOp[]) => ({ ...holder, ...(ops[0].props as Obj) }) as DocNode;

  it("makes names unique: Text, then Text 2", () => {
    const all = doc();
    let card = find(all, "card");
    card = apply(card, addProperty(all, card, "text"));
    card = apply(card, addProperty(all, card, "text"));
    expect(Object.keys(card.properties as Obj)).toEqual(["Title", "Text", "Text 2"]);
    expect((card.properties as Obj).Text).toEqual({ type: "text", default: "Text" });
  });

  it.each([
    ["boolean", { Show: { type: "boolean", default: true } }],
    ["instance", { Instance: { type: "instance", default: "v1" } }],
  ] as const)("adds a %s property with its default", (type, added) => {
    const all = doc();
    const ops = addProperty(all, find(all, "card"), type);
    expect(ops[0].props).toEqual({ properties: { Title: { type: "text", default: "Title" }, ...added } });
  });

  it("gives an instance property an empty default when no other component exists", () => {
    const lone: DocNode = { id: "c", reusable: true };
    const ops = addProperty([{ id: "document", children: [lone] }], lone, "instance");
    expect(ops[0].props).toEqual({ properties: { Instance: { type: "instance", default: "" } } });
  });

  it("finds the set as the holder of a variant's definitions", () => {
    const all = doc();
    const places = placeIndex(all);
    expect(holderOf(places, find(all, "v2")).id).toBe("set");
    expect(holderOf(places, find(all, "card")).id).toBe("card");
    expect(propertyDefs(find(all, "set")).map((d) => d.name)).toEqual(["Label", "Icon"]);
  });

  it("renames a property in its bindings (not inside nested instances) and in every instance", () => {
    const all = doc();
    const ops = renameProperty(all, find(all, "set"), "Label", "Caption");
    const u = updates(ops);
    expect(u.set).toEqual({ properties: { Caption: { type: "text", default: "Button" }, Icon: { type: "boolean", default: true } } });
    expect(u["v1-label"]).toEqual({ bind: { content: "Caption" } });
    expect(u["v2-label"]).toEqual({ bind: { content: "Caption", visible: "Icon" } });
    expect(u.i1).toEqual({ properties: { Caption: "Buy", Icon: false } });
    expect(u.i2).toEqual({ properties: { Caption: "Go" } });
    // The icon component and its instance have a Label of their own.
    expect(u["icon-t"]).toBeUndefined();
    expect(u.i3).toBeUndefined();
    expect(Object.keys(u)).toHaveLength(5);
  });

  it.each([["empty", ""], ["taken", "Icon"], ["unknown", "Label"]])("ignores a rename to an %s name", (_w, to) => {
    const all = doc();
    const from = to === "Label" ? "Nope" : "Label";
    expect(renameProperty(all, find(all, "set"), from, to)).toEqual([]);
  });

  it("removes a property, writing null for every map it empties", () => {
    const all = doc();
    const u = updates(removeProperty(all, find(all, "set"), "Label"));
    expect(u.set).toEqual({ properties: { Icon: { type: "boolean", default: true } } });
    expect(u["v1-label"]).toEqual({ bind: null });
    expect(u["v2-label"]).toEqual({ bind: { visible: "Icon" } });
    expect(u.i1).toEqual({ properties: { Icon: false } });
    expect(u.i2).toEqual({ properties: null });
    const card = updates(removeProperty(all, find(all, "card"), "Title"));
    expect(card).toEqual({ card: { properties: null }, "card-title": { bind: null } });
  });

  it("binds and unbinds a descendant; the component above it owns the properties", () => {
    const all = doc();
    const places = placeIndex(all);
    expect(owningComponent(places, "v2-label")!.id).toBe("v2");
    expect(owningComponent(places, "i1")).toBeNull();
    const label = find(all, "v2-label");
    expect(setBinding(label, "content", "")).toEqual([{ op: "update", id: "v2-label", props: { bind: { visible: "Icon" } } }]);
    expect(setBinding(find(all, "v1-label"), "content", "")).toEqual([{ op: "update", id: "v1-label", props: { bind: null } }]);
    expect(setBinding(label, "content", "Label")).toEqual([]);
    expect(targetsFor(label).map((t) => t.label)).toEqual(["Content property", "Visible property"]);
    expect(targetsFor(find(all, "v1-icon")).map((t) => t.label)).toEqual(["Visible property", "Instance property"]);
  });

  it.each([
    ["its own value", { Label: "Buy" }, "Buy"],
    ["the default for a value of the wrong type", { Label: 5 }, "Button"],
    ["the default without a value", {}, "Button"],
  ])("an instance's text property shows %s", (_w, properties, shown) => {
    expect(instanceValue({ name: "Label", type: "text", default: "Button" }, { id: "i", type: "ref", properties })).toBe(shown);
  });
});
