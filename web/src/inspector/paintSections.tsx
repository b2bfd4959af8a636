// "Fill" and "Stroke" of one node: adding, editing and removing the paint, and the stroke width.
import { NumberField } from "./fields";
import { boxText, num, type Props } from "./model";
import { PaintEditor } from "./PaintEditor";
import { hasPaint } from "./paints";
import { Section, type NodeEnv } from "./sections";

const update = (env: NodeEnv, props: Props) => void env.edit?.([{ op: "update", id: env.id, props }]);

export function FillSection({ env }: { env: NodeEnv }) {
  const { node } = env;
  const commit = env.edit ? (v: unknown) => update(env, { fill: v }) : undefined;
  if (!hasPaint(node.fill)) {
    return (
      <Section title="Fill">
        <p className="muted">No fill</p>
        <button type="button" className="btn ghost" disabled={!commit}
          onClick={() => commit?.(node.type === "text" ? "#000000" : "#D9D9D9")}>Add fill</button>
      </Section>
    );
  }
  return (
    <Section title="Fill">
      <PaintEditor label="Fill" value={node.fill} variables={env.variables} docId={env.docId} assetAddress={env.assetAddress}
        onCommit={commit} onEditVariables={env.onEditVariables} />
      <button type="button" className="btn ghost" disabled={!commit} onClick={() => commit?.(null)}>Remove fill</button>
    </Section>
  );
}

export function StrokeSection({ env }: { env: NodeEnv }) {
  const { node } = env;
  const editable = !!env.edit;
  if (!hasPaint(node.stroke)) {
    return (
      <Section title="Stroke">
        <p className="muted">No stroke</p>
        <button type="button" className="btn ghost" disabled={!editable}
          onClick={() => update(env, { stroke: "#000000", strokeWidth: 1 })}>Add stroke</button>
      </Section>
    );
  }
  const width = node.strokeWidth;
  const perSide = Array.isArray(width) || (typeof width === "object" && width !== null);
  return (
    <Section title="Stroke">
      <PaintEditor label="Stroke" value={node.stroke} variables={env.variables} docId={env.docId} assetAddress={env.assetAddress}
        onCommit={editable ? (v) => update(env, { stroke: v }) : undefined} onEditVariables={env.onEditVariables} />
      {perSide ? (
        <p className="insp-summary" aria-label="Stroke width">Width {boxText(width)}</p>
      ) : (
        <NumberField label="Stroke width" icon="Width" min={0} value={num(width) ?? 1}
          onCommit={editable ? (v) => update(env, { strokeWidth: v }) : undefined} />
      )}
      <button type="button" className="btn ghost" disabled={!editable}
        onClick={() => update(env, { stroke: null, strokeWidth: null })}>Remove stroke</button>
    </Section>
  );
}
