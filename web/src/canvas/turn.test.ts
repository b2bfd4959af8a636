import { describe, expect, it } from "vitest";
import { turnedOut, turnStyle } from "./turn";

const page = (root: string, inner = "") =>
  `<!DOCTYPE html>\n<html>\n<head>\n<style>*{box-sizing:border-box}</style>\n</head>\n<body>\n${root}\n${inner}</div>\n</body>\n</html>\n`;

describe("turnedOut", () => {
  it.each([
    [
      "a turned root loses its transform, nothing else",
      page(`<div id="vantle-root" data-pid="f" style="position:relative;width:800px;height:500px;background:#3366FF;transform:rotate(20deg)">`,
        `<div data-pid="c" style="position:absolute;transform:rotate(5deg)"></div>`),
      page(`<div id="vantle-root" data-pid="f" style="position:relative;width:800px;height:500px;background:#3366FF">`,
        `<div data-pid="c" style="position:absolute;transform:rotate(5deg)"></div>`),
      "rotate(20deg)",
    ],
    [
      "flips go with the turn; later declarations stay",
      page(`<div id="vantle-root" data-pid="f" style="width:10px;transform:rotate(-90deg) scale(-1, 1);box-shadow:0px 1px 2px 0px #000">`),
      page(`<div id="vantle-root" data-pid="f" style="width:10px;box-shadow:0px 1px 2px 0px #000">`),
      "rotate(-90deg) scale(-1, 1)",
    ],
    [
      "a root svg",
      page(`<svg id="vantle-root" data-pid="p" data-ptype="path" style="width:163px;height:40px;transform:rotate(45deg);display:block" width="163">`),
      page(`<svg id="vantle-root" data-pid="p" data-ptype="path" style="width:163px;height:40px;display:block" width="163">`),
      "rotate(45deg)",
    ],
  ])("%s", (_name, html, want, transform) => {
    expect(turnedOut(html)).toEqual({ html: want, transform });
  });

  it.each([
    ["an unturned root", page(`<div id="vantle-root" data-pid="f" style="width:10px;height:10px">`, `<div style="transform:rotate(5deg)"></div>`)],
    ["a root without a style", page(`<div id="vantle-root" data-pid="f">`, `<div style="transform:rotate(5deg)"></div>`)],
    ["a page without a root", `<div style="transform:rotate(5deg)"></div>`],
    ["a transform-origin is no transform", page(`<div id="vantle-root" style="transform-origin:0 0">`)],
  ])("%s is left as it is", (_name, html) => {
    const out = turnedOut(html);
    expect(out.html).toBe(html);
    expect(out.transform).toBe("");
  });
});

describe("turnStyle", () => {
  const box = { width: 800, height: 500 };
  it("turns about the root's centre, after a drag's shift", () => {
    expect(turnStyle({ transform: "rotate(20deg)", right: 0, bottom: 0 }, box)).toEqual({ transform: "rotate(20deg)", transformOrigin: "400px 250px" });
    expect(turnStyle({ transform: "rotate(20deg)", right: 100, bottom: 50 }, box, "translate(5px, 6px)")).toEqual({
      transform: "translate(5px, 6px) rotate(20deg)",
      transformOrigin: "350px 225px",
    });
  });
  it("without a turn keeps only the shift", () => {
    expect(turnStyle(null, box)).toEqual({});
    expect(turnStyle(null, box, "translate(1px, 2px)")).toEqual({ transform: "translate(1px, 2px)" });
  });
});
