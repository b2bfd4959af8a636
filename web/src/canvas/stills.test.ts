// @vitest-environment happy-dom
import { describe, expect, it } from "vitest";
import { stillMarkup, stillOf } from "./stills";

describe("stills", () => {
  const html = `<!DOCTYPE html><html><head><meta charset="utf-8"><link rel="stylesheet" href="http://127.0.0.1/f.css">
    <style>.a > b { color: red }</style></head><body><div data-pid="n1" style="width:10px">A&nbsp;&amp; B<br>
    <img src="x.png"><input value="q"></div><script>alert(1)</script></body></html>`;

  it("turns an HTML page into a well-formed SVG image of the frame's size, without outside files", () => {
    const text = stillMarkup(html, 120.4, 80);
    const svg = new DOMParser().parseFromString(text, "image/svg+xml");
    expect(svg.querySelector("parsererror")).toBeNull();
    const root = svg.documentElement;
    expect([root.getAttribute("width"), root.getAttribute("height")]).toEqual(["121", "80"]);
    expect(text).toContain('data-pid="n1"');
    expect(text).not.toContain("<link");
    expect(text).not.toContain("<script");
  });

  it("gives one image address per render and size while it is kept", () => {
    const a = stillOf(html, 100, 80);
    expect(a.startsWith("blob:")).toBe(true);
    expect(stillOf(html, 100, 80)).toBe(a);
    expect(stillOf(html, 100, 81)).not.toBe(a);
    expect(stillOf(html.replace("A&nbsp;", "C"), 100, 80)).not.toBe(a);
  });
});
