// One icon of the client as inline SVG in the current text colour.
import { createElement } from "react";
import { iconShapes, type IconName } from "./shapes";

export type { IconName };

export function Icon({ name, size = 16, filled = false, className }: { name: IconName; size?: number; filled?: boolean; className?: string }) {
  return (
    <svg className={className ? `icon ${className}` : "icon"} data-icon={name} width={size} height={size} viewBox="0 0 24 24"
      fill={filled ? "currentColor" : "none"} stroke="currentColor" strokeWidth={2} strokeLinecap="round" strokeLinejoin="round"
      aria-hidden="true" focusable="false">
      {iconShapes[name].map(([tag, attrs], i) => createElement(tag, { key: i, ...attrs }))}
    </svg>
  );
}
