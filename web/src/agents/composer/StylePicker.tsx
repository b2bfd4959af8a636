// "Choose a style": the catalog's visible styles by kind, searchable, each with a preview dialog.
import { useMemo, useState, type KeyboardEvent } from "react";
import { Dialog } from "radix-ui";
import { groupByKind, matchingStyles, previewUrl, shortKind, type Style } from "./styles";
import { Icon } from "../../icons/Icon";

export interface StylePickerProps {
  styles: Style[] | null; // null while loading
  error: string | null;
  chosen: string | null;
  onPick(style: Style | null): void;
  onClose(): void;
}

export function StylePicker(props: StylePickerProps) {
  const [search, setSearch] = useState("");
  const [kind, setKind] = useState<string | null>(null);
  const [previewing, setPreviewing] = useState<number | null>(null);
  const all = useMemo(() => props.styles ?? [], [props.styles]);
  const kinds = useMemo(() => [...new Set(all.map((s) => s.kind))], [all]);
  const matches = useMemo(() => matchingStyles(all, search, kind), [all, search, kind]);

  let body;
  if (props.error !== null) body = <div className="alert" role="alert">The styles could not be loaded: {props.error}</div>;
  else if (props.styles === null) body = <p className="muted">Loading styles…</p>;
  else if (matches.length === 0) body = <p className="muted">No styles match “{search.trim()}”.</p>;
  else
    body = groupByKind(matches).map((g) => (
      <section key={g.kind} className="style-group" aria-label={shortKind(g.kind)}>
        <h3 className="composer-heading">{shortKind(g.kind).toUpperCase()}</h3>
        <div className="style-grid">
          {g.styles.map((s) => {
            const small = previewUrl(s.name);
            const on = props.chosen === s.name;
            return (
              <div key={s.name} className={on ? "style-card on" : "style-card"}>
                <button className="style-pick" aria-pressed={on} aria-label={s.name} onClick={() => props.onPick(s)}>
                  {small ? <img src={small} alt="" loading="lazy" /> : <span className="style-identity">{s.identity}</span>}
                  <span className="style-name">
                    {s.name}
                    {on ? <Icon name="check" size={14} /> : null}
                  </span>
                </button>
                <button className="btn ghost small style-preview-btn" aria-label={`Preview ${s.name}`} onClick={() => setPreviewing(matches.indexOf(s))}><Icon name="maximize-2" size={14} /></button>
              </div>
            );
          })}
        </div>
      </section>
    ));

  return (
    <Dialog.Root open onOpenChange={(open) => !open && props.onClose()}>
      <Dialog.Portal>
        <Dialog.Overlay className="overlay" />
        <Dialog.Content className="dialog wide style-picker" onCloseAutoFocus={(e) => e.preventDefault()}>
          <Dialog.Title>Choose a style</Dialog.Title>
          <Dialog.Description className="muted">
            The agent designs in the style you pick and chooses its colors, fonts and imagery to suit your product.
          </Dialog.Description>
          <div className="composer-row">
            <input className="field" type="search" placeholder="Search styles…" aria-label="Search styles…" value={search} onChange={(e) => setSearch(e.target.value)} />
            <button className={props.chosen === null ? "btn on" : "btn"} onClick={() => props.onPick(null)}>Let the agent choose</button>
          </div>
          {kinds.length > 1 ? (
            <div className="composer-row" role="group" aria-label="Style categories">
              <button className={kind === null ? "btn small on" : "btn small"} aria-pressed={kind === null} onClick={() => setKind(null)}>All</button>
              {kinds.map((k) => (
                <button key={k} className={kind === k ? "btn small on" : "btn small"} aria-pressed={kind === k} onClick={() => setKind(k)}>{shortKind(k)}</button>
              ))}
            </div>
          ) : null}
          <div className="style-body">{body}</div>
          {previewing !== null && matches[previewing] ? (
            <StylePreview styles={matches} index={previewing} onMove={setPreviewing} onUse={(s) => props.onPick(s)} onClose={() => setPreviewing(null)} />
          ) : null}
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}

function StylePreview(props: { styles: Style[]; index: number; onMove(i: number): void; onUse(s: Style): void; onClose(): void }) {
  const n = props.styles.length;
  const s = props.styles[props.index];
  const move = (d: number) => props.onMove((((props.index + d) % n) + n) % n);
  const large = previewUrl(s.name, true);
  const onKey = (e: KeyboardEvent) => {
    if (e.key === "ArrowLeft") {
      e.preventDefault();
      move(-1);
    } else if (e.key === "ArrowRight") {
      e.preventDefault();
      move(1);
    }
  };
  return (
    <Dialog.Root open onOpenChange={(open) => !open && props.onClose()}>
      <Dialog.Portal>
        <Dialog.Overlay className="overlay" />
        <Dialog.Content className="dialog wide style-preview" onKeyDown={onKey}>
          <Dialog.Title>{s.name}</Dialog.Title>
          <Dialog.Description className="muted">{s.identity}</Dialog.Description>
          {large ? <img className="style-large" src={large} alt={s.name} /> : <p className="muted">No preview yet for this style.</p>}
          <div className="composer-row">
            <button className="btn" aria-label="Previous style" onClick={() => move(-1)}><Icon name="chevron-left" /></button>
            <span className="muted">{props.index + 1} / {n}</span>
            <button className="btn" aria-label="Next style" onClick={() => move(1)}><Icon name="chevron-right" /></button>
            <span className="composer-spacer" />
            <button className="btn primary" onClick={() => props.onUse(s)}>Use this style</button>
          </div>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
