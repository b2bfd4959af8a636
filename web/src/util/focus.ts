// Whether the focused element keeps a key press from the commands: the one place that tells.

// Text entry: inputs, text areas, selects and editable content.
export function typingIn(target: EventTarget | null): boolean {
  if (typeof HTMLElement === "undefined" || !(target instanceof HTMLElement)) return false;
  const tag = target.tagName;
  return tag === "INPUT" || tag === "TEXTAREA" || tag === "SELECT" || target.isContentEditable;
}

const closedRoles = new Set(["menu", "menubar", "menuitem", "menuitemcheckbox", "menuitemradio", "dialog", "alertdialog", "listbox", "option"]);
const pressRoles = new Set(["button", "link", "tab", "menuitem", "menuitemcheckbox", "menuitemradio", "slider", "radio", "radiogroup"]);

function roleAbove(el: Element | null, roles: Set<string>): boolean {
  for (let cur = el; cur; cur = cur.parentElement) {
    const role = cur.getAttribute("role");
    if (role && roles.has(role)) return true;
    if (cur.tagName === "DIALOG") return true;
  }
  return false;
}

// Text entry, menus, dialogs and list boxes keep every key; buttons, links, tabs, menu items,
// sliders and radio groups keep Enter, Tab and the arrows.
export function focusKeeps(target: EventTarget | null, key: string): boolean {
  if (typeof Element === "undefined" || !(target instanceof Element)) return false;
  if (typingIn(target)) return true;
  if (roleAbove(target, closedRoles)) return true;
  if (key === "Enter" || key === "Tab" || key.startsWith("Arrow")) {
    const tag = target.tagName;
    if (tag === "BUTTON" || tag === "A") return true;
    const role = target.getAttribute("role");
    if (role && pressRoles.has(role)) return true;
    if (target.closest('[role="radiogroup"],[role="tablist"]')) return true;
  }
  return false;
}

// Whether the focus is in a field that edits text, whose undo and redo are its own.
export function editingText(): boolean {
  const el = typeof document === "undefined" ? null : document.activeElement;
  if (!(el instanceof HTMLElement)) return false;
  const tag = el.tagName;
  if (tag === "INPUT" || tag === "TEXTAREA") return true;
  return el.isContentEditable && el.getAttribute("contenteditable") !== "false";
}
