// @vitest-environment happy-dom
import { describe, expect, it } from "vitest";
import { focusKeeps } from "./focus";

describe("focusKeeps", () => {
  const el = (html: string, pick = "[data-t]") => {
    document.body.innerHTML = html;
    return document.querySelector(pick)!;
  };
  it.each<[string, string, string, boolean]>([
    ["an input keeps everything", "<input data-t>", "Delete", true],
    ["a menu keeps everything", '<div role="menu"><div data-t tabindex="0">x</div></div>', "Delete", true],
    ["a dialog keeps everything", '<div role="dialog"><span data-t>x</span></div>', "g", true],
    ["a list box keeps everything", '<ul role="listbox"><li data-t role="option">x</li></ul>', "Delete", true],
    ["a button keeps Enter", "<button data-t>x</button>", "Enter", true],
    ["a button keeps Tab", "<button data-t>x</button>", "Tab", true],
    ["a button leaves Delete", "<button data-t>x</button>", "Delete", false],
    ["a link keeps Enter", '<a data-t href="#">x</a>', "Enter", true],
    ["a tab keeps arrows", '<div data-t role="tab">x</div>', "ArrowLeft", true],
    ["a slider keeps arrows", '<div data-t role="slider">x</div>', "ArrowUp", true],
    ["a radio group keeps Enter", '<div role="radiogroup"><span data-t>x</span></div>', "Enter", true],
    ["a plain element leaves Enter", "<div data-t>x</div>", "Enter", false],
  ])("%s", (_, html, k, want) => {
    expect(focusKeeps(el(html), k)).toBe(want);
  });
});
