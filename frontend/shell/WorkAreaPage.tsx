// The page inside the frame: the header, the notices, and the view of the route, or, in the view
// of all businesses, the notice that a view works only for one business.

import type { ComponentType } from "react";
import { SINGLE_BUSINESS_VIEWS, VIEWS_WITH_OWN_HEADER, viewDescription, viewTitle, type WorkAreaView } from "../books/frame";
import { DashboardView } from "../months/DashboardView";
import { loadedLater, type LoadedLater } from "./loadedLater";
// The views' style sheets stay in the common sheet, in their place before the work area's own:
// only their scripts wait until they are shown.
import "../receipts/receipts.css";
import "../statements/drawers.css";
import "../books/reconciliation.css";
import "../statements/bank.css";
import "../exports/exports.css";
import { PageHeader } from "../books/widgets/basics";
import { useWorkArea } from "../books/WorkAreaContext";

// The views other than the dashboard (where the start leads) come in files of their own, loaded
// when first shown.
const LATER_VIEWS = {
  sales: loadedLater(() => import("../months/SalesView").then((module) => module.SalesView)),
  bank: loadedLater(() => import("../statements/BankView").then((module) => module.BankView)),
  receipts: loadedLater(() => import("../receipts/ReceiptsView").then((module) => module.ReceiptsView)),
  ustva: loadedLater(() => import("../months/UstvaView").then((module) => module.UstvaView)),
  closing: loadedLater(() => import("../months/ClosingView").then((module) => module.ClosingView)),
  export: loadedLater(() => import("../exports/ExportView").then((module) => module.ExportView)),
} satisfies Partial<Record<WorkAreaView, LoadedLater<object>>>;

/** The view components by view key; a view without one shows its header alone. */
const VIEW_COMPONENTS: Partial<Record<WorkAreaView, ComponentType>> = { dashboard: DashboardView, ...LATER_VIEWS };

/** Loads the file of a view that has one of its own (once); resolves when the view can show. */
export async function loadWorkAreaView(view: WorkAreaView): Promise<void> {
  if (view in LATER_VIEWS) await LATER_VIEWS[view as keyof typeof LATER_VIEWS].preload();
}

/** The views that show the frame's notice line (the others have message lines of their own). */
const VIEWS_WITH_NOTICE: readonly WorkAreaView[] = ["dashboard", "sales", "ustva", "closing"];

export function BusinessOnlyPanel({ label, detail }: { label: string; detail: string }) {
  return (
    <section className="wa-panel wa-business-only" aria-label={`${label} ist in der Gesamtansicht gesperrt.`}>
      <p className="wa-eyebrow">Nur pro Betrieb</p>
      <h2>{label} ist in der Gesamtansicht gesperrt.</h2>
      <p>
        {`In "Alle Betriebe zusammen" werden Daten nur zusammengefasst angezeigt. ${detail} bleibt pro Betrieb getrennt, damit keine Umsätze, Kontoauszüge oder Belege versehentlich in den falschen Betrieb laufen.`}
      </p>
      <p className="wa-box">Bitte oben im Betriebswähler einen einzelnen Betrieb auswählen. Danach ist diese Seite wieder vollständig bearbeitbar.</p>
    </section>
  );
}

export function WorkAreaPage() {
  const { view, document, figures, notice } = useWorkArea();
  const { scope } = figures;
  const onlySingle = SINGLE_BUSINESS_VIEWS[view];
  const header = <PageHeader title={viewTitle(view)} description={viewDescription(view, scope)} />;

  if (scope.allBusinesses && onlySingle) {
    return (
      <div className="workarea">
        {header}
        <BusinessOnlyPanel label={onlySingle.label} detail={onlySingle.detail} />
      </div>
    );
  }
  const View = VIEW_COMPONENTS[view];
  return (
    <div className="workarea">
      {!VIEWS_WITH_OWN_HEADER.includes(view) && header}
      {document.problem && (
        <p className="wa-alert" role="alert">
          {document.problem}
        </p>
      )}
      {notice && VIEWS_WITH_NOTICE.includes(view) && (
        <p className="wa-notice" role="status">
          {notice}
        </p>
      )}
      {document.loaded && View && <View />}
    </div>
  );
}
