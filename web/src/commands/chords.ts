// Key strings as the shortcuts dialog writes them ("Shift Mod E", "Alt Mod U, S, I, X", "↵, Shift ↵"),
// read once into chords, and whether a key press is one of them.
//
// A string is a list of items split by ", ". An item is modifiers then one key; a bare key after an
// item with modifiers takes that item's modifiers ("Alt Mod U, S" is Alt Mod U and Alt Mod S). A
// modifier in brackets ("[Shift]") may be held or not; the others must be exactly as written. An item
// may end in a pointer gesture (Click, Double-click, Drag) or be a held key alone (Alt, Space).

export type Held = boolean | "either";

export interface Mods {
  mod: Held; // Control, or Command on macOS
  shift: Held;
  alt: Held;
}

export type Gesture = "Click" | "Double-click" | "Drag";

export interface Chord extends Mods {
  // A lower-case letter or digit, "[" or "]" (read from the key's place), a key name as the
  // browser gives it ("Enter", "Escape", "ArrowUp"...) or another typed character ("?", "=").
  key: string;
  gesture?: Gesture;
}

const modifierNames: Record<string, keyof Mods> = { Mod: "mod", Shift: "shift", Alt: "alt" };
const keyNames: Record<string, string> = {
  "↵": "Enter", "⌫": "Backspace", Esc: "Escape", Delete: "Delete", Tab: "Tab", Space: " ", "−": "-",
};
const arrows = ["ArrowUp", "ArrowDown", "ArrowLeft", "ArrowRight"];
const gestures = new Set<string>(["Click", "Double-click", "Drag"]);

function keyOf(token: string): string {
  if (token in keyNames) return keyNames[token];
  if (token.length === 1) return /[A-Z]/.test(token) ? token.toLowerCase() : token;
  throw new Error(`unknown key "${token}"`);
}

// Throws on a word it does not know, so a mistyped key fails the table's tests.
export function parseKeys(text: string): Chord[] {
  const out: Chord[] = [];
  let before: Mods | null = null;
  for (const item of text.split(", ")) {
    const tokens = item.split(" ").filter(Boolean);
    if (tokens.length === 0) throw new Error(`empty item in "${text}"`);
    const mods: Mods = { mod: false, shift: false, alt: false };
    let named = false;
    let rest = tokens;
    while (rest.length > 1) {
      const t = rest[0];
      const optional = /^\[(\w+)\]$/.exec(t);
      const name = modifierNames[optional ? optional[1] : t];
      if (!name) break;
      mods[name] = optional ? "either" : true;
      named = true;
      rest = rest.slice(1);
    }
    if (!named && before && rest.length === 1) Object.assign(mods, before);
    let gesture: Gesture | undefined;
    if (rest.length > 1 && gestures.has(rest[rest.length - 1])) {
      gesture = rest[rest.length - 1] as Gesture;
      rest = rest.slice(0, -1);
    }
    if (rest.length !== 1) throw new Error(`cannot read "${item}" in "${text}"`);
    const [last] = rest;
    if (gestures.has(last)) out.push({ ...mods, key: "", gesture: last as Gesture });
    else if (last in modifierNames) out.push({ ...mods, key: last, gesture });
    else if (last === "arrows") for (const key of arrows) out.push({ ...mods, key, gesture });
    else out.push({ ...mods, key: keyOf(last), gesture });
    if (named) before = mods;
  }
  return out;
}

export interface KeyLike {
  key: string;
  code?: string;
  metaKey: boolean;
  ctrlKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
}

const placed = /^[a-z0-9[\]]$/;

// Letters, digits and brackets are read from the key's place, since Shift and Alt change the
// typed character; an event without a place falls back on the character.
export function placeOf(e: KeyLike): string {
  const code = e.code ?? "";
  if (/^Key[A-Z]$/.test(code)) return code.slice(3).toLowerCase();
  if (/^Digit[0-9]$/.test(code)) return code.slice(5);
  if (code === "BracketLeft") return "[";
  if (code === "BracketRight") return "]";
  return e.key.length === 1 ? e.key.toLowerCase() : e.key;
}

const holds = (want: Held, held: boolean) => want === "either" || want === held;

// byCharacter: letters and digits are read from the typed character instead of the key's place.
export function chordMatches(c: Chord, e: KeyLike, byCharacter = false): boolean {
  if (c.gesture || c.key in modifierNames) return false;
  if (!holds(c.mod, e.metaKey || e.ctrlKey) || !holds(c.shift, e.shiftKey) || !holds(c.alt, e.altKey)) return false;
  if (!placed.test(c.key)) return e.key === c.key;
  return (byCharacter ? e.key.toLowerCase() : placeOf(e)) === c.key;
}
