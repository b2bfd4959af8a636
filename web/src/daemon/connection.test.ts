// @vitest-environment happy-dom
import { describe, expect, it } from "vitest";
import { dropTokenFromAddress } from "./connection";

function addressAfter(href: string): string | undefined {
  let replaced: string | undefined;
  dropTokenFromAddress({ href }, {
    state: { kept: true },
    replaceState: (state: unknown, _unused: string, url?: string | URL | null) => {
      expect(state).toEqual({ kept: true });
      replaced = String(url);
    },
  });
  return replaced;
}

describe("dropTokenFromAddress", () => {
  it("removes the token from the query and keeps the rest of the address", () => {
    expect(addressAfter("http://127.0.0.1:9373/?token=abc#/projects")).toBe("/#/projects");
    expect(addressAfter("http://127.0.0.1:9373/?a=1&token=abc&b=2#/p/x?page=2")).toBe("/?a=1&b=2#/p/x?page=2");
    expect(addressAfter("http://127.0.0.1:9373/index.html?token=abc&token=def")).toBe("/index.html");
  });

  it("leaves an address without a token alone", () => {
    expect(addressAfter("http://127.0.0.1:9373/#/p/x?token=in-the-route")).toBeUndefined();
    expect(addressAfter("http://127.0.0.1:9373/?tokens=1")).toBeUndefined();
  });

  it("changes the page's own address bar", () => {
    window.history.replaceState(null, "", "/?token=abc&x=1#/home");
    dropTokenFromAddress();
    expect(window.location.search).toBe("?x=1");
    expect(window.location.hash).toBe("#/home");
  });
});
