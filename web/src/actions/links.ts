// How the client opens an outside link. The addresses themselves live in one table
// (desktop/links), which the desktop program's allow-list is checked against. Nothing is ever
// loaded by the page itself.

import { inDesktop, withDesktop } from "../desktop/bridge";

// In a browser: a new window without opener or referrer. Inside the desktop shell the program's
// open_url command hands the address to the desktop's own opener; its refusals are logged.
export function openExternal(url: string): void {
  if (inDesktop()) {
    void withDesktop((d) => d.openUrl(url)).catch((err) => console.error("Could not open the link", url, err));
    return;
  }
  window.open(url, "_blank", "noopener,noreferrer");
}
