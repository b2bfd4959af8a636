// "Appearance" of one shape: an ellipse's arc, else the corner radius and a polygon's sides.
import { toast } from "sonner";
import { NumberField, TextField } from "./fields";
import { boxText, num, parseRadius } from "./model";
import { Section, type LayerSectionProps } from "./sections";
import { commitOf, layerEdit, updateLayer } from "./writes";

export const hasAppearance = (type: unknown) => ["frame", "rectangle", "polygon", "ref", "image", "ellipse"].includes(String(type));

export function AppearanceSection({ layer, editor }: LayerSectionProps) {
  const edit = layerEdit(editor);
  const { node } = layer;
  if (node.type === "ellipse") {
    return (
      <Section title="Appearance">
        <div className="insp-grid">
          <NumberField label="Arc start" value={num(node.startAngle) ?? 0} onCommit={commitOf(edit, (v: number) => void updateLayer(edit, layer.id, { startAngle: v }))} />
          <NumberField label="Arc sweep" min={-360} max={360} value={num(node.sweepAngle) ?? 360}
            onCommit={commitOf(edit, (v: number) => void updateLayer(edit, layer.id, { sweepAngle: v }))} />
          <NumberField label="Inner radius ratio" min={0} max={100} precision={0} value={Math.round((num(node.innerRadius) ?? 0) * 100)}
            onCommit={commitOf(edit, (v: number) => void updateLayer(edit, layer.id, { innerRadius: v / 100 }))} />
        </div>
      </Section>
    );
  }
  return (
    <Section title="Appearance">
      <TextField label="Corner radius" value={boxText(node.cornerRadius ?? 0)} onCommit={commitOf(edit, (text: string) => {
        const r = parseRadius(text);
        if (!r.ok) return void toast.error(r.message);
        void updateLayer(edit, layer.id, { cornerRadius: r.value });
      })} />
      {node.type === "polygon" ? (
        <NumberField label="Polygon sides" min={3} max={360} precision={0} value={num(node.polygonCount) ?? 3}
          onCommit={commitOf(edit, (v: number) => void updateLayer(edit, layer.id, { polygonCount: Math.round(v) }))} />
      ) : null}
    </Section>
  );
}

