// The left sidebar's tab list; the arrow keys move between tabs and wrap around.
import { useRef, type KeyboardEvent } from "react";

export function WorkspaceTabs<T extends string>({ tabs, current, onPick }: { tabs: readonly T[]; current: T; onPick(tab: T): void }) {
  const list = useRef<HTMLDivElement>(null);
  const onKey = (e: KeyboardEvent<HTMLDivElement>) => {
    const step = e.key === "ArrowRight" || e.key === "ArrowDown" ? 1 : e.key === "ArrowLeft" || e.key === "ArrowUp" ? -1 : 0;
    if (step === 0) return;
    e.preventDefault();
    const i = tabs.indexOf(current);
    const next = tabs[(i + step + tabs.length) % tabs.length];
    onPick(next);
    list.current?.querySelectorAll<HTMLElement>("[role=tab]")[tabs.indexOf(next)]?.focus();
  };
  return (
    <div ref={list} className="sidebar-tabs" role="tablist" aria-label="Workspace panels" onKeyDown={onKey}>
      {tabs.map((t) => (
        <button key={t} role="tab" aria-selected={current === t} tabIndex={current === t ? 0 : -1}
          className={current === t ? "btn on" : "btn ghost"} onClick={() => onPick(t)}>
          {t}
        </button>
      ))}
    </div>
  );
}
