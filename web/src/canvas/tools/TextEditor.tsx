// The plain-text box laid over a text node (or a new text's place) while its text is edited.
// Escape, Mod+Enter or leaving the box ends the edit with the box's text.
import { useEffect, useRef, type CSSProperties } from "react";
import type { Rect } from "../../geometry/viewport";
import type { EditorTypography } from "./textValues";

export interface TextEditorProps {
  screen: Rect; // width 0: auto width
  minHeight: number;
  typography: EditorTypography;
  initial: string;
  // Committed: the text stays shown until the frame has it, and takes no more input.
  readOnly?: boolean;
  onDone(text: string): void;
}

export function TextEditorOverlay({ screen, minHeight, typography: t, initial, readOnly = false, onDone }: TextEditorProps) {
  const ref = useRef<HTMLTextAreaElement>(null);
  const done = useRef(false);
  const finish = () => {
    if (done.current) return;
    done.current = true;
    onDone(ref.current?.value ?? "");
  };
  useEffect(() => {
    const el = ref.current;
    if (!el) return;
    el.focus();
    el.select();
  }, []);
  useEffect(() => {
    if (readOnly) ref.current?.blur();
  }, [readOnly]);
  const fixed = screen.width > 0;
  const style = {
    left: screen.x,
    top: screen.y,
    width: fixed ? screen.width : undefined,
    minWidth: fixed ? undefined : Math.max(4, t.fontSize / 2),
    minHeight: Math.max(minHeight, t.fontSize),
    fontSize: t.fontSize,
    fontFamily: t.fontFamily,
    fontWeight: t.fontWeight,
    fontStyle: t.fontStyle,
    lineHeight: t.lineHeight,
    letterSpacing: t.letterSpacing,
    textAlign: t.textAlign as CSSProperties["textAlign"],
    color: t.color,
    textDecoration: t.textDecoration,
    whiteSpace: fixed ? "pre-wrap" : "pre",
    overflowWrap: fixed ? "break-word" : "normal",
    fieldSizing: "content",
    pointerEvents: readOnly ? "none" : undefined,
    outline: readOnly ? "none" : undefined,
  } as CSSProperties;
  return (
    <textarea
      ref={ref}
      data-testid="text-editor"
      aria-label="Text"
      className="tools-text-editor"
      defaultValue={initial}
      readOnly={readOnly}
      data-committed={readOnly ? "" : undefined}
      wrap={fixed ? "soft" : "off"}
      spellCheck={false}
      style={style}
      onPointerDown={(e) => e.stopPropagation()}
      onDoubleClick={(e) => e.stopPropagation()}
      onBlur={finish}
      onKeyDown={(e) => {
        e.stopPropagation();
        if (e.key === "Escape" || (e.key === "Enter" && (e.metaKey || e.ctrlKey))) {
          e.preventDefault();
          finish();
        }
      }}
    />
  );
}
