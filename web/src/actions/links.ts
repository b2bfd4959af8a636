// How the client opens an outside link. The addresses themselves live in one table
// (desktop/links), which the desktop program's allow-list is checked against. Nothing is ever
// loaded by the page itself.

// In a browser: a new window without opener or referrer. Inside the desktop shell the same call
// goes to the shell's open_url command, which hands the address to the desktop's own opener.
export function openExternal(url: string): void {
  window.open(url, "_blank", "noopener,noreferrer");
}
