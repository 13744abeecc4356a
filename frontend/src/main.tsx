import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { DesktopStorageBootstrap } from "../data/DesktopStorageBootstrap";
import { App } from "./App";
import "../shell/base.css";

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
