import { describe, expect, it } from "vitest";
import {
  addStop, canRemoveStop, changeStop, editable, gradientCss, imagePreviewSrc, paintType, removeStop, stopsOf, switchType,
  writeBack, type Stop,
} from "./paints";

describe("switchType", () => {
  const linear = { type: "gradient", gradientType: "linear", colors: [{ color: "#112233", position: 0 }, { color: "#FFFFFF", position: 1 }], rotation: 30 };
  it.each([
    ["a solid to Linear", "#FF0000", "Linear",
      { type: "gradient", gradientType: "linear", colors: [{ color: "#FF0000", position: 0 }, { color: "#FF000000", position: 1 }], rotation: 0 }],
    ["a short, lower-case solid to Angular", "#f00", "Angular",
      { type: "gradient", gradientType: "angular", colors: [{ color: "#f00", position: 0 }, { color: "#FF000000", position: 1 }], rotation: 0 }],
    ["a translucent solid drops its alpha at the end", "#33669980", "Radial",
      { type: "gradient", gradientType: "radial", colors: [{ color: "#33669980", position: 0 }, { color: "#33669900", position: 1 }], rotation: 0 }],
    ["a variable solid ends in transparent white", "$brand", "Linear",
      { type: "gradient", gradientType: "linear", colors: [{ color: "$brand", position: 0 }, { color: "#FFFFFF00", position: 1 }], rotation: 0 }],
    ["a wrapped solid", { type: "color", color: "#00FF00" }, "Linear",
      { type: "gradient", gradientType: "linear", colors: [{ color: "#00FF00", position: 0 }, { color: "#00FF0000", position: 1 }], rotation: 0 }],
    ["Linear to Radial changes only the type", linear, "Radial", { ...linear, gradientType: "radial" }],
    ["a gradient to Solid takes its first stop", linear, "Solid", "#112233"],
    ["unsorted stops: the first by position", { type: "gradient", colors: [{ color: "#BBBBBB", position: 0.9 }, { color: "#AAAAAA", position: 0.1 }] }, "Solid", "#AAAAAA"],
    ["a solid stays as it is", { type: "color", color: "#123456" }, "Solid", { type: "color", color: "#123456" }],
    ["an image to Solid", { type: "image", url: "a.png" }, "Solid", "#D9D9D9"],
    ["a disabled gradient to Solid stays disabled", { ...linear, enabled: false }, "Solid", { type: "color", color: "#112233", enabled: false }],
    ["a disabled solid to Linear stays disabled", { type: "color", color: "#FF0000", enabled: false }, "Linear",
      { type: "gradient", gradientType: "linear", colors: [{ color: "#FF0000", position: 0 }, { color: "#FF000000", position: 1 }], rotation: 0, enabled: false }],
    ["a disabled gradient to Angular stays disabled", { ...linear, enabled: false }, "Angular", { ...linear, gradientType: "angular", enabled: false }],
  ] as const)("%s", (_, paint, to, want) => {
    expect(switchType(paint, to)).toEqual(want);
  });
});

describe("paintType and one-paint lists", () => {
  it.each([
    ["#FFF", "Solid"], ["$x", "Solid"], [{ type: "color", color: "#000" }, "Solid"],
    [{ type: "gradient" }, "Linear"], [{ type: "gradient", gradientType: "radial" }, "Radial"], [{ type: "gradient", gradientType: "angular" }, "Angular"],
    [{ type: "gradient", gradientType: "diamond" }, "Linear"],
    [{ type: "image", url: "a.png" }, null], [{ type: "mesh_gradient" }, null], [{ type: "color" }, null],
  ])("%j is %s", (paint, want) => {
    expect(paintType(paint)).toBe(want);
  });

  it("edits the only paint of a list and writes a list back; longer lists are not edited", () => {
    expect(editable(["#FF0000"])).toEqual({ paint: "#FF0000", list: true });
    expect(writeBack(switchType("#FF0000", "Solid"), true)).toEqual(["#FF0000"]);
    expect(editable("#FF0000")).toEqual({ paint: "#FF0000", list: false });
    expect(editable(["#FF0000", "#00FF00"])).toBeNull();
  });
});

const at = (...pairs: [string, number][]): Stop[] => pairs.map(([color, position]) => ({ color, position }));

