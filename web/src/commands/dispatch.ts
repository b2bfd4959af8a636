// Runs the command a key press is. A scope's view installs its listener with useCommandKeys (the
// canvas calls dispatchKey inside its own listener, after its held keys and nudges); within a
// scope the first entry that takes the key wins, in the table's order.
import { useEffect, useRef } from "react";
import { inDesktop } from "../desktop/bridge";
import { chordMatches, parseKeys, type Chord, type KeyLike } from "./chords";
import { focusKeeps, typingIn } from "../util/focus";
import { commandTable, type Bound, type Entry, type FocusRule } from "./table";
import type { Scope, Scopes } from "./scopes";

export interface KeyPress extends KeyLike {
  target: EventTarget | null;
  defaultPrevented: boolean;
  preventDefault(): void;
}

interface Parsed {
  entry: Bound<Scope>;
  chords: Chord[];
}

// The chords an entry binds: the listed keys and the further ones.
export function boundChords(entry: Entry): Chord[] {
  if (!entry.scope) return [];
  return [...parseKeys(entry.keys), ...(entry.also ? parseKeys(entry.also) : [])].filter((c) => !c.gesture);
}

let parsed: Map<Scope, Parsed[]> | null = null;
function entriesOf(scope: Scope): Parsed[] {
  if (!parsed) {
    parsed = new Map();
    for (const entry of commandTable) {
      if (!entry.scope) continue;
      const list = parsed.get(entry.scope) ?? [];
      list.push({ entry: entry as Bound<Scope>, chords: boundChords(entry) });
      parsed.set(entry.scope, list);
    }
  }
  return parsed.get(scope) ?? [];
}

// Selection commands also leave keys that a widget already took.
function keptByFocus(rule: FocusRule, e: KeyPress): boolean {
  if (rule === "none") return false;
  if (rule === "text") return typingIn(e.target);
  return e.defaultPrevented || focusKeeps(e.target, e.key);
}

// Inside the desktop app the program sends the menu's keys itself (as "menu" events), so the page
// leaves them alone or they would run twice. The default is prevented only for a used key.
export function dispatchKey<S extends Scope>(scope: S, e: KeyPress, ctx: Scopes[S], desktopApp: boolean = inDesktop()): Bound<S> | null {
  for (const { entry, chords } of entriesOf(scope) as unknown as { entry: Bound<S>; chords: Chord[] }[]) {
    if (entry.menu && desktopApp) continue;
    const chord = chords.find((c) => chordMatches(c, e, entry.byCharacter));
    if (!chord || keptByFocus(entry.focus, e)) continue;
    if (entry.when && !entry.when(ctx)) continue;
    if (entry.run(ctx, { chord, target: e.target }) === false) continue;
    if (!entry.keepDefault) e.preventDefault();
    return entry;
  }
  return null;
}

// Reads the scope's keys while the calling view is mounted, with the latest context. first: the
// keys are read before anything else on the page sees them, and a used key goes no further.
export function useCommandKeys<S extends Scope>(scope: S, ctx: Scopes[S], first = false): void {
  const ref = useRef(ctx);
  ref.current = ctx;
  useEffect(() => {
    const desktopApp = inDesktop();
    const onKey = (e: KeyboardEvent) => {
      if (dispatchKey(scope, e, ref.current, desktopApp) && first) e.stopPropagation();
    };
    window.addEventListener("keydown", onKey, first);
    return () => window.removeEventListener("keydown", onKey, first);
  }, [scope, first]);
}
