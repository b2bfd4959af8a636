// @vitest-environment happy-dom
import { describe, expect, it } from "vitest";
import { FrameRegistry } from "./frameRegistry";
import { outerShadow } from "./shadow";

function docWith(html: string): Document {
  const doc = document.implementation.createHTMLDocument("");
  doc.body.innerHTML = html;
  return doc;
}

describe("frame registry", () => {
  it("finds a node's element in a frame of the same document, quotes escaped", () => {
    const reg = new FrameRegistry();
    const other = docWith('<div data-pid="a"></div>');
    const mine = docWith('<div data-pid="a"></div><i data-pid=\'q"x\\y\'></i>');
    reg.register({ docId: "other", document: () => other, origin: () => ({ x: 0, y: 0 }) });
    const off = reg.register({ docId: "doc", document: () => mine, origin: () => ({ x: 5, y: 6 }) });
    const hit = reg.find("doc", "a")!;
    expect(hit.element.ownerDocument).toBe(mine);
    expect(hit.frame.origin()).toEqual({ x: 5, y: 6 });
    expect(reg.find("doc", 'q"x\\y')?.element.tagName).toBe("I");
    expect(reg.find("doc", "missing")).toBeNull();
    off();
    expect(reg.find("doc", "a")).toBeNull();
  });
});

describe("outer shadow", () => {
  it.each([
    { css: "none", want: "" },
    { css: "rgba(0, 0, 0, 0.2) 0px 4px 8px 0px", want: "rgba(0, 0, 0, 0.2) 0px 4px 8px 0px" },
    { css: "rgba(0, 0, 0, 0.2) 0px 4px 8px 0px inset, rgb(1, 2, 3) 0px 1px 2px 0px", want: "rgb(1, 2, 3) 0px 1px 2px 0px" },
    { css: "inset 0 0 2px red", want: "" },
  ])("keeps the outer shadows of $css", ({ css, want }) => {
    expect(outerShadow(css)).toBe(want);
  });
});
