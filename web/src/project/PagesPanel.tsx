// The pages panel lives with the rest of the left sidebar.
export { PagesPanel } from "../sidebar/PagesPanel";
