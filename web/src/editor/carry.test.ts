import { describe, expect, it } from "vitest";
import type { DocNode } from "../document/expand";
import { carryNote, imageUrls, keepLinks, linkTargets, missingDefinitions, usedDefinitions, withImageUrls } from "./carry";

const source = {
  variables: {
    brand: { type: "color", value: "#6942E4" },
    accent: { type: "color", value: "$brand" },
    h1: { type: "number", value: 32 },
    unused: { type: "color", value: "#000000" },
  },
  textStyles: {
    Heading: { fontFamily: "Inter", fontSize: "$h1", fontWeight: 700 },
    Body: { fontFamily: "Inter", fontSize: 16 },
  },
  children: [],
};

const card: DocNode = {
  id: "f", type: "frame", fill: "$accent", children: [
    { id: "t", type: "text", textStyle: "Heading", content: "$5 off" },
    { id: "i", type: "ref", ref: "c", descendants: { x: { textStyle: "Missing" } } },
  ],
};

describe("definitions carried with pasted layers", () => {
  it("collects what the layers use, through text styles and variables that name variables", () => {
    expect(usedDefinitions([card], source)).toEqual({
      variables: { accent: source.variables.accent, brand: source.variables.brand, h1: source.variables.h1 },
      textStyles: { Heading: source.textStyles.Heading },
    });
    expect(usedDefinitions([card], null)).toEqual({ variables: {}, textStyles: {} });
  });

  it("carries only what the target lacks and leaves its own definitions alone", () => {
    const used = usedDefinitions([card], source);
    const target = { variables: { brand: { type: "color", value: "#FF0000" } }, textStyles: { Heading: { fontSize: 40 } } };
    expect(missingDefinitions(used, target)).toEqual({
      variables: { accent: source.variables.accent, h1: source.variables.h1 },
      textStyles: {},
    });
    expect(missingDefinitions(used, {})).toEqual(used);
  });
});

describe("prototype links of pasted layers", () => {
  const root = {
    children: [
      { id: "p1", type: "page", children: [
        { id: "home", type: "frame" },
        { id: "comp", type: "frame", reusable: true },
        { id: "inst", type: "ref", ref: "comp" },
        { id: "note", type: "text" },
        { id: "iconInst", type: "ref", ref: "icon" },
      ] },
      { id: "p2", type: "page", children: [{ id: "about", type: "frame", children: [{ id: "icon", type: "ellipse", reusable: true }] }] },
    ],
  };

  it("opens top-level frames of every page and instances of frame components", () => {
    expect([...linkTargets(root)].sort()).toEqual(["about", "home", "inst"]);
    expect([...linkTargets({ children: [{ id: "a", type: "frame" }, { id: "b", type: "group" }] })]).toEqual(["a"]);
  });

  it("drops links to frames the document lacks, keeps the rest, and leaves the copy it read alone", () => {
    const nodes: DocNode[] = [
      { id: "n1", type: "frame", reactions: [{ trigger: "click", action: "navigate", destination: "about" }], children: [
        { id: "n2", type: "text", reactions: [{ trigger: "click", action: "navigate", destination: "HTToUtdHjo" }] },
        { id: "n3", type: "rectangle", reactions: [
          { trigger: "click", action: "back" },
          { trigger: "click", action: "overlay", destination: "gone" },
          { trigger: "after-delay", action: "overlay", destination: "home" },
        ] },
        { id: "n4", type: "ref", ref: "c", descendants: { b: { reactions: [{ trigger: "click", action: "navigate", destination: "gone" }] } } },
      ] },
    ];
    const before = structuredClone(nodes);
    const { nodes: kept, dropped } = keepLinks(nodes, linkTargets(root));
    expect(dropped).toBe(3);
    expect(kept).toEqual([
      { id: "n1", type: "frame", reactions: [{ trigger: "click", action: "navigate", destination: "about" }], children: [
        { id: "n2", type: "text" },
        { id: "n3", type: "rectangle", reactions: [{ trigger: "click", action: "back" }, { trigger: "after-delay", action: "overlay", destination: "home" }] },
        { id: "n4", type: "ref", ref: "c", descendants: { b: {} } },
      ] },
    ]);
    expect(nodes).toEqual(before);
  });
});

describe("images of pasted layers", () => {
  const nodes: DocNode[] = [
    { id: "n9", type: "rectangle", fill: { type: "image", url: "./Home-assets/photo-ab12cd.png", mode: "cover" } },
    { id: "n10", type: "frame", fills: [[{ type: "image", url: "./Home-assets/photo-ab12cd.png" }], { type: "solid", color: "#fff" }], children: [
      { id: "n11", type: "rectangle", fill: { type: "image", url: "Home-assets/logo-1.svg" } },
      { id: "n12", type: "rectangle", fill: { type: "image", url: "https://example.test/a.png" } },
      { id: "n13", type: "rectangle", fill: { type: "image", url: "vantle:pending-image-x1" } },
      { id: "n14", type: "rectangle", fill: { type: "image", url: "data:image/png;base64,AAAA" } },
    ] },
  ];

  it("finds each image of the document's own folder once, and points the fills at the copies", () => {
    expect(imageUrls(nodes)).toEqual(["./Home-assets/photo-ab12cd.png", "Home-assets/logo-1.svg"]);
    const moved = withImageUrls(nodes, new Map([["./Home-assets/photo-ab12cd.png", "./Other-assets/photo-zz.png"]]));
    expect(imageUrls(moved)).toEqual(["./Other-assets/photo-zz.png", "Home-assets/logo-1.svg"]);
    expect((moved[1].fills as DocNode[][])[0][0].url).toBe("./Other-assets/photo-zz.png");
    expect(imageUrls(nodes)[0]).toBe("./Home-assets/photo-ab12cd.png");
  });
});

describe("the note after a paste", () => {
  it.each<[number, number, string | undefined]>([
    [0, 0, undefined],
    [1, 0, "Pasted without 1 prototype link: the frame it opens is not in this document."],
    [2, 0, "Pasted without 2 prototype links: the frames they open are not in this document."],
    [0, 1, "1 image could not be copied into this document."],
    [1, 3, "Pasted without 1 prototype link: the frame it opens is not in this document. 3 images could not be copied into this document."],
  ])("%i links, %i images", (links, images, want) => expect(carryNote(links, images)).toBe(want));
});
