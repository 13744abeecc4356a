// The receipts page: the month's receipt folder of the active business. The header starts uploads
// and the manual entry, the inbox card reads the month's inbox folder, the tiles and filters
// narrow the table, and the editor, the manual booking drawer and the preview work on one receipt
// each. Every change goes through the page's guard first and is stored in one step, by the
// operations modules: the intake's and the page's own.

import { useRef, useState } from "react";
import { formatFileSize } from "../rules/texts";
import type { ReceiptStateFilter } from "../workarea/lists";
import { receiptFolderContext, receiptFolderLabel } from "../workarea/scope";
import { KpiTile } from "../workarea/widgets/kpi";
import { useWorkArea } from "../workarea/WorkAreaContext";
import { ManualBookingDrawer, type ManualBookingState } from "./ManualBookingDrawer";
import { ReceiptEditor } from "./ReceiptEditor";
import { createReceiptPageOperations } from "./receiptPageOperations";
import {
  CLOSING_FILTER_NOTICES,
  emptyTableText,
  receiptsMessageTone,
  receiptTiles,
  searchHelp,
  STATE_FILTER_BUTTONS,
} from "./receiptFigures";
import { ReceiptPreviewDrawer } from "./ReceiptPreview";
import { ReceiptsTable } from "./ReceiptsTable";
import { useReceiptPage, type ReceiptPage } from "./useReceiptPage";
import "./receipts.css";

function FilePickerButton({ label, accept, multiple, tourMark, onFiles }: { label: string; accept: string; multiple?: boolean; tourMark?: string; onFiles(files: File[]): void }) {
  const input = useRef<HTMLInputElement>(null);
  return (
    <>
      <button type="button" className="wa-button" data-contextual-tour={tourMark} onClick={() => input.current?.click()}>
        {label}
      </button>
      <input
        ref={input}
        type="file"
        hidden
        accept={accept}
        multiple={multiple}
        aria-label={label}
        onChange={(event) => {
          const files = [...(event.target.files ?? [])];
          // Emptied so that the same file can be picked again.
          event.target.value = "";
          if (files.length > 0) onFiles(files);
        }}
      />
    </>
  );
}

function InboxCard({ page }: { page: ReceiptPage }) {
  const { figures } = useWorkArea();
  const { inbox } = page;
  const context = receiptFolderContext(figures.scope);
  const year = figures.scope.activePeriod?.year ?? "";
  const waiting = inbox.entries.length > 0;
  const shownFiles = inbox.entries.slice(0, 3).map((entry) => `${entry.fileName} (${formatFileSize(entry.size)})`);
  const more = inbox.entries.length - shownFiles.length;
  const unreadable = inbox.entries.filter((entry) => entry.warning);
  const readable = inbox.entries.length > unreadable.length;
  return (
    <section className={waiting ? "wa-panel rc-inbox is-waiting" : "wa-panel rc-inbox"} data-contextual-tour="receipts-folder" aria-label="Beleg-Eingang">
      <p className="wa-eyebrow">{`Beleg-Eingang ${year}`}</p>
      <h2>{`Eingangsordner für ${context ? receiptFolderLabel(context) : ""}`}</h2>
      <p className="rc-sub">
        Lege Fotos oder PDFs in den Monatsordner Eingang. TOLMEK prüft nur diesen Betrieb und Monat und verschiebt fertige Dateien danach in den passenden Verarbeitet-Ordner.
      </p>
      <p className="rc-inbox-status" role="status">
        {inbox.busy ? "Eingangsordner wird geprüft..." : inbox.status}
      </p>
      {waiting && <p className="rc-inbox-files">{`${shownFiles.join(" · ")}${more > 0 ? ` · +${more} weitere` : ""}`}</p>}
      {unreadable.length > 0 && (
        <ul className="rc-inbox-warnings" aria-label="Nicht lesbare Dateien">
          {unreadable.map((entry) => (
            <li key={entry.absolutePath}>{`${entry.fileName}: ${entry.warning}`}</li>
          ))}
        </ul>
      )}
      <div className="wa-actions">
        <button type="button" className="wa-button wa-button-ghost" onClick={page.openInbox}>
          Eingangsordner öffnen
        </button>
        <button type="button" className={inbox.busy ? "wa-button wa-button-ghost is-spinning" : "wa-button wa-button-ghost"} disabled={inbox.busy} onClick={page.checkInbox}>
          Neue Belege prüfen
        </button>
        <button type="button" className="wa-button" disabled={!readable || page.uploadBusy} onClick={page.readInbox}>
          Jetzt auslesen
        </button>
      </div>
    </section>
  );
}

