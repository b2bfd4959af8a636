import { describe, expect, it } from "vitest";
import { donationUrl, feedbackAddress, feedbackMailto, keyPages, websitePage } from "./links";

// The host part as the desktop program reads it: after "https://", up to "/", "?" or "#".
function hostOf(link: string): string | null {
  if (!link.startsWith("https://")) return null;
  return link.slice("https://".length).split(/[/?#]/)[0];
}

describe("outside links", () => {
  it("are https links whose host is a bare name", () => {
    const links = [donationUrl, ...Object.values(keyPages), websitePage(""), websitePage("/docs")];
    for (const link of links) {
      const host = hostOf(link);
      expect(host, link).toMatch(/^[a-z0-9.-]+$/);
    }
    expect(websitePage("/changelog")).toBe("https://vantle.example/changelog");
    expect(new Set(Object.values(keyPages).map(hostOf)).size).toBe(Object.keys(keyPages).length);
  });

  it("feedback mail carries only the subject and the body, encoded", () => {
    for (const [version, subject, signature] of [
      ["0.1.10", "Vantle feedback (0.1.10)", "Vantle 0.1.10 on Linux"],
      [null, "Vantle feedback", "Vantle (version unknown) on Linux"],
      ["1.0 & cc=x@y", "Vantle feedback (1.0 & cc=x@y)", "Vantle 1.0 & cc=x@y on Linux"],
    ] as const) {
      const link = feedbackMailto(version, "Linux");
      const prefix = `mailto:${feedbackAddress}?`;
      expect(link.startsWith(prefix)).toBe(true);
      const params = link.slice(prefix.length).split("&");
      expect(params.map((p) => p.split("=")[0])).toEqual(["subject", "body"]);
      const query = new URLSearchParams(link.slice(prefix.length).replace(/\+/g, "%2B"));
      expect(query.get("subject")).toBe(subject);
      expect(query.get("body")).toBe(`\n\n--\n${signature}`);
    }
  });
});
