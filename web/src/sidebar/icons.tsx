// Icons for node types in the sidebar's rows; booleans show their operation.
import { Icon, type IconName } from "../icons/Icon";

const icons: Record<string, IconName> = {
  frame: "frame",
  group: "group",
  rectangle: "square",
  ellipse: "circle",
  polygon: "pentagon",
  path: "spline",
  line: "slash",
  text: "type",
  image: "image",
  icon: "sparkles",
  ref: "diamond",
  page: "file",
  note: "sticky-note",
  prompt: "message-square-quote",
  context: "book-open",
  connection: "link",
  script: "code",
  node: "dot",
};

const operations: Record<string, IconName> = { union: "squares-unite", subtract: "squares-subtract", intersect: "squares-intersect", exclude: "squares-exclude" };

export function typeIcon(type: string, operation?: string): IconName {
  if (type === "boolean") return operations[operation ?? "union"] ?? operations.union;
  return icons[type] ?? icons.node;
}

export function TypeIcon({ type, operation, reusable }: { type: string; operation?: string; reusable?: boolean }) {
  return (
    <span className={reusable ? "type-icon component" : "type-icon"} data-icon={type === "boolean" ? `boolean-${operation ?? "union"}` : type} aria-hidden="true">
      <Icon name={reusable ? "component" : typeIcon(type, operation)} size={12} />
    </span>
  );
}

// The lock and visibility marks of a layer row.
export function LockMark({ locked }: { locked: boolean }) {
  return (
    <svg width="12" height="12" viewBox="0 0 12 12" aria-hidden="true" fill="none" stroke="currentColor" strokeWidth="1.2">
      <rect x="2.5" y="5.5" width="7" height="5" rx="1" />
      <path d={locked ? "M4 5.5V4a2 2 0 0 1 4 0v1.5" : "M4 5.5V4a2 2 0 0 1 3.9-.6"} />
    </svg>
  );
}

export function EyeMark({ hidden }: { hidden: boolean }) {
  return (
    <svg width="12" height="12" viewBox="0 0 12 12" aria-hidden="true" fill="none" stroke="currentColor" strokeWidth="1.2">
      <path d="M1 6s1.8-3.5 5-3.5S11 6 11 6s-1.8 3.5-5 3.5S1 6 1 6z" />
      {hidden ? <path d="M2 10L10 2" /> : <circle cx="6" cy="6" r="1.5" />}
    </svg>
  );
}

export function SelectMark() {
  return (
    <svg width="12" height="12" viewBox="0 0 12 12" aria-hidden="true" fill="none" stroke="currentColor" strokeWidth="1.2">
      <path d="M2.5 1.5l7 4-3 1-1 3.5z" strokeLinejoin="round" />
    </svg>
  );
}
