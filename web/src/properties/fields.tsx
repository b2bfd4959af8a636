// The field widgets every properties section uses. A field without `onCommit` is read-only (while
// paused). Fields hold only the text being typed; the value shown otherwise comes from the node.
import { useEffect, useRef, useState, type KeyboardEvent, type PointerEvent, type ReactNode } from "react";
import { boundLabel, colourVariables, normaliseHex, opacityOf, pickedColour, plainHex, withOpacity } from "./model";
import { Icon } from "../icons/Icon";

const roundTo = (v: number, precision: number) => {
  const f = 10 ** precision;
  return Math.round(v * f) / f + 0;
};

// Clamped, and null when the entry is not a finite number.
export function readNumber(text: string, min?: number, max?: number): number | null {
  if (text.trim() === "") return null;
  const v = Number(text);
  if (!Number.isFinite(v)) return null;
  return Math.min(max ?? Infinity, Math.max(min ?? -Infinity, v));
}

export interface NumberFieldProps {
  label: string;
  icon?: ReactNode;
  value: number | null;
  min?: number;
  max?: number;
  step?: number;
  precision?: number;
  placeholder?: string;
  onCommit?: (v: number) => void;
}

export function NumberField({ label, icon, value, min, max, step = 1, precision = 2, placeholder, onCommit }: NumberFieldProps) {
  const shown = value === null ? "" : String(roundTo(value, precision));
  const [draft, setDraft] = useState<string | null>(null);
  // The entry is settled (committed with Enter or dropped with Escape): leaving the field, which
  // follows at once, commits nothing more.
  const settled = useRef(false);
  const drag = useRef<{ x: number; start: number; moved: boolean; last: number } | null>(null);
  const [dragValue, setDragValue] = useState<number | null>(null);
  const clamp = (v: number) => Math.min(max ?? Infinity, Math.max(min ?? -Infinity, v));

  const commit = (text: string) => {
    setDraft(null);
    const v = readNumber(text, min, max);
    if (v === null || !onCommit) return;
    if (value === null || roundTo(v, precision) !== roundTo(value, precision)) onCommit(v);
  };
  const onKey = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === "Enter") {
      commit(e.currentTarget.value);
      // The field lets the keys go once it committed: the next letters are the canvas's again.
      settled.current = true;
      e.currentTarget.blur();
    } else if (e.key === "Escape") {
      settled.current = true;
      setDraft(null);
      e.currentTarget.blur();
    } else if ((e.key === "ArrowUp" || e.key === "ArrowDown") && onCommit) {
      e.preventDefault();
      const base = readNumber(e.currentTarget.value) ?? value ?? 0;
      const d = (e.shiftKey ? step * 10 : step) * (e.key === "ArrowUp" ? 1 : -1);
      setDraft(null);
      onCommit(clamp(roundTo(base + d, 6)));
    }
  };
  const onDown = (e: PointerEvent<HTMLSpanElement>) => {
    if (!onCommit) return;
    drag.current = { x: e.clientX, start: value ?? 0, moved: false, last: value ?? 0 };
    e.currentTarget.setPointerCapture?.(e.pointerId);
  };
  const onMove = (e: PointerEvent<HTMLSpanElement>) => {
    const d = drag.current;
    if (!d) return;
    const dx = e.clientX - d.x;
    if (!d.moved && Math.abs(dx) <= 2) return;
    d.moved = true;
    const steps = Math.trunc(dx / 2);
    d.last = clamp(roundTo(d.start + steps * step * (e.shiftKey ? 10 : 1), 6));
    setDragValue(d.last);
  };
  const onUp = () => {
    const d = drag.current;
    drag.current = null;
    setDragValue(null);
    if (d?.moved && onCommit && d.last !== d.start) onCommit(d.last);
  };

  return (
    <label className="insp-field insp-number">
      <span className={onCommit ? "insp-label draggable" : "insp-label"} title={label} data-testid={`drag-${label}`}
        onPointerDown={onDown} onPointerMove={onMove} onPointerUp={onUp} onPointerCancel={onUp}>
        {icon ?? label}
      </span>
      <input aria-label={label} inputMode="decimal" readOnly={!onCommit} placeholder={placeholder}
        value={dragValue !== null ? String(roundTo(dragValue, precision)) : (draft ?? shown)}
        onChange={(e) => setDraft(e.target.value)}
        onKeyDown={onKey}
        onBlur={(e) => {
          if (!settled.current && draft !== null) commit(e.currentTarget.value);
          settled.current = false;
        }} />
    </label>
  );
}

export interface TextFieldProps {
  label: string;
  value: string;
  multiline?: boolean;
  placeholder?: string;
  icon?: ReactNode;
  onCommit?: (v: string) => void;
}

