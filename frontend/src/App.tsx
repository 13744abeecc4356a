import { BrowserRouter } from "react-router-dom";
import { AppRoutes } from "../shell/routes";

// The application's pages, by address (shell/routes.tsx holds the table).
export function App() {
  return (
    <BrowserRouter>
      <AppRoutes />
    </BrowserRouter>
  );
}
