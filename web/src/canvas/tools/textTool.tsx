// Text editing in place: a session over an existing text node (hidden in its frame until the edit
// is in) or over a new text placed by the text tool; ended, its text stays in view, read-only,
// until the frame shows the edit.
import type { InPlaceEdit } from "../manipulate/controller";
import type { ReactNode } from "react";
import { rectToScreen, type Rect } from "../../geometry/viewport";
import { TextEditorOverlay } from "./TextEditor";
import { isObject } from "../../util/isObject";
import { ToolState } from "./env";
import { textEditOutcome, type TextTarget } from "./textEdit";
import { editorTypography, effectiveTextValue } from "./textValues";
import { untilShown } from "./shownAgain";
import { adoptFontLinks } from "./webFonts";

export interface TextSession {
  target: TextTarget;
  // An existing node's in-place edit.
  inPlace: InPlaceEdit | null;
  rect: Rect; // canvas; width 0 for auto width
  minHeight: number; // canvas
  node: Record<string, unknown>;
  // Ended and sent: the edited text stays in view, read-only, until the frame shows the edit.
  committed?: boolean;
}

function frameDocuments(): Document[] {
  const docs: Document[] = [];
  for (const f of Array.from(document.querySelectorAll("iframe"))) {
    try {
      if (f.contentDocument) docs.push(f.contentDocument);
    } catch {
      // A frame of another origin is not ours to read.
    }
  }
  return docs;
}

// The document root's variables and text styles, which a text's values may name.
export function rootValues(root: Record<string, unknown> | null) {
  return {
    variables: isObject(root?.variables) ? (root!.variables as Record<string, unknown>) : null,
    textStyles: isObject(root?.textStyles) ? (root!.textStyles as Record<string, unknown>) : null,
  };
}

export class TextTool extends ToolState<TextSession | null> {
  open(s: TextSession): void {
    const fam = effectiveTextValue(s.node, "fontFamily", rootValues(this.env().root));
    if (typeof fam === "string") adoptFontLinks(fam, frameDocuments());
    this.set(s);
  }

  // Edits an existing text node in place; false when it cannot be hidden for the edit.
  editExisting(id: string, node: Record<string, unknown>, box: Rect): boolean {
    const inPlace = this.env().editInPlace(id);
    if (!inPlace) return false;
    const wraps = typeof node.textGrowth === "string" && node.textGrowth !== "auto";
    this.open({
      target: { kind: "existing", id, content: typeof node.content === "string" ? node.content : "" },
      inPlace,
      rect: { x: box.x, y: box.y, width: wraps ? box.width : 0, height: box.height },
      minHeight: box.height,
      node,
    });
    return true;
  }

  // The text field over the text being edited (read-only once sent).
  overlay(): ReactNode {
    const s = this.state;
    if (!s) return null;
    const vp = this.env().viewport;
    const typo = editorTypography(s.node, rootValues(this.env().root), vp.zoom);
    return (
      <TextEditorOverlay key={s.target.kind === "existing" ? s.target.id : "new"} screen={rectToScreen(vp, s.rect)} minHeight={s.minHeight * vp.zoom}
        typography={typo} initial={s.target.kind === "existing" ? s.target.content : ""} readOnly={!!s.committed}
        onDone={(t) => this.end(s, t)} />
    );
  }

  end(s: TextSession, boxText: string): void {
    const out = textEditOutcome(s.target, boxText, this.ctx());
    if (out.ops.length === 0) this.set(null);
    else this.set({ ...s, committed: true });
    // Only the session that ended is closed: another edit may have begun meanwhile.
    const release = () => {
      const cur = this.state;
      if (cur && cur.committed && cur.target === s.target) this.set(null);
    };
    const docId = this.env().docId;
    if (s.inPlace) {
      const id = s.target.kind === "existing" ? s.target.id : "";
      void s.inPlace.done(out.ops, (r) => {
        if (r && out.clearSelection) this.env().select(null);
        if (r && id) void untilShown(docId, id, true).then(release);
        else release();
      });
      return;
    }
    void this.send(out.ops, true).then((r) => {
      const id = r?.ids?.[0];
      if (id) void untilShown(docId, id, false).then(release);
      else release();
    });
  }
}
