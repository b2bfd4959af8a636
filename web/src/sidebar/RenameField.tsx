// A name edited in place, in a layer row or a page row: Enter or leaving commits, Escape cancels
// (reported as null); only the first of those counts.
import { useRef } from "react";

export function RenameField({ name, className, onDone }: { name: string; className: string; onDone(value: string | null): void }) {
  const done = useRef(false);
  const finish = (v: string | null) => {
    if (done.current) return;
    done.current = true;
    onDone(v);
  };
  return (
    <input
      className={className}
      aria-label={`Rename ${name}`}
      defaultValue={name}
      autoFocus
      onFocus={(e) => e.currentTarget.select()}
      // A press inside the field neither selects nor drags its row.
      onClick={(e) => e.stopPropagation()}
      onPointerDown={(e) => e.stopPropagation()}
      onKeyDown={(e) => {
        e.stopPropagation();
        if (e.key === "Enter") finish(e.currentTarget.value);
        else if (e.key === "Escape") finish(null);
      }}
      onBlur={(e) => finish(e.currentTarget.value)}
    />
  );
}
