// "Effects" of one node: the add menu and one row per effect. The list is written back whole
// (null once empty).
import { useState } from "react";
import { ColorField, NumberField, SelectField } from "./fields";
import { num } from "./model";
import { changeKind, effectKind, effectKinds, effectList, effectWrite, newEffect, otherEffectLabel, withVisible, type Effect, type EffectKind } from "./effects";
import { Section, type LayerSectionProps } from "./sections";
import { layerEdit } from "./writes";
import { Icon } from "../icons/Icon";
import { isObject } from "../util/isObject";

export function EffectsSection({ layer, editor }: LayerSectionProps) {
  const [menu, setMenu] = useState(false);
  const list = effectList(layer.node.effect);
  const edit = layerEdit(editor);
  const write = edit ? (next: unknown[]) => void edit([{ op: "update", id: layer.id, props: { effect: effectWrite(next) } }]) : undefined;
  const replace = (i: number, e: unknown) => write?.(list.map((x, j) => (j === i ? e : x)));
  return (
    <Section title="Effects">
      <div className="insp-varmenu">
        <button type="button" className="btn ghost" aria-haspopup="menu" aria-expanded={menu} disabled={!write}
          onClick={() => setMenu((m) => !m)}>Add effect</button>
        {menu ? (
          <div role="menu" className="insp-menu">
            {effectKinds.map((k) => (
              <button key={k.value} type="button" role="menuitem"
                onClick={() => { setMenu(false); write?.([...list, newEffect(k.value)]); }}>{k.label}</button>
            ))}
          </div>
        ) : null}
      </div>
      {list.length === 0 ? <p className="muted">No effects</p> : null}
      {list.map((e, i) => (
        <EffectRow key={i} index={i} effect={e} variables={layer.variables}
          onChange={write && ((next) => replace(i, next))}
          onRemove={write && (() => write(list.filter((_, j) => j !== i)))} />
      ))}
    </Section>
  );
}

function EffectRow({ index, effect, variables, onChange, onRemove }: {
  index: number;
  effect: unknown;
  variables: Record<string, unknown> | null;
  onChange?: (e: unknown) => void;
  onRemove?: () => void;
}) {
  const kind = effectKind(effect);
  const e: Effect = isObject(effect) ? effect : {};
  const hidden = e.enabled === false;
  const set = (props: Effect) => onChange?.({ ...e, ...props });
  const offset = isObject(e.offset) ? e.offset : {};
  const n = `Effect ${index + 1}`;
  return (
    <div className="insp-effect" role="group" aria-label={n}>
      <div className="insp-row">
        {kind ? (
          <SelectField<EffectKind> label={`${n} kind`} value={kind} options={effectKinds}
            onCommit={onChange && ((k) => onChange(changeKind(e, k)))} />
        ) : (
          <span className="insp-summary">{otherEffectLabel(effect)}</span>
        )}
        <button type="button" className="btn ghost" aria-label={hidden ? "Show effect" : "Hide effect"} title={hidden ? "Show effect" : "Hide effect"}
          disabled={!onChange || !isObject(effect)} onClick={() => onChange?.(withVisible(e, hidden))}><Icon name={hidden ? "eye-off" : "eye"} size={14} /></button>
        <button type="button" className="btn ghost" aria-label="Remove effect" title="Remove effect" disabled={!onRemove}
          onClick={() => onRemove?.()}><Icon name="minus" size={14} /></button>
      </div>
      {kind === "drop" || kind === "inner" ? (
        <>
          <div className="insp-grid">
            <NumberField label="X" value={num(offset.x) ?? 0} onCommit={onChange && ((x) => set({ offset: { ...offset, x } }))} />
            <NumberField label="Y" value={num(offset.y) ?? 0} onCommit={onChange && ((y) => set({ offset: { ...offset, y } }))} />
            <NumberField label="Blur" min={0} value={num(e.blur) ?? 0} onCommit={onChange && ((blur) => set({ blur }))} />
            <NumberField label="Spread" value={num(e.spread) ?? 0} onCommit={onChange && ((spread) => set({ spread }))} />
          </div>
          <ColorField label={`${n} color`} value={typeof e.color === "string" ? e.color : "#00000040"} variables={variables}
            onCommit={onChange && ((color) => set({ color }))} />
        </>
      ) : null}
      {kind === "blur" || kind === "background" ? (
        <NumberField label="Radius" min={0} value={num(e.radius) ?? 0} onCommit={onChange && ((radius) => set({ radius }))} />
      ) : null}
    </div>
  );
}