export function TextField({ label, value, multiline, placeholder, icon, onCommit }: TextFieldProps) {
  const [draft, setDraft] = useState<string | null>(null);
  // As in the number field: once Enter or Escape settled the entry, leaving commits nothing more.
  const settled = useRef(false);
  useEffect(() => setDraft(null), [value]);
  const commit = (text: string) => {
    setDraft(null);
    if (onCommit && text !== value) onCommit(text);
  };
  const onKey = (e: KeyboardEvent<HTMLInputElement | HTMLTextAreaElement>) => {
    if (e.key === "Escape") {
      settled.current = true;
      setDraft(null);
      e.currentTarget.blur();
    } else if (e.key === "Enter" && (!multiline || e.metaKey || e.ctrlKey)) {
      e.preventDefault();
      commit(e.currentTarget.value);
      settled.current = true;
      e.currentTarget.blur();
    }
  };
  const common = {
    "aria-label": label,
    readOnly: !onCommit,
    placeholder,
    value: draft ?? value,
    onChange: (e: { target: { value: string } }) => setDraft(e.target.value),
    onKeyDown: onKey,
    onBlur: (e: { currentTarget: { value: string } }) => {
      if (!settled.current && draft !== null) commit(e.currentTarget.value);
      settled.current = false;
    },
  };
  return (
    <label className="insp-field insp-text">
      {icon ? <span className="insp-label">{icon}</span> : null}
      {multiline ? <textarea rows={3} {...common} /> : <input {...common} />}
    </label>
  );
}

export interface SelectFieldProps<T extends string> {
  label: string;
  value: T;
  options: { value: T; label: string }[];
  onCommit?: (v: T) => void;
}

export function SelectField<T extends string>({ label, value, options, onCommit }: SelectFieldProps<T>) {
  return (
    <label className="insp-field insp-select">
      <select aria-label={label} value={value} disabled={!onCommit} onChange={(e) => onCommit?.(e.target.value as T)}>
        {options.map((o) => <option key={o.value} value={o.value}>{o.label}</option>)}
      </select>
    </label>
  );
}

export interface IconRadioProps<T extends string> {
  label: string;
  value: T;
  options: { value: T; label: string; icon?: ReactNode }[];
  onCommit?: (v: T) => void;
}

export function IconRadio<T extends string>({ label, value, options, onCommit }: IconRadioProps<T>) {
  return (
    <div role="radiogroup" aria-label={label} className="insp-radio">
      {options.map((o) => (
        <button key={o.value} type="button" role="radio" aria-checked={o.value === value} aria-label={o.label} title={o.label}
          disabled={!onCommit} onClick={() => { if (o.value !== value) onCommit?.(o.value); }}>
          {o.icon ?? o.label}
        </button>
      ))}
    </div>
  );
}

export interface ColorFieldProps {
  label: string;
  value: string;
  alpha?: boolean;
  // Without variables there is no variable menu (the page background).
  variables?: Record<string, unknown> | null;
  onCommit?: (v: string) => void;
  onEditVariables?: () => void;
}

export function ColorField({ label, value, alpha = true, variables, onCommit, onEditVariables }: ColorFieldProps) {
  const [menu, setMenu] = useState(false);
  const bound = value.startsWith("$") ? boundLabel(value, variables) : null;
  const colour = bound ? (bound.colour ?? "#000000") : (normaliseHex(value) ?? value);
  const swatch = (normaliseHex(colour) ?? "#000000").slice(0, 7).toLowerCase();
  const list = variables !== undefined ? colourVariables(variables) : null;
  return (
    <div className="insp-field insp-colour">
      <input type="color" aria-label={`${label} picker`} value={swatch} disabled={!onCommit}
        onChange={(e) => onCommit?.(pickedColour(e.target.value, bound ? "" : value))} />
      {bound ? (
        <span className="insp-bound" title={bound.title} data-testid={`${label} variable`}>{bound.label}</span>
      ) : (
        <TextField label={label} value={colour} onCommit={onCommit && ((text) => {
          const hex = normaliseHex(text);
          if (hex && hex !== colour) onCommit(hex);
        })} />
      )}
      {alpha && !bound && plainHex(colour) ? (
        <NumberField label={`${label} opacity`} icon="%" value={opacityOf(colour)} min={0} max={100} precision={0}
          onCommit={onCommit && ((p) => onCommit(withOpacity(colour, p)))} />
      ) : null}
      {list ? (
        <div className="insp-varmenu">
          <button type="button" aria-label={`${label} variables`} aria-expanded={menu} disabled={!onCommit} onClick={() => setMenu((m) => !m)}><Icon name="variable" size={12} /></button>
          {menu ? (
            <div role="menu" className="insp-menu">
              {list.length === 0 ? <div className="muted">No color variables yet</div> : null}
              {list.map((v) => (
                <button key={v.name} type="button" role="menuitem" title={v.colour}
                  onClick={() => { setMenu(false); onCommit?.(`$${v.name}`); }}>
                  <span className="insp-chip" style={{ background: v.colour.slice(0, 7) }} />{v.name}<span className="muted">{v.colour}</span>
                </button>
              ))}
              {bound ? (
                <button type="button" role="menuitem" disabled={bound.colour === null}
                  title={bound.colour === null ? "The variable is missing" : "Keep its color as a plain value"}
                  onClick={() => { setMenu(false); if (bound.colour) onCommit?.(bound.colour); }}>Detach variable</button>
              ) : null}
              <button type="button" role="menuitem" onClick={() => { setMenu(false); onEditVariables?.(); }}>Edit variables…</button>
            </div>
          ) : null}
        </div>
      ) : null}
    </div>
  );
}
