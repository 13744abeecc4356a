// The navigation of the frame: three groups of entries, each a link to a fixed address. An entry
// is active when the address equals its target exactly. Some entries carry the marks that the
// setup tour points at.

export interface NavigationEntry {
  label: string;
  target: string;
  tourMark?: string;
}

export interface NavigationGroup {
  label: string;
  entries: NavigationEntry[];
}

export const NAVIGATION: NavigationGroup[] = [
  {
    label: "Angebot & Rechnung",
    entries: [
      { label: "Office-Dashboard", target: "/rechnungsvardon", tourMark: "nav-office" },
      { label: "Angebote", target: "/rechnungsvardon/angebote" },
      { label: "Rechnungen", target: "/rechnungsvardon/rechnungen", tourMark: "nav-invoices" },
      { label: "Kunden", target: "/rechnungsvardon/kunden" },
      { label: "Zahlungen", target: "/rechnungsvardon/zahlungen" },
    ],
  },
  {
    label: "UStVA",
    entries: [
      { label: "UStVA-Dashboard", target: "/dashboard" },
      { label: "Umsätze", target: "/umsaetze" },
      { label: "Kontoauszüge", target: "/kontoauszuege", tourMark: "nav-statements" },
      { label: "Belege", target: "/belege", tourMark: "nav-receipts" },
      { label: "UStVA", target: "/ustva", tourMark: "nav-ustva" },
      { label: "Abschluss", target: "/abschluss", tourMark: "nav-closing" },
      { label: "Export", target: "/export", tourMark: "nav-export" },
    ],
  },
  { label: "App", entries: [{ label: "Konto", target: "/konto" }] },
];

export function isGroupActive(group: NavigationGroup, address: string): boolean {
  return group.entries.some((entry) => entry.target === address);
}
