// The "/" menu under the field: commands, matching skills and the add item, one highlighted.
import { wrap } from "./slash";
import { skillsNote, slashRow, slashRowKey } from "./labels";
import type { ComposerModel } from "./usePromptComposer";

export function SlashMenu({ c, id, placement }: { c: ComposerModel; id: string; placement: "above" | "below" }) {
  const { items, highlight } = c;
  const note = skillsNote(items, c.skillQuery.isPending, c.installed.length);
  return (
    <div
      id={id}
      role="listbox"
      aria-label="Commands and skills"
      className={`menu composer-slash ${placement}`}
      style={{ left: c.menuLeft }}
      onMouseDown={(e) => e.preventDefault()}
    >
      {items.map((item, i) => {
        const on = i === wrap(highlight, items.length);
        const [title, desc] = slashRow(item);
        return (
          <div key={slashRowKey(item)}>
            {item.kind === "add" && note ? <div className="muted composer-note">{note}</div> : null}
            <div role="option" aria-selected={on} className={on ? "menu-item on" : "menu-item"} onMouseEnter={() => c.setHighlight(i)} onClick={() => c.pick(item)}>
              <span className="composer-option-name">{title}</span>
              {desc ? <span className="muted composer-option-desc">{desc}</span> : null}
            </div>
          </div>
        );
      })}
    </div>
  );
}