export function ReceiptsView() {
  const { figures, lists, document, messages, setMessage, receiptFilters, setReceiptFilters, files, change, requireEditablePeriod, startContextualTour, jobs } = useWorkArea();
  const page = useReceiptPage();
  const { editor } = page;
  const { scope, balances } = figures;
  const data = document.data;
  const receiptList = lists.receipts;
  const tiles = receiptTiles(scope.receipts, scope.bookings, balances);
  const [booking, setBooking] = useState<ManualBookingState | null>(null);
  const [previewId, setPreviewId] = useState("");

  const operations = createReceiptPageOperations({
    data,
    editor,
    booking,
    change,
    requireEditablePeriod,
    setMessage,
    closeEditor: page.closeEditor,
    updateEditorForm: page.updateEditorForm,
    setEditorWarnings: page.setEditorWarnings,
    setBooking,
  });
  const { receiptById, saveEditor: save, openBooking, book, unbook, togglePrivate, unlink, remove } = operations;

  const chooseState = (state: ReceiptStateFilter) => setReceiptFilters((current) => ({ ...current, state, issue: null }));

  const previewed = previewId ? receiptById(previewId) : undefined;
  const bookingReceipt = booking ? receiptById(booking.receiptId) : undefined;
  const uploadBusy = jobs.receiptUpload.busy || page.uploadBusy;
  const areaMessage = messages.receiptMatching;
  const emptyText = emptyTableText(scope.receipts.length, receiptList.listed, receiptFilters.search, receiptList.rows.length);

  return (
    <div className="rc-page">
      <header className="wa-panel rc-header" data-contextual-tour="receipts-header">
        <div>
          <h1>Belege und Rechnungen</h1>
          <p className="rc-sub">
            Hier liegt der Belegordner für den aktiven Monat. Lade alle Rechnungen hoch oder erfasse Sonderfälle manuell; die automatische Zuordnung passiert danach bei den Kontoauszügen.
          </p>
        </div>
        <div className="wa-actions">
          <button type="button" className="wa-button wa-button-ghost" title="Beleg-Tour starten" onClick={() => startContextualTour("receipts")}>
            Hilfe
          </button>
          <FilePickerButton label="Belege hochladen" accept=".pdf,image/*" multiple tourMark="receipts-upload" onFiles={page.uploadReceipts} />
          <FilePickerButton
            label="E-Rechnung hochladen"
            accept=".xml,application/xml,text/xml,.pdf,application/pdf"
            tourMark="receipts-einvoice"
            onFiles={(picked) => page.importEInvoice(picked[0])}
          />
          <button type="button" className="wa-button wa-button-ghost" onClick={page.openNewReceipt}>
            + Manuell erfassen
          </button>
        </div>
      </header>

      <InboxCard page={page} />

      <div className="wa-kpi-grid rc-tiles">
        <KpiTile label="Belege im Monat" value={String(tiles.total)} />
        <KpiTile label="Noch ohne Kontoauszug" value={String(tiles.withoutStatement)} tone={tiles.withoutStatement > 0 ? "tomato" : "basil"} />
        <KpiTile label="Bereits zugeordnet" value={String(tiles.assigned)} />
        <KpiTile label="Offene Abbuchungen" value={String(tiles.openDebits)} tone={tiles.openDebits > 0 ? "tomato" : "basil"} />
      </div>

      <div className="rc-filters" role="group" aria-label="Statusfilter" data-contextual-tour="receipts-filters">
        {STATE_FILTER_BUTTONS.map(({ state, label }) => (
          <button
            key={state}
            type="button"
            className={receiptFilters.state === state ? "rc-filter is-active" : "rc-filter"}
            aria-pressed={receiptFilters.state === state}
            onClick={() => chooseState(state)}
          >
            {label}
            <span className="rc-filter-count">{receiptList.counts[state]}</span>
          </button>
        ))}
      </div>

      {receiptFilters.issue && (
        <div className="wa-box rc-closing-filter" role="status">
          <span>{`Abschlussfilter aktiv: ${CLOSING_FILTER_NOTICES[receiptFilters.issue]}`}</span>
          <button type="button" className="wa-button wa-button-ghost" onClick={() => setReceiptFilters((current) => ({ ...current, issue: null }))}>
            Filter aufheben
          </button>
        </div>
      )}

      {uploadBusy && (
        <div className="wa-notice rc-upload-running" role="status">
          <strong>Belege werden gelesen...</strong>{" "}
          <span>{jobs.receiptUpload.step || page.uploadStep || "Dateien werden gespeichert und analysiert. Du kannst währenddessen weiterarbeiten."}</span>
        </div>
      )}

      {areaMessage && <p className={`rc-area-message rc-tone-${receiptsMessageTone(areaMessage)}`}>{areaMessage}</p>}

      <div className="wa-panel rc-search">
        <label className="wa-field">
          <span className="wa-field-label">Suche in Belegen</span>
          <input
            type="search"
            placeholder="Lieferant, Rechnungsnummer, Betrag, Status ..."
            value={receiptFilters.search}
            onChange={(event) => {
              const search = event.target.value;
              setReceiptFilters((current) => ({ ...current, search }));
            }}
          />
        </label>
        <p className="rc-sub rc-search-help">{searchHelp(receiptFilters.search, receiptList.rows.length)}</p>
      </div>

      {editor.open && (
        <ReceiptEditor
          editor={editor}
          message={messages.receipts}
          receipts={data.receipts}
          bookings={scope.bookings}
          receiptRates={scope.taxProfile.receiptVatRates}
          warningLabels={page.warningLabels}
          onChange={page.updateEditorForm}
          onMessage={(text) => setMessage("receipts", text)}
          onReadFile={page.readIntoEditor}
          onSave={save}
          onClose={page.closeEditor}
          onRemoveManualBooking={() => unbook(editor.editingId)}
          onUnlink={unlink}
        />
      )}

      {emptyText ? (
        <p className="wa-panel rc-empty">{emptyText}</p>
      ) : (
        <ReceiptsTable
          rows={receiptList.rows}
          hits={receiptList.hits}
          periods={data.periods}
          onTogglePrivate={togglePrivate}
          onBook={openBooking}
          onPreview={setPreviewId}
          onEdit={page.openEditor}
          onDelete={remove}
        />
      )}

      {booking && bookingReceipt && (
        <ManualBookingDrawer
          receipt={bookingReceipt}
          state={booking}
          onChange={setBooking}
          onBook={book}
          onRemove={() => unbook()}
          onClose={() => setBooking(null)}
        />
      )}
      {previewed && (
        <ReceiptPreviewDrawer
          receipt={previewed}
          file={previewed.attachmentId ? files.get(previewed.attachmentId) : undefined}
          onClose={() => setPreviewId("")}
          onEdit={page.openEditor}
        />
      )}
    </div>
  );
}
