// The common style sheet comes first, so that every page's own sheet, bundled after it, can
// refine the common look with selectors of the same weight.
import "../shell/base.css";
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { DesktopStorageBootstrap } from "../data/DesktopStorageBootstrap";
import { App } from "./App";

// The storage bootstrap wraps every page, so no page reads browser storage before the desktop
// snapshot has been brought into it.
const container = document.getElementById("root");
if (container) {
  createRoot(container).render(
    <StrictMode>
      <DesktopStorageBootstrap>
        <App />
      </DesktopStorageBootstrap>
    </StrictMode>,
  );
}
