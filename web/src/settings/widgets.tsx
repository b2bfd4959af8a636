// The rows of the settings pages and the widgets inside them. Each widget saves on its own:
// switches and selects at once, text and number fields on leaving or Enter (Escape restores).
import { useEffect, useId, useRef, useState, type ReactNode } from "react";
import { toast } from "sonner";
import type { SettingsView } from "../daemon/types";
import {
  commitNumber,
  commitText,
  rowNote,
  shownChoice,
  shownNumber,
  shownText,
  shownToggle,
  type Commit,
} from "./model";
import type { Save } from "./useSettings";

export function Section(props: { title: string; note?: ReactNode; children: ReactNode }) {
  return (
    <section className="settings-section" aria-label={props.title}>
      <h3>{props.title}</h3>
      {props.note ? <p className="muted">{props.note}</p> : null}
      {props.children}
    </section>
  );
}

export function Row(props: { label: string; note?: ReactNode; htmlFor?: string; children?: ReactNode }) {
  return (
    <div className="settings-row">
      <div className="settings-row-text">
        <label htmlFor={props.htmlFor}>{props.label}</label>
        {props.note ? <span className="muted settings-note">{props.note}</span> : null}
      </div>
      <div className="settings-row-control">{props.children}</div>
    </div>
  );
}

interface FieldProps {
  view: SettingsView;
  save: Save;
  k: string;
  label: string;
  description?: string;
}

const info = (view: SettingsView, k: string) => view.fields[k] ?? { kind: "text" as const, live: true };
const stored = (view: SettingsView, k: string) => view.values[k] ?? null;

export function SwitchRow(props: FieldProps & { inverted?: boolean }) {
  const { view, save, k } = props;
  const on = shownToggle(stored(view, k), info(view, k));
  const shown = props.inverted ? !on : on;
  const id = useId();
  return (
    <Row label={props.label} htmlFor={id} note={rowNote(props.description, info(view, k).live)}>
      <button
        id={id}
        type="button"
        role="switch"
        aria-checked={shown}
        aria-label={props.label}
        className={shown ? "switch on" : "switch"}
        onClick={() => void save({ [k]: props.inverted ? shown : !shown })}
      >
        <span />
      </button>
    </Row>
  );
}

export function SelectRow(props: FieldProps & { options: { value: string; label: string }[]; extra?: ReactNode }) {
  const { view, save, k } = props;
  const current = shownChoice(stored(view, k), info(view, k));
  const id = useId();
  const options = props.options.some((o) => o.value === current) || current === ""
    ? props.options
    : [...props.options, { value: current, label: current }];
  return (
    <Row label={props.label} htmlFor={id} note={rowNote(props.description, info(view, k).live)}>
      <select
        id={id}
        className="field"
        aria-label={props.label}
        value={current}
        onChange={(e) => void save({ [k]: e.target.value })}
      >
        <option value="">default</option>
        {options.map((o) => (
          <option key={o.value} value={o.value}>
            {o.label}
          </option>
        ))}
      </select>
      {props.extra}
    </Row>
  );
}

// A field that commits on leaving or Enter and restores on Escape.
function CommitField(props: {
  label: string;
  shown: string;
  placeholder?: string;
  inputMode?: "numeric";
  commit(typed: string): Commit;
  save: Save;
  k: string;
  id: string;
}) {
  const [text, setText] = useState(props.shown);
  const cancelled = useRef(false);
  useEffect(() => setText(props.shown), [props.shown]);

  const done = async (typed: string) => {
    if (cancelled.current) {
      cancelled.current = false;
      setText(props.shown);
      return;
    }
    const c = props.commit(typed);
    if (!c) {
      setText(props.shown);
      return;
    }
    if ("error" in c) {
      toast.error(c.error);
      setText(props.shown);
      return;
    }
    const ok = await props.save({ [props.k]: c.save });
    if (!ok) setText(props.shown);
  };

  return (
    <input
      id={props.id}
      className="field"
      data-own-escape=""
      aria-label={props.label}
      inputMode={props.inputMode}
      placeholder={props.placeholder}
      value={text}
      onChange={(e) => setText(e.target.value)}
      onBlur={(e) => void done(e.currentTarget.value)}
      onKeyDown={(e) => {
        if (e.key === "Enter") e.currentTarget.blur();
        else if (e.key === "Escape") {
          cancelled.current = true;
          e.currentTarget.blur();
        }
      }}
    />
  );
}

export function TextRow(props: FieldProps & { placeholder?: string; note?: ReactNode }) {
  const { view, k } = props;
  const fi = info(view, k);
  const id = useId();
  const def = typeof fi.default === "string" ? fi.default : "";
  return (
    <Row label={props.label} htmlFor={id} note={props.note ?? rowNote(props.description, fi.live)}>
      <CommitField
        id={id}
        k={k}
        label={props.label}
        save={props.save}
        shown={shownText(stored(view, k), fi)}
        placeholder={props.placeholder ?? (def || undefined)}
        commit={(typed) => commitText(typed, stored(view, k), fi)}
      />
    </Row>
  );
}

export function NumberRow(props: FieldProps) {
  const { view, k } = props;
  const fi = info(view, k);
  const id = useId();
  return (
    <Row label={props.label} htmlFor={id} note={rowNote(props.description, fi.live)}>
      <CommitField
        id={id}
        k={k}
        label={props.label}
        save={props.save}
        inputMode="numeric"
        shown={shownNumber(stored(view, k))}
        placeholder={fi.default !== undefined ? String(fi.default) : undefined}
        commit={(typed) => commitNumber(typed, stored(view, k), fi, props.label)}
      />
    </Row>
  );
}

// The clipboard, else a hidden text area and the document's copy command.
export async function copyText(text: string): Promise<boolean> {
  try {
    if (navigator.clipboard?.writeText) {
      await navigator.clipboard.writeText(text);
      return true;
    }
  } catch {
    // falls back below
  }
  const area = document.createElement("textarea");
  area.value = text;
  area.setAttribute("readonly", "");
  area.style.position = "fixed";
  area.style.opacity = "0";
  document.body.appendChild(area);
  area.select();
  let ok = false;
  try {
    ok = document.execCommand("copy");
  } catch {
    ok = false;
  }
  area.remove();
  return ok;
}

export function CopyField(props: { text: string; label: string }) {
  const [copied, setCopied] = useState(false);
  useEffect(() => {
    if (!copied) return;
    const t = setTimeout(() => setCopied(false), 1500);
    return () => clearTimeout(t);
  }, [copied]);
  return (
    <div className="copy-field">
      <code>{props.text}</code>
      <button
        type="button"
        className="btn"
        aria-label={props.label}
        onClick={async () => {
          if (await copyText(props.text)) setCopied(true);
          else toast.error("Could not copy to the clipboard.");
        }}
      >
        {copied ? "Copied" : "Copy"}
      </button>
    </div>
  );
}
