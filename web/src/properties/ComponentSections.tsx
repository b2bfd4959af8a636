// The properties panel's sections for components: a set's variant properties, a variant's values, "Add
// variant", an instance's variant selects and property editors, a component's properties and the
// property bindings of its layers. Shown for top-level ids only (not inside instances).
import type { JSX } from "react";
import type { EditOp } from "../daemon/types";
import { isInstance, type DocNode } from "../document/expand";
import type { Editor } from "../editor/Editor";
import { positionIndex } from "../editor/positions";
import { SelectField, TextField } from "./fields";
import { Section } from "./sections";
import {
  addProperty, addVariantInSet, addVariantProperty, addVariantStandalone, componentChoices, fits, holderOf,
  identicalVariants, instanceSource, instanceVariantChoices, instanceValue, isComponent, isSet, otherComponents, owningComponent,
  placeIndex, propertyButtons, propertyDefs, removeProperty, renameProperty, renameVariantProperty, setBinding,
  setInstanceValue, setOf, setPropertyDefault, setVariantValue, switchVariant, targetsFor, variantMap, variantProperties,
  type Place, type PropertyDef,
} from "../components/model";
import "./components.css";
import { Icon } from "../icons/Icon";

type Edit = (ops: EditOp[]) => void;

export interface ComponentSectionsProps {
  id: string;
  all: DocNode[]; // the whole document (the root as a one-element list)
  page: DocNode[]; // the current page's top-level nodes
  editor: Pick<Editor, "edit" | "pauseText">;
}

// The sections' edit: an empty list is not sent. Absent while agents design, so that every control
// is read-only then.
function componentEdit(editor: Pick<Editor, "edit" | "pauseText">): Edit | undefined {
  if (editor.pauseText !== null) return undefined;
  return (ops) => {
    if (ops.length > 0) void editor.edit(ops);
  };
}

export function ComponentSections({ id, all, page, editor }: ComponentSectionsProps): JSX.Element | null {
  const places = placeIndex(all);
  const place = places.get(id);
  if (!place) return null;
  const node = place.node;
  const run = componentEdit(editor);

  if (isInstance(node)) return <InstanceSections instance={node} all={all} places={places} run={run} />;
  const out: JSX.Element[] = [];
  if (isSet(node)) {
    out.push(<VariantPropertiesSection key="vp" set={node} run={run} />);
    out.push(<PropertiesSection key="p" holder={node} all={all} run={run} />);
  } else if (isComponent(node)) {
    const set = setOf(places, id);
    if (set) out.push(<VariantSection key="v" set={set} variant={node} run={run} />);
    else {
      const pos = positionIndex(page).get(id);
      out.push(<StandaloneSection key="s" component={node} parentId={pos?.parentId ?? null} index={pos?.index ?? 0} run={run} />);
    }
    out.push(<PropertiesSection key="p" holder={holderOf(places, node)} all={all} run={run} />);
  } else {
    const owner = owningComponent(places, id);
    if (owner) out.push(<BindingsSection key="b" node={node} holder={holderOf(places, owner)} run={run} />);
  }
  return out.length ? <>{out}</> : null;
}

// ---- variants ----

function VariantPropertiesSection({ set, run }: { set: DocNode; run?: Edit }) {
  const props = variantProperties(set);
  const warnings = identicalVariants(set);
  return (
    <Section title="Variant properties">
      {props.map((p) => (
        <div key={p.name} className="comp-row">
          <TextField label={`Variant property ${p.name}`} value={p.name}
            onCommit={run && ((to) => run!(renameVariantProperty(set, p.name, to)))} />
          <span className="muted comp-values">{p.values.join(", ")}</span>
        </div>
      ))}
      {warnings.map((w) => <p key={w} className="insp-pause comp-warning" role="alert">{w}</p>)}
      <button type="button" className="btn ghost" disabled={!run} onClick={() => run?.(addVariantProperty(set))}>Add property</button>
    </Section>
  );
}

function VariantSection({ set, variant, run }: { set: DocNode; variant: DocNode; run?: Edit }) {
  const map = variantMap(variant);
  return (
    <Section title="Variant">
      {variantProperties(set).map((p) => (
        <TextField key={p.name} label={p.name} icon={p.name} value={map[p.name] ?? ""}
          onCommit={run && ((v) => run!(setVariantValue(variant, p.name, v)))} />
      ))}
      <button type="button" className="btn ghost" disabled={!run} onClick={() => run?.(addVariantInSet(set, variant))}>Add variant</button>
    </Section>
  );
}

function StandaloneSection({ component, parentId, index, run: edit }: { component: DocNode; parentId: string | null; index: number; run?: Edit }) {
  const run = parentId !== null ? edit : undefined;
  return (
    <Section title="Variants">
      <p className="muted">Add a variant to turn this component into a set.</p>
      <button type="button" className="btn ghost" disabled={!run}
        onClick={() => parentId !== null && run?.(addVariantStandalone(component, parentId, index))}>Add variant</button>
    </Section>
  );
}

