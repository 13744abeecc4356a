// The five office figures as tiles, shared by one business's dashboard and the overview of all
// businesses; only the help texts name what the figures cover.

import { formatEuro } from "../../data/money";
import type { OfficeFigures } from "../officeFigures";
import { Tile } from "./widgets";

export interface OfficeFigureHelp {
  open: string;
  draft: string;
  overdue: string;
  openTotal: string;
  customers: string;
}

export function OfficeFigureTiles({ figures, help }: { figures: OfficeFigures; help: OfficeFigureHelp }) {
  return (
    <div className="rv-tiles">
      <Tile label="Nicht bezahlt" value={String(figures.openCount)} help={help.open} />
      <Tile label="Rechnungen Entwurf" value={String(figures.draftCount)} tone="muted" help={help.draft} />
      <Tile label="Überfällig" value={String(figures.overdueCount)} tone="risk" help={help.overdue} />
      <Tile label="Offener Betrag" value={formatEuro(figures.openTotal)} tone="basil" help={help.openTotal} />
      <Tile label="Kunden" value={String(figures.customerCount)} help={help.customers} />
    </div>
  );
}
