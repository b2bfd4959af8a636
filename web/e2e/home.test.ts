// Home and Projects in Chromium against the real daemon.
import { describe, expect, it } from "vitest";
import { copyFileSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { basename, join } from "node:path";
import type { Page } from "playwright-core";
import { startDaemon } from "./daemon";
import { session, type DocInfo } from "./session";

const e2e = session();

async function home(page: Page, hash = "#/") {
  await page.goto(e2e.daemon.url + "/" + hash);
}

const card = (page: Page, name: string) => page.getByRole("listitem", { name, exact: true });
const cardNames = (page: Page) =>
  page.locator("[data-project-id]").evaluateAll((els) => els.map((e) => e.getAttribute("aria-label")));

describe("Home against the daemon", () => {
  it("lists projects with the footer, searches and sorts", async () => {
    await e2e.daemon.api("/api/documents", { method: "POST", body: { name: "Beta site" } });
    await e2e.daemon.api("/api/documents", { method: "POST", body: { name: "Alpha deck" } });
    const health = await e2e.daemon.api<{ version: string }>("/api/health");
    const page = await e2e.browser.newPage();
    await home(page);
    await expect.poll(() => cardNames(page)).toEqual(expect.arrayContaining(["Alpha deck", "Beta site"]));
    await expect.poll(() => page.locator("footer").innerText()).toContain("2 projects on this device");
    await expect.poll(() => page.getByTestId("daemon-status").innerText()).toContain(`Daemon ${health.version}`);
    expect(await page.getByText("What will you create today?").isVisible()).toBe(true);

    await page.getByRole("combobox", { name: "Sort projects" }).selectOption("name");
    await expect.poll(() => cardNames(page)).toEqual(["Alpha deck", "Beta site"]);

    await page.getByRole("searchbox", { name: "Search projects…" }).fill("beta");
    await expect.poll(() => cardNames(page)).toEqual(["Beta site"]);
    expect(await page.getByText("What will you create today?").count()).toBe(0);
    await page.getByRole("searchbox", { name: "Search projects…" }).fill("zzz");
    await expect.poll(() => page.getByText("No projects match “zzz”").count()).toBe(1);
    await page.close();
  });

  it("keeps a star over a reload and pins the project", async () => {
    const page = await e2e.browser.newPage();
    await home(page);
    await card(page, "Beta site").getByRole("button", { name: "Star Beta site" }).click();
    await page.reload();
    const unstar = card(page, "Beta site").getByRole("button", { name: "Unstar Beta site" });
    await expect.poll(() => unstar.count()).toBe(1);
    expect(await page.getByRole("navigation", { name: "Pinned projects" }).innerText()).toContain("Beta site");
    await page.getByRole("button", { name: "Starred" }).click();
    await expect.poll(() => cardNames(page)).toEqual(["Beta site"]);
    await page.close();
  });

  it("creates a project and opens it", async () => {
    const page = await e2e.browser.newPage();
    await home(page);
    await page.getByRole("button", { name: "New project" }).click();
    const name = page.getByRole("textbox", { name: "Project name" });
    expect(await name.inputValue()).toBe("Untitled project");
    await name.fill("");
    expect(await page.getByRole("button", { name: "Create project" }).isDisabled()).toBe(true);
    await name.fill("Gamma app");
    await page.getByRole("button", { name: "Create project" }).click();
    await page.waitForURL(/#\/project\/[0-9a-f]{12}$/);
    await expect.poll(() => page.getByRole("heading", { name: "Gamma app" }).count()).toBe(1);
    const list = await e2e.daemon.api<{ documents: DocInfo[] }>("/api/documents");
    expect(list.documents.map((d) => d.name)).toContain("Gamma app");
    await page.close();
  });

  it("renames a starred project and the star follows it", async () => {
    const page = await e2e.browser.newPage();
    await home(page);
    // Each page has a context of its own: star it here.
    await card(page, "Beta site").getByRole("button", { name: "Star Beta site" }).click();
    await card(page, "Beta site").click({ button: "right" });
    await page.getByRole("menuitem", { name: "Rename…" }).click();
    await page.getByRole("textbox", { name: "Project name" }).fill("Beta web");
    await page.getByRole("button", { name: "Rename" }).click();
    await expect.poll(() => cardNames(page)).toContain("Beta web");
    expect(await card(page, "Beta web").getByRole("button", { name: "Unstar Beta web" }).count()).toBe(1);
    expect(await page.getByRole("navigation", { name: "Pinned projects" }).innerText()).toContain("Beta web");
    await page.close();
  });

  it("deletes a managed project after asking", async () => {
    const page = await e2e.browser.newPage();
    await home(page);
    await card(page, "Beta web").getByRole("button", { name: "Star Beta web" }).click();
    await card(page, "Beta web").click({ button: "right" });
    await page.getByRole("menuitem", { name: "Delete…" }).click();
    const dialog = page.getByRole("alertdialog");
    expect(await dialog.getByRole("heading").innerText()).toBe("Delete “Beta web”?");
    await dialog.getByRole("button", { name: "Delete" }).click();
    await expect.poll(() => cardNames(page)).not.toContain("Beta web");
    expect(await page.getByRole("navigation", { name: "Pinned projects" }).innerText()).toContain("Star a project to pin it here.");
    await page.close();
  });

  it("opens a file by path and removes it from Recents", async () => {
    const list = await e2e.daemon.api<{ documents: DocInfo[] }>("/api/documents");
    const alpha = list.documents.find((d) => d.name === "Alpha deck")!;
    const outside = mkdtempSync(join(tmpdir(), "vantle-web-e2e-file-"));
    const copy = join(outside, "Outside.vnt");
    copyFileSync(alpha.path, copy);
    try {
      const page = await e2e.browser.newPage();
      await home(page);
      await page.getByRole("button", { name: "Open file" }).click();
      await page.getByRole("textbox", { name: "File path" }).fill(copy);
      await page.getByRole("button", { name: "Open", exact: true }).click();
      await page.waitForURL(/#\/project\/[0-9a-f]{12}$/);
      await page.getByRole("link", { name: "Home", exact: true }).click();
      await expect.poll(() => cardNames(page)).toContain("Outside");
      await card(page, "Outside").click({ button: "right" });
      await page.getByRole("menuitem", { name: "Remove from Recents" }).click();
      await expect.poll(() => cardNames(page)).not.toContain("Outside");
      expect(basename(copy)).toBe("Outside.vnt");
      await page.close();
    } finally {
      rmSync(outside, { recursive: true, force: true });
    }
  });

  it("shows an alert when a file cannot be opened", async () => {
    const page = await e2e.browser.newPage();
    await home(page);
    await page.getByRole("button", { name: "Open file" }).click();
    await page.getByRole("textbox", { name: "File path" }).fill("/nonexistent/nothing.vnt");
    await page.getByRole("button", { name: "Open", exact: true }).click();
    const dialog = page.getByRole("alertdialog");
    await expect.poll(() => dialog.getByRole("heading").innerText()).toBe("Could not open the file");
    await page.close();
  });

  it("shows the error screens", async () => {
    const page = await e2e.browser.newPage();
    await home(page, "#/project/NOT-A-PROJECT");
    await expect.poll(() => page.getByText("This link does not point to a Vantle project.").count()).toBe(1);
    await page.getByRole("link", { name: "Return to workspace" }).click();
    await expect.poll(() => page.getByText("Pick up where you left off").count()).toBe(1);
    await home(page, "#/nowhere");
    await expect.poll(() => page.getByText("Page not found.").count()).toBe(1);
    await page.getByRole("link", { name: "Return Home" }).click();
    await expect.poll(() => page.getByText("Pick up where you left off").count()).toBe(1);
    await page.close();
  });

  it("redirects a plain route path to the client", async () => {
    const page = await e2e.browser.newPage();
    await page.goto(e2e.daemon.url + "/whatever?view=projects");
    await expect.poll(() => page.url()).toBe(e2e.daemon.url + "/#/whatever?view=projects");
    await page.close();
  });
});

describe("the daemon going away", () => {
  it("shows the list failure and the offline footer", async () => {
    const gone = await startDaemon();
    try {
      const page = await e2e.browser.newPage();
      await page.clock.install();
      await page.goto(gone.url + "/");
      await expect.poll(() => page.getByTestId("daemon-status").innerText()).toContain("Daemon ");
      await gone.stop();
      await page.getByRole("button", { name: "Projects" }).click();
      // Retries (after 1 s and 2 s) and the 30 s health read run on the page's clock; each
      // failure is real I/O, so time is moved on a little at a time.
      const after = async (ms: number, read: () => Promise<string>) => {
        await page.clock.fastForward(ms);
        return read();
      };
      const alertText = () => page.getByRole("alert").innerText({ timeout: 100 }).catch(() => "");
      await expect.poll(() => after(1_500, alertText), { timeout: 90_000 }).toContain("Cannot reach the Vantle daemon: ");
      expect(await page.getByRole("button", { name: "Retry" }).count()).toBe(1);
      const status = () => page.getByTestId("daemon-status").innerText();
      await expect.poll(() => after(10_000, status), { timeout: 90_000 }).toContain("Daemon offline");
      await page.close();
    } finally {
      await gone.stop();
    }
  });
});
