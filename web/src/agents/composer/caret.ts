// Where the "/" menu opens: under the "/" in the field, kept inside the composer.

export const slashMenuWidth = 340;

// The caret's horizontal offset inside the field, measured on a copy of its text.
export function caretLeft(field: HTMLTextAreaElement, caret: number): number {
  const mirror = document.createElement("div");
  const cs = getComputedStyle(field);
  for (const p of ["font", "letterSpacing", "padding", "border", "boxSizing", "whiteSpace", "wordWrap", "lineHeight"] as const) {
    (mirror.style as unknown as Record<string, string>)[p] = cs[p];
  }
  mirror.style.position = "absolute";
  mirror.style.visibility = "hidden";
  mirror.style.whiteSpace = "pre-wrap";
  mirror.style.width = `${field.clientWidth}px`;
  mirror.textContent = field.value.slice(0, caret);
  const mark = document.createElement("span");
  mark.textContent = "\u200b";
  mirror.appendChild(mark);
  document.body.appendChild(mirror);
  const left = mark.offsetLeft;
  mirror.remove();
  return left;
}

// The menu's left edge for a "/" at x in a composer boxWidth wide: at the "/", but never past
// either side of the composer.
export function menuLeft(x: number, boxWidth: number): number {
  const width = Math.min(slashMenuWidth, boxWidth);
  return Math.max(0, Math.min(x, boxWidth - width));
}
