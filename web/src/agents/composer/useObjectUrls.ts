// Object addresses for the attachment thumbnails, made on first use and revoked once their file
// is gone or the composer leaves.
import { useEffect, useRef } from "react";

export function useObjectUrls(files: File[]): (f: File) => string {
  const urls = useRef(new Map<File, string>());
  const urlOf = (f: File) => {
    let u = urls.current.get(f);
    if (!u) {
      u = URL.createObjectURL(f);
      urls.current.set(f, u);
    }
    return u;
  };
  useEffect(() => {
    for (const [f, u] of urls.current) {
      if (!files.includes(f)) {
        URL.revokeObjectURL(u);
        urls.current.delete(f);
      }
    }
  }, [files]);
  useEffect(() => () => {
    for (const u of urls.current.values()) URL.revokeObjectURL(u);
    urls.current.clear();
  }, []);
  return urlOf;
}
