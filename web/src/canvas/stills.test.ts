import { describe, expect, it } from "vitest";
import { stillOf } from "./stills";

const svgOf = (url: string) => {
  const prefix = "data:image/svg+xml;charset=utf-8,";
  expect(url.startsWith(prefix)).toBe(true);
  return new DOMParser().parseFromString(decodeURIComponent(url.slice(prefix.length)), "image/svg+xml");
};

describe("stills", () => {
  it("turns an HTML page into a well-formed SVG image of the frame's size, without outside files", () => {
    const html = `<!DOCTYPE html><html><head><meta charset="utf-8"><link rel="stylesheet" href="http://127.0.0.1/f.css">
      <style>.a > b { color: red }</style></head><body><div data-pid="n1" style="width:10px">A&nbsp;&amp; B<br>
      <img src="x.png"><input value="q"></div><script>alert(1)</script></body></html>`;
    const svg = svgOf(stillOf(html, 120.4, 80));
    expect(svg.querySelector("parsererror")).toBeNull();
    const root = svg.documentElement;
    expect([root.getAttribute("width"), root.getAttribute("height")]).toEqual(["121", "80"]);
    const text = decodeURIComponent(stillOf(html, 120.4, 80));
    expect(text).toContain('data-pid="n1"');
    expect(text).not.toContain("<link");
    expect(text).not.toContain("<script");
  });
});
