// The page of an address that does not exist. Its texts are the page platform's and stay English;
// it offers no link, since the window has no address bar and is left through "back".

import { useEffect } from "react";

const TITLE = "404: This page could not be found.";

export function NotFoundPage() {
  useEffect(() => {
    const before = document.title;
    document.title = TITLE;
    return () => {
      document.title = before;
    };
  }, []);
  return (
    <div className="not-found">
      <h1>404</h1>
      <p>This page could not be found.</p>
    </div>
  );
}
