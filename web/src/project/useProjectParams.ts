// The project route's search parameters: the page asked for and Present's start frame.
import { useSearchParams } from "react-router";
import { storage, storageKeys } from "../stores/storage";

export interface ProjectParams {
  // The page the route asks for, else the one last open in this document.
  wantedPage: string | null;
  openPage(id: string): void;
  // The frame Present starts at while it plays (empty: the player chooses), else null.
  presenting: string | null;
  setPresent(frame: string | null): void;
}

export function useProjectParams(docId: string): ProjectParams {
  const [params, setParams] = useSearchParams();
  const openPage = (id: string) => {
    const next = new URLSearchParams(params);
    next.set("page", id);
    setParams(next, { replace: true });
  };
  const setPresent = (frame: string | null) => {
    const next = new URLSearchParams(params);
    if (frame === null) next.delete("present");
    else next.set("present", frame);
    setParams(next, { replace: true });
  };
  return {
    wantedPage: params.get("page") ?? storage.getItem(storageKeys.page(docId)),
    openPage,
    presenting: params.get("present"),
    setPresent,
  };
}
