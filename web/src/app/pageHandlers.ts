// Document-wide behaviour: no browser context menu outside text fields, and a file dropped on the
// page never replaces it.
function editable(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  const tag = target.tagName;
  return tag === "INPUT" || tag === "TEXTAREA" || target.isContentEditable;
}

export function installPageHandlers(doc: Document): void {
  doc.addEventListener("contextmenu", (e) => {
    if (!editable(e.target)) e.preventDefault();
  });
  doc.addEventListener("dragover", (e) => e.preventDefault());
  doc.addEventListener("drop", (e) => e.preventDefault());
}
