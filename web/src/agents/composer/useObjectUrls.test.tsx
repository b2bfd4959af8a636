import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, useState } from "react";
import { render } from "../../settings/testing";
import { useObjectUrls } from "./useObjectUrls";

let made: string[] = [];
let revoked: string[] = [];
beforeEach(() => {
  made = [];
  revoked = [];
  vi.spyOn(URL, "createObjectURL").mockImplementation((f) => {
    const u = `blob:${(f as File).name}#${made.length}`;
    made.push(u);
    return u;
  });
  vi.spyOn(URL, "revokeObjectURL").mockImplementation((u) => void revoked.push(u));
});
afterEach(() => {
  vi.restoreAllMocks();
  document.body.textContent = "";
});

describe("attachment thumbnail addresses", () => {
  it("makes one address per file, revokes a removed file's and the rest when the composer leaves", async () => {
    const a = new File(["a"], "a.png");
    const b = new File(["b"], "b.png");
    let setFiles: (f: File[]) => void = () => {};
    let urlOf: (f: File) => string = () => "";
    function Host() {
      const [files, set] = useState([a, b]);
      setFiles = set;
      urlOf = useObjectUrls(files);
      return <>{files.map((f) => <img key={f.name} src={urlOf(f)} alt={f.name} />)}</>;
    }
    const { unmount } = await render(<Host />);
    expect(urlOf(a)).toBe("blob:a.png#0");
    expect(made).toEqual(["blob:a.png#0", "blob:b.png#1"]);

    await act(async () => setFiles([b]));
    expect(revoked).toEqual(["blob:a.png#0"]);
    expect(made).toHaveLength(2);

    await act(async () => setFiles([b, a]));
    expect(made).toEqual(["blob:a.png#0", "blob:b.png#1", "blob:a.png#2"]);

    unmount();
    expect(revoked.sort()).toEqual(["blob:a.png#0", "blob:a.png#2", "blob:b.png#1"]);
  });
});
