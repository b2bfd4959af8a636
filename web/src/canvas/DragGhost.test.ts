// @vitest-environment happy-dom
import { describe, expect, it } from "vitest";
import { ghostMarkup } from "./DragGhost";

describe("the copy of a dragged layer", () => {
  it("keeps the frame's styles and what the layer inherits, and stands at its own origin without the move", () => {
    const doc = document.implementation.createHTMLDocument("f");
    doc.head.innerHTML = "<style>.card { border-radius: 8px; }</style>";
    doc.body.innerHTML = '<div data-pid="frame" style="color: rgb(255, 0, 0); font-size: 18px">' +
      '<div data-pid="box" class="card" style="position: absolute; left: 30px; top: 40px; translate: 120px 5px; background: blue">Hi</div></div>';
    const el = doc.querySelector('[data-pid="box"]')!;
    const copy = new DOMParser().parseFromString(ghostMarkup(el, 10)!, "text/html");
    expect(copy.head.innerHTML).toContain(".card { border-radius: 8px; }");
    const body = copy.body.getAttribute("style")!;
    expect(body).toContain("color:rgb(255, 0, 0)");
    expect(body).toContain("font-size:18px");
    const box = copy.querySelector<HTMLElement>('[data-pid="box"]')!;
    expect(box.textContent).toBe("Hi");
    expect(box.className).toBe("card");
    expect([box.style.left, box.style.top, box.style.translate, box.style.background]).toEqual(["10px", "10px", "none", "blue"]);
    // The element in its frame is left as it was.
    expect((el as HTMLElement).style.translate).toBe("120px 5px");
  });
});
