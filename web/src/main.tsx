import { createRoot } from "react-dom/client";
import "./theme/theme.css";
import "./app/app.css";
import { App } from "./app/App";
import { installPageHandlers } from "./app/pageHandlers";
import { dropTokenFromAddress } from "./daemon/connection";

dropTokenFromAddress();
installPageHandlers(document);
createRoot(document.getElementById("root")!).render(<App />);