// ---- properties ----

const typeLabel: Record<string, string> = { text: "Text", boolean: "Boolean", instance: "Instance" };

function ValueEditor({ def, label, value, components, onCommit }: {
  def: PropertyDef; label: string; value: unknown; components: { id: string; name: string }[]; onCommit?: (v: unknown) => void;
}) {
  if (def.type === "boolean") {
    return (
      <label className="insp-field comp-switch">
        <input type="checkbox" role="switch" aria-label={label} checked={value === true} disabled={!onCommit}
          onChange={(e) => onCommit?.(e.target.checked)} />
      </label>
    );
  }
  if (def.type === "instance") {
    const current = typeof value === "string" ? value : "";
    const options = [{ value: "", label: "None" }, ...components.map((c) => ({ value: c.id, label: c.name }))];
    if (current !== "" && !components.some((c) => c.id === current)) options.push({ value: current, label: current });
    return <SelectField label={label} value={current} options={options} onCommit={onCommit} />;
  }
  return <TextField label={label} value={typeof value === "string" ? value : ""} onCommit={onCommit} />;
}

function PropertiesSection({ holder, all, run }: { holder: DocNode; all: DocNode[]; run?: Edit }) {
  const defs = propertyDefs(holder);
  const others = otherComponents(all, holder);
  return (
    <Section title="Properties">
      {defs.map((d) => (
        <div key={d.name} className="comp-property" role="group" aria-label={`Property ${d.name}`}>
          <div className="comp-row">
            <TextField label={`Name of ${d.name}`} value={d.name}
              onCommit={run && ((to) => run!(renameProperty(all, holder, d.name, to)))} />
            <span className="muted">{typeLabel[d.type] ?? d.type}</span>
            <button type="button" className="btn ghost" aria-label="Remove property" title="Remove property" disabled={!run}
              onClick={() => run?.(removeProperty(all, holder, d.name))}><Icon name="x" size={14} /></button>
          </div>
          <ValueEditor def={d} label={`Default of ${d.name}`} value={fits(d.type, d.default) ? d.default : undefined} components={others}
            onCommit={run && ((v) => run!(setPropertyDefault(holder, d.name, v)))} />
        </div>
      ))}
      <div className="insp-row">
        {propertyButtons.map((b) => (
          <button key={b.type} type="button" className="btn ghost" disabled={!run}
            onClick={() => run?.(addProperty(all, holder, b.type))}>{`+ ${b.label}`}</button>
        ))}
      </div>
    </Section>
  );
}

function BindingsSection({ node, holder, run }: { node: DocNode; holder: DocNode; run?: Edit }) {
  const defs = propertyDefs(holder);
  const bind = typeof node.bind === "object" && node.bind !== null ? (node.bind as Record<string, unknown>) : {};
  return (
    <Section title="Property bindings">
      {targetsFor(node).map((t) => {
        const current = typeof bind[t.target] === "string" ? (bind[t.target] as string) : "";
        const names = defs.filter((d) => d.type === t.type).map((d) => d.name);
        const options = [{ value: "", label: "None" }, ...names.map((n) => ({ value: n, label: n }))];
        if (current !== "" && !names.includes(current)) options.push({ value: current, label: current });
        return (
          <div key={t.target} className="comp-row">
            <span className="muted comp-label">{t.label}</span>
            <SelectField label={t.label} value={current} options={options}
              onCommit={run && ((v) => run!(setBinding(node, t.target, v)))} />
          </div>
        );
      })}
    </Section>
  );
}

// ---- instances ----

function InstanceSections({ instance, all, places, run }: { instance: DocNode; all: DocNode[]; places: Map<string, Place>; run?: Edit }) {
  const source = instanceSource(all, places, instance);
  if (!source) return null;
  const { component, holder, set } = source;
  const defs = propertyDefs(holder);
  const components = componentChoices(all);
  return (
    <>
      {set ? (
        <Section title="Variant">
          {instanceVariantChoices(set, component).map((c) => (
            <SelectField key={c.property} label={c.property} value={c.value}
              options={[...(c.value === "" ? [{ value: "", label: `${c.property}: —` }] : []), ...c.options.map((o) => ({ value: o, label: `${c.property}: ${o}` }))]}
              onCommit={run && ((v) => {
                const target = switchVariant(set, component, c.property, v);
                if (target) run!([{ op: "update", id: instance.id, props: { ref: target } }]);
              })} />
          ))}
        </Section>
      ) : null}
      {defs.length > 0 ? (
        <Section title="Properties">
          {defs.map((d) => (
            <div key={d.name} className="comp-row">
              <span className="muted comp-label">{d.name}</span>
              <ValueEditor def={d} label={d.name} value={instanceValue(d, instance)} components={components}
                onCommit={run && ((v) => run!(setInstanceValue(instance, d.name, v)))} />
            </div>
          ))}
        </Section>
      ) : null}
    </>
  );
}

