// The paint editor of "Fill" and "Stroke": a solid colour, a gradient with its stops, an image
// with its mode and replacement, or the summary of any other paint. `onCommit` writes the whole
// value back (absent while paused).
import { useRef, useState } from "react";
import { toast } from "sonner";
import { assetUrl, uploadAsset } from "../daemon/api";
import { fileToBase64, imageLimit, isImageFile, tooLargeImage } from "../editor/imports";
import { ColorField, NumberField, SelectField } from "./fields";
import { paintSummary } from "./model";
import {
  addStop, canRemoveStop, changeStop, editable, gradientCss, gradientType, imageModes, imagePreviewSrc, isGradient, isImage,
  paintType, paintTypes, removeStop, solidColour, stopsOf, switchType, withSolidColour, withStops, writeBack, type Paint,
  type PaintType,
} from "./paints";
import { Icon } from "../icons/Icon";

export interface PaintEditorProps {
  label: string; // "Fill" or "Stroke": names the fields
  value: unknown;
  variables: Record<string, unknown> | null;
  docId?: string; // the open document, whose assets image previews read
  onCommit?: (v: unknown) => void;
  onEditVariables?: () => void;
}

const messageOf = (err: unknown) => (err instanceof Error ? err.message : String(err));

export function PaintEditor({ label, value, variables, docId, onCommit, onEditVariables }: PaintEditorProps) {
  const found = editable(value);
  if (!found) return <p className="insp-summary">{paintSummary(value)}</p>;
  const { paint, list } = found;
  const commit = onCommit && ((p: Paint) => onCommit(writeBack(p, list)));
  const type = paintType(paint);
  const image = isImage(paint);
  const typeSelect = type !== null || image ? (
    <SelectField<PaintType | "Image"> label={`${label} type`} value={type ?? "Image"}
      options={image ? [...paintTypes, { value: "Image", label: "Image" }] : paintTypes}
      onCommit={commit && ((t) => { if (t !== "Image") commit(switchType(paint, t)); })} />
  ) : null;

  if (type === "Solid") {
    const colour = solidColour(paint)!;
    return (
      <div className="insp-paint">
        {typeSelect}
        <ColorField label={`${label} color`} value={colour} variables={variables} onEditVariables={onEditVariables}
          onCommit={commit && ((c) => commit(withSolidColour(paint, c)))} />
      </div>
    );
  }
  if (isGradient(paint)) {
    return (
      <div className="insp-paint">
        {typeSelect}
        <GradientFields label={label} paint={paint} variables={variables} onCommit={commit} onEditVariables={onEditVariables} />
      </div>
    );
  }
  if (image) {
    return (
      <div className="insp-paint">
        {typeSelect}
        <ImageFields label={label} paint={paint} docId={docId} onCommit={commit} />
      </div>
    );
  }
  return <p className="insp-summary">{paintSummary(paint)}</p>;
}

function GradientFields({ label, paint, variables, onCommit, onEditVariables }: {
  label: string;
  paint: Record<string, unknown>;
  variables: Record<string, unknown> | null;
  onCommit?: (p: Paint) => void;
  onEditVariables?: () => void;
}) {
  const stops = stopsOf(paint);
  const write = onCommit && ((next: typeof stops) => onCommit(withStops(paint, next)));
  const rotation = typeof paint.rotation === "number" ? paint.rotation : 0;
  return (
    <>
      <div className="insp-gradient-preview" data-testid={`${label} gradient preview`} style={{ background: gradientCss(paint, variables) }} />
      {gradientType(paint) !== "radial" ? (
        <NumberField label={`${label} rotation`} icon={<Icon name="rotate-cw" size={12} />} value={rotation}
          onCommit={onCommit && ((v) => onCommit({ ...paint, rotation: v }))} />
      ) : null}
      <div className="insp-row insp-stops-head">
        <h4>Stops</h4>
        <button type="button" className="btn ghost" aria-label={`${label}: Add stop`} title="Add stop" disabled={!write}
          onClick={() => write?.(addStop(stops))}><Icon name="plus" size={14} /></button>
      </div>
      <ol className="insp-stops">
        {stops.map((s, i) => (
          <li key={i} className="insp-stop" aria-label={`${label} stop ${i + 1}`}>
            <ColorField label={`${label} stop ${i + 1} color`} value={s.color} variables={variables} onEditVariables={onEditVariables}
              onCommit={write && ((c) => write(changeStop(stops, i, { color: c })))} />
            <NumberField label={`${label} stop ${i + 1} position`} icon="@" min={0} max={100} precision={1}
              value={Math.round(s.position * 1000) / 10}
              onCommit={write && ((v) => write(changeStop(stops, i, { position: Math.round(v * 10) / 1000 })))} />
            <button type="button" className="btn ghost" aria-label={`${label} stop ${i + 1}: Remove stop`} title="Remove stop"
              disabled={!write || !canRemoveStop(stops)} onClick={() => write?.(removeStop(stops, i))}><Icon name="minus" size={14} /></button>
          </li>
        ))}
      </ol>
    </>
  );
}

export const imageKindMessage = "Choose a PNG, JPEG, WebP, GIF or SVG image.";
const imageAccept = "image/png,image/jpeg,image/webp,image/gif,image/svg+xml,.png,.jpg,.jpeg,.webp,.gif,.svg";

function ImageFields({ label, paint, docId, onCommit }: {
  label: string;
  paint: Record<string, unknown>;
  docId?: string;
  onCommit?: (p: Paint) => void;
}) {
  const [uploading, setUploading] = useState(false);
  const input = useRef<HTMLInputElement>(null);
  const src = imagePreviewSrc(paint.url, (url) => (docId ? assetUrl(docId, url) : url));
  const mode = typeof paint.mode === "string" ? paint.mode : "cover";

  const replace = async (file: File) => {
    if (!isImageFile(file)) return void toast.error(imageKindMessage);
    if (file.size > imageLimit) return void toast.error(tooLargeImage(file.name));
    if (!docId || !onCommit) return;
    setUploading(true);
    try {
      const asset = await uploadAsset(docId, file.name, await fileToBase64(file));
      onCommit({ ...paint, url: asset.url });
    } catch (err) {
      toast.error(`Could not replace the image: ${messageOf(err)}`);
    } finally {
      setUploading(false);
    }
  };
  return (
    <>
      <div className="insp-image-preview" data-testid={`${label} image preview`}>
        {src ? <img src={src} alt="" /> : null}
      </div>
      <SelectField label={`${label} image mode`} value={mode} options={imageModes}
        onCommit={onCommit && ((m) => onCommit({ ...paint, mode: m }))} />
      <input ref={input} type="file" hidden accept={imageAccept} aria-label={`${label} image file`}
        onChange={(e) => {
          const file = e.currentTarget.files?.[0];
          e.currentTarget.value = "";
          if (file) void replace(file);
        }} />
      <button type="button" className="btn ghost" disabled={!onCommit || !docId || uploading} onClick={() => input.current?.click()}>
        {uploading ? "Uploading…" : "Replace image"}
      </button>
    </>
  );
}
