// The chips above the field: the chosen style, the invoked skills and the attachments, each with
// its remove button.
import { isImage, isSvg, sizeText } from "./attachments";
import { previewUrl } from "./styles";
import type { ComposerModel } from "./usePromptComposer";
import { Icon } from "../../icons/Icon";

export function ComposerChips({ c }: { c: ComposerModel }) {
  const { style, skills, attachments } = c;
  return (
    <div className="composer-chips">
      {style ? (
        <span className="composer-chip">
          <button className="composer-chip-main" title={`The agent designs in ${style.name}. Click to change.`} onClick={() => c.setPicking(true)}>
            {previewUrl(style.name) ? <img className="composer-chip-thumb" src={previewUrl(style.name)!} alt="" /> : <Icon name="palette" size={14} />}
            <span>{style.name}</span>
          </button>
          <button className="composer-chip-x" aria-label={`Remove the style ${style.name}`} onClick={() => c.setStyle(null)}><Icon name="x" size={14} /></button>
        </span>
      ) : null}
      {skills.map((s) => (
        <span key={s.id} className="composer-chip" title={`The agent follows ${s.name} for this prompt${s.description ? `: ${s.description}` : ""}`}>
          <span>/{s.name}</span>
          <button className="composer-chip-x" aria-label={`Remove the skill ${s.name}`} onClick={() => c.setSkills((l) => l.filter((x) => x.id !== s.id))}><Icon name="x" size={14} /></button>
        </span>
      ))}
      {attachments.map((f, i) => (
        <span key={`${f.name}-${i}`} className="composer-chip" data-testid="attachment-chip">
          {isImage(f) || isSvg(f) ? (
            <img className="composer-chip-thumb" src={c.urlOf(f)} alt={f.name} title={f.name} />
          ) : (
            <span>
              {f.name} <span className="muted">{sizeText(f.size)}</span>
            </span>
          )}
          <button className="composer-chip-x" aria-label={`Remove ${f.name}`} onClick={() => c.setFiles(attachments.filter((x) => x !== f))}><Icon name="x" size={14} /></button>
        </span>
      ))}
    </div>
  );
}
