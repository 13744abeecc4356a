import { BrowserRouter, Route, Routes } from "react-router-dom";

// The application's routes; each page is mounted inside this router.
export function App() {
  return (
    <BrowserRouter>
      <Routes>
        <Route path="*" element={<main><h1>TOLMEK</h1></main>} />
      </Routes>
    </BrowserRouter>
  );
}
