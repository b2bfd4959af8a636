// Colours of agent activity: the batch colour without an actor, and label text on a colour.
export const noActorColor = "#B3B3B6";
export const darkLabelText = "#131316";
export const lightLabelText = "#FFFFFF";

// Plain weighted channels (no sRGB curve) of a #RGB or #RRGGBB colour, 0..1; null for other forms.
export function luminance(color: string): number | null {
  let hex = color.trim().replace(/^#/, "");
  if (/^[0-9a-f]{3}$/i.test(hex)) hex = hex.replace(/./g, (c) => c + c);
  if (!/^[0-9a-f]{6}$/i.test(hex)) return null;
  const ch = (i: number) => parseInt(hex.slice(i, i + 2), 16) / 255;
  return 0.2126 * ch(0) + 0.7152 * ch(2) + 0.0722 * ch(4);
}

export function labelTextColor(color: string): string {
  return (luminance(color) ?? 0) > 0.55 ? darkLabelText : lightLabelText;
}

// "#RRGGBB" with an alpha byte appended (a colour in another form is returned as it is).
export function withAlpha(color: string, alpha: string): string {
  let hex = color.trim();
  if (/^#[0-9a-f]{3}$/i.test(hex)) hex = "#" + hex.slice(1).replace(/./g, (c) => c + c);
  return /^#[0-9a-f]{6}$/i.test(hex) ? hex + alpha : color;
}