describe("stops", () => {
  it.each([
    ["sorted by position", [{ color: "#B", position: 1 }, { color: "#A", position: 0.2 }], at(["#A", 0.2], ["#B", 1])],
    ["without positions spread evenly", [{ color: "#A" }, { color: "#B" }, { color: "#C" }], at(["#A", 0], ["#B", 0.5], ["#C", 1])],
    ["a lone stop without a position", [{ color: "#A" }], at(["#A", 0])],
    ["a missing position among set ones", [{ color: "#A", position: 0 }, { color: "#B" }, { color: "#C", position: 0.25 }, { color: "#D", position: 1 }],
      at(["#A", 0], ["#C", 0.25], ["#B", 1 / 3], ["#D", 1])],
  ])("%s", (_, colors, want) => {
    expect(stopsOf({ type: "gradient", colors })).toEqual(want);
  });

  it.each([
    ["between the two ends", at(["#A", 0], ["#B", 1]), at(["#A", 0], ["#A", 0.5], ["#B", 1])],
    ["the widest inner gap", at(["#A", 0], ["#B", 0.2], ["#C", 1]), at(["#A", 0], ["#B", 0.2], ["#B", 0.6], ["#C", 1])],
    ["the gap before the first stop counts from 0", at(["#A", 0.7], ["#B", 1]), at(["#A", 0.35], ["#A", 0.7], ["#B", 1])],
    ["the gap after the last stop counts up to 1", at(["#A", 0], ["#B", 0.1]), at(["#A", 0], ["#B", 0.1], ["#B", 0.55])],
    ["rounded to 0.01", at(["#A", 0], ["#B", 0.333]), at(["#A", 0], ["#B", 0.333], ["#B", 0.67])],
  ])("Add stop: %s", (_, stops, want) => {
    expect(addStop(stops)).toEqual(want);
  });

  it("Remove stop is refused at two stops", () => {
    const two = at(["#A", 0], ["#B", 1]);
    expect(canRemoveStop(two)).toBe(false);
    expect(removeStop(two, 0)).toBe(two);
    const three = at(["#A", 0], ["#B", 0.5], ["#C", 1]);
    expect(canRemoveStop(three)).toBe(true);
    expect(removeStop(three, 1)).toEqual(at(["#A", 0], ["#C", 1]));
  });

  it("a moved stop is sorted into place", () => {
    expect(changeStop(at(["#A", 0], ["#B", 0.5], ["#C", 1]), 0, { position: 0.8 })).toEqual(at(["#B", 0.5], ["#A", 0.8], ["#C", 1]));
  });
});

describe("gradientCss", () => {
  const colors = [{ color: "#FF0000", position: 0 }, { color: "$brand", position: 0.3333 }, { color: "#0000FF80", position: 1 }];
  const variables = { brand: { type: "color", value: "#00ff00" } };
  it.each([
    ["linear at rotation + 180", { gradientType: "linear", rotation: 0 },
      "linear-gradient(180deg, #FF0000 0.0%, #00FF00 33.3%, #0000FF80 100.0%)"],
    ["linear turned", { rotation: 90 }, "linear-gradient(270deg, #FF0000 0.0%, #00FF00 33.3%, #0000FF80 100.0%)"],
    ["radial", { gradientType: "radial", rotation: 45 }, "radial-gradient(#FF0000 0.0%, #00FF00 33.3%, #0000FF80 100.0%)"],
    ["conic from the rotation", { gradientType: "angular", rotation: 45 }, "conic-gradient(from 45deg, #FF0000 0.0%, #00FF00 33.3%, #0000FF80 100.0%)"],
  ])("%s", (_, extra, want) => {
    expect(gradientCss({ type: "gradient", colors, ...extra }, variables)).toBe(want);
  });
});

describe("imagePreviewSrc", () => {
  const asset = (u: string) => `/api/documents/d/assets?url=${encodeURIComponent(u)}&token=t`;
  it.each([
    ["./assets/a.png", "/api/documents/d/assets?url=.%2Fassets%2Fa.png&token=t"],
    ["https://example.test/a.png", "https://example.test/a.png"],
    ["HTTP://example.test/a.png", "HTTP://example.test/a.png"],
    ["data:image/png;base64,AAAA", "data:image/png;base64,AAAA"],
    ["blob:http://x/1", "blob:http://x/1"],
    ["figma-image:abc", "/api/documents/d/assets?url=figma-image%3Aabc&token=t"],
    ["", null],
    [undefined, null],
  ])("%j → %j", (url, want) => {
    expect(imagePreviewSrc(url, asset)).toBe(want);
  });
});
