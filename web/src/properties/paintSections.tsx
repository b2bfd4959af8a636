// "Fill" and "Stroke" of one node: adding, editing and removing the paint, and the stroke width.
import { NumberField } from "./fields";
import { boxText, num } from "./model";
import { PaintEditor } from "./PaintEditor";
import { hasPaint } from "./paints";
import { Section, type LayerSectionProps } from "./sections";
import { layerEdit, updateLayer } from "./writes";

export function FillSection({ layer, editor }: LayerSectionProps) {
  const { node } = layer;
  const edit = layerEdit(editor);
  const commit = edit ? (v: unknown) => void updateLayer(edit, layer.id, { fill: v }) : undefined;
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
      <PaintEditor label="Fill" value={node.fill} variables={layer.variables} docId={layer.docId}
        onCommit={commit} onEditVariables={layer.onEditVariables} />
      <button type="button" className="btn ghost" disabled={!commit} onClick={() => commit?.(null)}>Remove fill</button>
    </Section>
  );
}

export function StrokeSection({ layer, editor }: LayerSectionProps) {
  const { node } = layer;
  const edit = layerEdit(editor);
  const editable = !!edit;
  if (!hasPaint(node.stroke)) {
    return (
      <Section title="Stroke">
        <p className="muted">No stroke</p>
        <button type="button" className="btn ghost" disabled={!editable}
          onClick={() => void updateLayer(edit, layer.id, { stroke: "#000000", strokeWidth: 1 })}>Add stroke</button>
      </Section>
    );
  }
  const width = node.strokeWidth;
  const perSide = Array.isArray(width) || (typeof width === "object" && width !== null);
  return (
    <Section title="Stroke">
      <PaintEditor label="Stroke" value={node.stroke} variables={layer.variables} docId={layer.docId}
        onCommit={editable ? (v) => void updateLayer(edit, layer.id, { stroke: v }) : undefined} onEditVariables={layer.onEditVariables} />
      {perSide ? (
        <p className="insp-summary" aria-label="Stroke width">Width {boxText(width)}</p>
      ) : (
        <NumberField label="Stroke width" icon="Width" min={0} value={num(width) ?? 1}
          onCommit={editable ? (v) => void updateLayer(edit, layer.id, { strokeWidth: v }) : undefined} />
      )}
      <button type="button" className="btn ghost" disabled={!editable}
        onClick={() => void updateLayer(edit, layer.id, { stroke: null, strokeWidth: null })}>Remove stroke</button>
    </Section>
  );
}
