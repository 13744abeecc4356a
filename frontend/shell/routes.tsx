// The address table of the front end: the start page at "/", the pages inside the frame, the
// forwarding addresses (each replaces its own history entry, so "back" skips it) and the
// not-found page for every other address.
//
// A page inside the frame is chosen by `framedPage` below: the work area and the invoicing module
// mount there with the view key of their address.

import type { ReactNode } from "react";
import { Navigate, Route, Routes, useLocation } from "react-router-dom";
import { AppShell } from "./AppShell";
import { CloudAccountClient } from "./CloudAccountClient";
// The invoicing module's style sheets stay in the common sheet in their place (the module itself is loaded when shown, below).
import "../invoicing/views/payments.css";
import "../invoicing/invoicing.css";
import type { InvoicingView } from "../invoicing/RechnungsVardonClient";
import { NotFoundPage } from "./NotFoundPage";
import { StartAuthClient } from "./StartAuthClient";
import type { WorkAreaView } from "../books/frame";
import { UstvaClient } from "./UstvaClient";
import { loadedLater } from "./loadedLater";

export type { WorkAreaView };

// The invoicing module comes in a file of its own, loaded when its page is first shown.
const RechnungsVardonClient = loadedLater(() => import("../invoicing/RechnungsVardonClient").then((module) => module.RechnungsVardonClient));

export type FramedPage = { kind: "workArea"; view: WorkAreaView } | { kind: "invoicing"; view: InvoicingView } | { kind: "account" };

export const FRAMED_ROUTES: ReadonlyArray<{ path: string; page: FramedPage }> = [
  { path: "/dashboard", page: { kind: "workArea", view: "dashboard" } },
  { path: "/umsaetze", page: { kind: "workArea", view: "sales" } },
  { path: "/kontoauszuege", page: { kind: "workArea", view: "bank" } },
  { path: "/belege", page: { kind: "workArea", view: "receipts" } },
  { path: "/ustva", page: { kind: "workArea", view: "ustva" } },
  { path: "/abschluss", page: { kind: "workArea", view: "closing" } },
  { path: "/export", page: { kind: "workArea", view: "export" } },
  { path: "/konto", page: { kind: "account" } },
  { path: "/rechnungsvardon", page: { kind: "invoicing", view: "dashboard" } },
  { path: "/rechnungsvardon/angebote", page: { kind: "invoicing", view: "quotes" } },
  { path: "/rechnungsvardon/kunden", page: { kind: "invoicing", view: "customers" } },
  { path: "/rechnungsvardon/rechnungen", page: { kind: "invoicing", view: "invoices" } },
  { path: "/rechnungsvardon/zahlungen", page: { kind: "invoicing", view: "reminders" } },
];

export const FORWARDS: ReadonlyArray<{ from: string; to: string }> = [
  { from: "/einstellungen", to: "/konto" },
  { from: "/pruefung", to: "/konto" },
  { from: "/rechnungseingang", to: "/belege" },
  { from: "/rechnungsvardon/dokumente", to: "/rechnungsvardon/rechnungen" },
  { from: "/rechnungsvardon/rechnungscheck", to: "/rechnungsvardon/rechnungen" },
  { from: "/rechnungsvardon/mahnungen", to: "/rechnungsvardon/zahlungen" },
];

/** The page shown in the frame's main column for an address. */
function framedPage(page: FramedPage): ReactNode {
  switch (page.kind) {
    case "account":
      return <CloudAccountClient />;
    case "workArea":
      return <UstvaClient view={page.view} />;
    case "invoicing":
      return <RechnungsVardonClient view={page.view} />;
  }
}

function Framed({ path, page }: { path: string; page: FramedPage }) {
  // A new frame for every address: the gate, the storage check and the tours' offers run again.
  const { pathname } = useLocation();
  return (
    <AppShell key={pathname} address={path}>
      {framedPage(page)}
    </AppShell>
  );
}

export function AppRoutes() {
  return (
    <Routes>
      <Route path="/" element={<StartAuthClient />} />
      {FRAMED_ROUTES.map(({ path, page }) => (
        <Route key={path} path={path} element={<Framed path={path} page={page} />} />
      ))}
      {FORWARDS.map(({ from, to }) => (
        <Route key={from} path={from} element={<Navigate to={to} replace />} />
      ))}
      <Route path="*" element={<NotFoundPage />} />
    </Routes>
  );
}
