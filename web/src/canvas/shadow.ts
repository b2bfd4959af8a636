// Outer shadows of a frame's first element, which the frame itself must carry because it clips.
export function splitTopLevel(list: string): string[] {
  const out: string[] = [];
  let depth = 0;
  let start = 0;
  for (let i = 0; i < list.length; i++) {
    const c = list[i];
    if (c === "(") depth++;
    else if (c === ")") depth = Math.max(0, depth - 1);
    else if (c === "," && depth === 0) {
      out.push(list.slice(start, i).trim());
      start = i + 1;
    }
  }
  out.push(list.slice(start).trim());
  return out.filter((s) => s !== "");
}

export function outerShadow(boxShadow: string): string {
  if (!boxShadow || boxShadow === "none") return "";
  return splitTopLevel(boxShadow)
    .filter((s) => !/(^|\s)inset(\s|$)/.test(s))
    .join(", ");
}
