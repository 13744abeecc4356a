// The side panels of the bank page: editing a booking, a receipt for an outgoing booking, an
// incoming payment booked as sales, and the preview of a linked receipt. Each panel shows itself
// while its booking is one of the active month; a click beside it or "Schließen" closes it
// without saving. Booking texts, partners and notes are shown as text only.

import { useEffect, useRef, type ReactNode } from "react";
import type { BankTransaction, Receipt } from "../data/types";
import type { Customer, Invoice } from "../invoicing/types";
import { editOnReceiptsPage, ReceiptPreviewDrawer } from "../receipts/ReceiptPreview";
import { receiptWarningLabels } from "../receipts/receiptPipeline";
import { transactionBalance } from "../rules/allocation";
import { saleOfBooking } from "../rules/bankStatus";
import { invoiceTotals } from "../rules/invoices";
import { formatMoney } from "../data/money";
import { formatGermanDate } from "../data/calendarDate";
import { amountOf } from "../workarea/figures";
import { invoiceCandidates } from "../workarea/lists";
import { TextField, VatRateButtons } from "../workarea/widgets/basics";
import { useWorkArea } from "../workarea/WorkAreaContext";
import { derivedSaleLines } from "./bankEdit";
import { bookingInActiveMonth } from "./bankDrawerOperations";
import { mixFigures } from "./incomingPayments";
import { formHoldsFile, linkedReceiptRow, receiptAssignFigures } from "./receiptAssign";
import "../receipts/receipts.css";
import "./drawers.css";

function Drawer({ id, label, onClose, children }: { id: string; label: string; onClose(): void; children: ReactNode }) {
  return (
    <div className="bd-backdrop" onClick={onClose}>
      <aside id={id} className="bd-drawer" role="dialog" aria-label={label} onClick={(event) => event.stopPropagation()}>
        {children}
      </aside>
    </div>
  );
}

function DrawerHead({ eyebrow, title, lines, onClose }: { eyebrow: string; title: string; lines: readonly string[]; onClose(): void }) {
  return (
    <header className="bd-head">
      <div>
        <p className="wa-eyebrow">{eyebrow}</p>
        <h2>{title}</h2>
        {lines.map((line) => (
          <p key={line} className="bd-sub">
            {line}
          </p>
        ))}
      </div>
      <button type="button" className="wa-button wa-button-ghost" onClick={onClose}>
        Schließen
      </button>
    </header>
  );
}

function FileButton({ label, onFile, disabled }: { label: string; onFile(file: File): void; disabled?: boolean }) {
  return (
    <label className={disabled ? "wa-button bd-file is-disabled" : "wa-button bd-file"} aria-disabled={disabled || undefined}>
      {label}
      <input
        type="file"
        hidden
        accept=".pdf,image/*"
        disabled={disabled}
        onChange={(event) => {
          const file = event.target.files?.[0];
          event.target.value = "";
          if (file) onFile(file);
        }}
      />
    </label>
  );
}

function MixFields({ values, onChange }: { values: { gross0: string; gross7: string; gross19: string }; onChange(key: "gross0" | "gross7" | "gross19", text: string): void }) {
  return (
    <div className="bd-grid3">
      <TextField label="Brutto 0 %" value={values.gross0} onChange={(text) => onChange("gross0", text)} />
      <TextField label="Brutto 7 %" value={values.gross7} onChange={(text) => onChange("gross7", text)} />
      <TextField label="Brutto 19 %" value={values.gross19} onChange={(text) => onChange("gross19", text)} />
    </div>
  );
}

/** The receipts linked to a booking, each with its preview and its unlink button. */
function LinkedReceiptRows({ booking, linked }: { booking: BankTransaction; linked: readonly Receipt[] }) {
  const { bankDrawerOperations: operations } = useWorkArea();
  return (
    <ul className="bd-rows">
      {linked.map((receipt) => {
        const row = linkedReceiptRow(receipt, booking);
        return (
          <li key={receipt.id} className="bd-row">
            <div>
              <strong>{row.name}</strong>
              <span className="bd-sub">{row.detail}</span>
            </div>
            <span className="bd-row-actions">
              <button type="button" className="wa-button wa-button-ghost bd-small" onClick={() => operations.open({ kind: "receiptPreview", receiptId: receipt.id })}>
                Anzeigen
              </button>
              <button type="button" className="wa-button wa-button-ghost bd-small" onClick={() => operations.unlinkReceipt(receipt.id, booking.id)}>
                Zuordnung lösen
              </button>
            </span>
          </li>
        );
      })}
    </ul>
  );
}

function linkedReceiptsOf(booking: BankTransaction, receipts: readonly Receipt[]): Receipt[] {
  const ids = new Set(transactionBalance(booking, receipts).receiptIds);
  return receipts.filter((receipt) => ids.has(receipt.id));
}

// ---------------------------------------------------------------------------------------------
// Bank edit

function BankEditDrawer({ booking }: { booking: BankTransaction }) {
  const area = useWorkArea();
  const { bankDrawerOperations: operations, figures } = area;
  const { form, message } = area.bankDrawers.bankEdit;
  const profile = figures.scope.taxProfile;
  const data = area.document.data;
  const linked = linkedReceiptsOf(booking, data.receipts);
  const sale = saleOfBooking(booking.id, data.salesEntries);
  const saleLines = derivedSaleLines(sale);
  const ref = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const timer = window.setTimeout(() => ref.current?.scrollIntoView({ behavior: "smooth", block: "start" }), 50);
    return () => window.clearTimeout(timer);
  }, [booking.id]);
  const set = (key: keyof typeof form) => (text: string) => operations.updateBankEditForm({ [key]: text });
  return (
    <Drawer id="bankbuchung-bearbeiten" label="Bankbuchung bearbeiten" onClose={operations.closeBankEdit}>
      <div ref={ref} />
      <DrawerHead
        eyebrow="Kontoauszug"
        title="Bankbuchung bearbeiten"
        lines={["Korrigiere erkannte Buchungen und löse falsche Belegzuordnungen direkt hier."]}
        onClose={operations.closeBankEdit}
      />
      {linked.length > 0 && (
        <section className="bd-panel">
          <p className="wa-eyebrow">Belegzuordnung</p>
          <h3>Zugeordnete Belege</h3>
          <LinkedReceiptRows booking={booking} linked={linked} />
        </section>
      )}
      <section className="bd-panel">
        <p className="wa-eyebrow">Erkannte Werte</p>
        <h3>Buchungsdaten bearbeiten</h3>
        <div className="bd-grid2">
          <TextField label="Datum" type="date" value={form.date} onChange={set("date")} />
          <TextField label="Betrag" value={form.amount} onChange={set("amount")} />
        </div>
        <TextField label="Buchungstext" value={form.bookingText} onChange={set("bookingText")} />
        <TextField label="Zahlungspartner" value={form.partner} onChange={set("partner")} />
        <div className="bd-grid2">
          <TextField label="IBAN optional" value={form.iban} onChange={set("iban")} />
          <TextField label="Referenz optional" value={form.reference} onChange={set("reference")} />
        </div>
        {sale && (
          <>
            <VatRateButtons
              label="Umsatz-Steuersatz"
              value={form.incomeVatRate || String(profile.standardRate)}
              options={profile.salesVatRates}
              onChange={(rate) => operations.updateBankEditForm({ incomeVatRate: rate, incomeGross0: "", incomeGross7: "", incomeGross19: "" })}
            />
            {form.incomeVatRate === "mixed" && (
              <MixFields
                values={{ gross0: form.incomeGross0, gross7: form.incomeGross7, gross19: form.incomeGross19 }}
                onChange={(key, text) => operations.updateBankEditForm({ [key === "gross0" ? "incomeGross0" : key === "gross7" ? "incomeGross7" : "incomeGross19"]: text })}
              />
            )}
          </>
        )}
        <TextField label="Notiz optional" value={form.note} onChange={set("note")} />
        {sale && (
          <p className="wa-box">
            {saleLines.length > 1
              ? "Diese Eingangsbuchung ist mit einer gemischten Umsatzsteuer-Aufteilung verknüpft. Beim Speichern bleiben die 0-/7-/19-%-Zeilen erhalten."
              : "Diese Eingangsbuchung ist mit einem Umsatz verknüpft. Beim Speichern werden Datum, Betrag, Beschreibung und Umsatz-Steuersatz in der Umsatzliste aktualisiert."}
          </p>
        )}
      </section>
      {message && (
        <p className="bd-line bd-line-warn" role="alert">
          {message}
        </p>
      )}
      <div className="wa-actions">
        <button type="button" className="wa-button wa-button-dark" onClick={operations.saveBankEdit}>
          Änderungen speichern
        </button>
        <button type="button" className="wa-button wa-button-ghost" onClick={operations.closeBankEdit}>
          Abbrechen
        </button>
      </div>
    </Drawer>
  );
}

// ---------------------------------------------------------------------------------------------
// Receipt for an outgoing booking

function ReceiptAssignDrawer({ booking }: { booking: BankTransaction }) {
  const area = useWorkArea();
  const { bankDrawerOperations: operations, receiptOperations, figures, messages } = area;
  const { form, warnings, busy } = area.receiptWork.assign;
  const receipts = area.document.data.receipts;
  const message = messages.receiptForBooking;
  const numbers = receiptAssignFigures(form, booking, receipts, message, warnings);
  const linked = linkedReceiptsOf(booking, receipts);
  const profile = figures.scope.taxProfile;
  const amount = amountOf(booking.amount);
  const labels = receiptWarningLabels(warnings).slice(0, 4);
  const withFile = formHoldsFile(form);
  const set = (key: keyof typeof form) => (text: string) => operations.updateAssignForm({ [key]: text });
  return (
    <Drawer id="beleg-zu-abbuchung" label="Beleg zuordnen" onClose={operations.closeAssign}>
      <DrawerHead
        eyebrow="Beleg zuordnen"
        title={booking.bookingText}
        lines={[`${formatGermanDate(booking.date)} · ${amount < 0 ? "-" : ""}${formatMoney(Math.abs(amount))}`]}
        onClose={operations.closeAssign}
      />
      <section className="bd-panel">
        <h3>Beleg wählen</h3>
        <FileButton
          label={busy ? "Beleg wird gelesen..." : "+ Beleg"}
          disabled={busy}
          onFile={(file) => void receiptOperations.readReceiptForBooking(file, booking.id)}
        />
        {form.fileName && (
          <div className={numbers.needsManualReview ? "bd-file-box bd-problem" : "bd-file-box"}>
            <strong>{form.fileName}</strong>
            <span>{message}</span>
          </div>
        )}
        {linked.length > 0 && (
          <>
            <p className="wa-eyebrow">Bereits zugeordnet</p>
            <LinkedReceiptRows booking={booking} linked={linked} />
          </>
        )}
      </section>
      <section className="bd-panel">
        <h3>Manuell zuordnen</h3>
        <TextField label="Gesamtbetrag" value={form.gross} onChange={set("gross")} />
        <VatRateButtons
          label="Steuersatz"
          value={form.vatRate}
          options={profile.receiptVatRates}
          onChange={(rate) => operations.updateAssignForm({ vatRate: rate, gross0: "", gross7: "", gross19: "" })}
        />
        {form.vatRate === "mixed" && (
          <MixFields values={{ gross0: form.gross0, gross7: form.gross7, gross19: form.gross19 }} onChange={(key, text) => operations.updateAssignForm({ [key]: text })} />
        )}
        <TextField label="Notiz" value={form.note} onChange={set("note")} />
        <FileButton label="Nachweis anhängen ohne KI" onFile={(file) => void receiptOperations.attachProofFile(file)} />
        {form.fileName && <p className="bd-sub">{`Datei für Druckmappe: ${form.fileName}`}</p>}
        <dl className="bd-figures">
          <div>
            <dt>Netto: </dt>
            <dd>{formatMoney(numbers.net)}</dd>
          </div>
          <div>
            <dt>USt: </dt>
            <dd>{formatMoney(numbers.vat)}</dd>
          </div>
          <div className={numbers.rest > 1 ? "bd-bad" : ""}>
            <dt>Restbetrag: </dt>
            <dd>{formatMoney(numbers.rest)}</dd>
          </div>
        </dl>
        <button type="button" className="wa-button wa-button-dark" disabled={!numbers.ready} onClick={operations.saveAssign}>
          {withFile ? "Beleg zuordnen" : "Ohne Beleg buchen"}
        </button>
      </section>
      <section className="bd-panel bd-ignore">
        <h3>Abbuchung ignorieren</h3>
        <p className="bd-sub">
          Nutze das nur, wenn die Zahlung privat, doppelt oder nicht betriebsrelevant ist. Die Buchung wandert nach `Ignoriert`, verschwindet aus `Offen`
          und wird nicht in die Beleg-/Vorsteuerprüfung einbezogen.
        </p>
        <button type="button" className="wa-button wa-button-ghost" disabled={busy} onClick={operations.ignoreAssignBooking}>
          Abbuchung ignorieren
        </button>
      </section>
      {busy && (
        <div className="wa-box bd-busy" role="status">
          <strong>Beleganalyse läuft...</strong>
          <p>Die Datei wird gelesen, per OCR/KI analysiert und danach werden die Felder vorbereitet. Bitte diese Seite offen lassen.</p>
          <ol>
            <li>1. Datei empfangen</li>
            <li>2. Dokument wird gelesen</li>
            <li>3. Felder werden vorbereitet</li>
          </ol>
        </div>
      )}
      <p className="bd-line" role="status">
        {message}
      </p>
      {labels.length > 0 && <p className="bd-line bd-line-warn">{labels.join(" · ")}</p>}
      {numbers.overAllocated && (
        <p className="bd-line bd-line-warn">
          {`Diese Abbuchung hat bereits Belege in Höhe von ${formatMoney(numbers.linkedTotal)}. Mit diesem neuen Beleg wäre die Bankbuchung überdeckt. Bitte vorhandenen Beleg unter \`Belege\` bearbeiten oder dort die Datei/Zuordnung lösen.`}
        </p>
      )}
      {!numbers.overAllocated && numbers.bookingDifference > 1 && (
        <p className="bd-line">
          Die Sammelzahlung ist nach diesem Beleg noch nicht vollständig ausgeglichen. Der Beleg kann trotzdem gespeichert werden; die Bankbuchung bleibt offen,
          bis die Belegsumme passt oder bewusst abgeschlossen wird.
        </p>
      )}
    </Drawer>
  );
}

// ---------------------------------------------------------------------------------------------
// Incoming payment

function hasMixedRates(invoice: Invoice): boolean {
  return new Set((invoice.items ?? []).map((item) => item.vatRate)).size > 1;
}

function IncomingPaymentDrawer({ booking }: { booking: BankTransaction }) {
  const area = useWorkArea();
  const { bankDrawerOperations: operations, figures, invoicing, messages } = area;
  const { search, form, busy } = area.bankDrawers.incoming;
  const profile = figures.scope.taxProfile;
  const amount = amountOf(booking.amount);
  const message = messages.invoiceLink;
  const candidates = invoiceCandidates<Invoice>(booking, invoicing.invoices, invoicing.customers, search).slice(0, 12);
  const customers = new Map(invoicing.customers.map((customer: Customer) => [customer.id, customer]));
  const mix = mixFigures(form, amount);
  const highlighted = busy || message.includes("Differenz") || message.includes("nicht");
  return (
    <Drawer id="rechnung-zu-eingang" label="Zahlungseingang buchen" onClose={operations.closeIncomingDrawer}>
      <DrawerHead
        eyebrow="Zahlungseingang buchen"
        title={booking.bookingText}
        lines={[`${formatGermanDate(booking.date)} · +${formatMoney(amount)}`]}
        onClose={operations.closeIncomingDrawer}
      />
      <p className={highlighted ? "bd-line bd-line-warn" : "bd-line"} role="status">
        {busy && <span className="bk-spinner" aria-hidden="true" />}
        {message}
      </p>
      <section className="bd-panel">
        <h3>Geschriebene Rechnung</h3>
        <input
          className="bd-search"
          type="search"
          placeholder="Rechnungsnummer, Kunde, Betrag..."
          aria-label="Rechnung suchen"
          value={search}
          onChange={(event) => operations.setIncomingSearch(event.target.value)}
        />
        {candidates.length === 0 && <p className="bd-sub">{`Keine Rechnung in ${figures.scope.activePeriod?.label ?? ""} gefunden.`}</p>}
        <div className="bd-candidates">
          {candidates.map((candidate, index) => {
            const { invoice } = candidate;
            const gross = invoiceTotals(invoice.items ?? []).gross;
            const company = customers.get(invoice.customerId)?.companyName?.trim();
            return (
              <button key={invoice.id} type="button" className="bd-candidate" onClick={() => operations.assignInvoice(invoice.id)}>
                <span className="bd-candidate-main">
                  <span>
                    {index === 0 && !search.trim() && candidate.score >= 40 && <span className="bk-badge">Vorschlag</span>}
                    <strong>{invoice.invoiceNumber}</strong>
                    {hasMixedRates(invoice) && <span className="bk-badge">gemischte USt</span>}
                  </span>
                  <span className="bd-sub">{`${company || "Kunde offen"} · ${formatGermanDate(invoice.invoiceDate)} · ${invoice.status}`}</span>
                  {candidate.reasons.length > 0 && <span className="bd-sub">{candidate.reasons.join(" · ")}</span>}
                  {candidate.searchScore !== undefined && (
                    <span className="bd-sub">{`Suche ${candidate.searchScore} %${candidate.matchedText ? ` · ${candidate.matchedText}` : ""}`}</span>
                  )}
                </span>
                <span className="bd-candidate-side">
                  <strong>{formatMoney(gross)}</strong>
                  {candidate.amountDelta <= 1 ? <span className="bk-good">passt</span> : <span className="bk-bad">{`Diff. ${formatMoney(candidate.amountDelta)}`}</span>}
                  <span className="bd-sub">{`Treffer ${candidate.score} %`}</span>
                </span>
              </button>
            );
          })}
        </div>
      </section>
      <section className="bd-panel">
        <h3>Manuell oder externe Rechnung</h3>
        <button
          type="button"
          className="wa-button"
          disabled={busy}
          onClick={() => {
            operations.startInvoiceUpload();
            area.externalInvoiceInput.current?.click();
          }}
        >
          Rechnung hochladen
        </button>
        <div className="wa-box bd-manual">
          <strong>Ohne Rechnung manuell buchen</strong>
          <p className="bd-sub">Nutze das nur, wenn keine Rechnung zugeordnet werden soll. Der Bankeingang wird direkt als Umsatz gespeichert.</p>
          <p>{formatMoney(amount)}</p>
          <VatRateButtons
            label="Umsatz-Steuersatz"
            value={form.vatRate}
            options={profile.salesVatRates}
            onChange={(rate) => operations.updateIncomeSplit({ vatRate: rate, gross0: "", gross7: "", gross19: "" })}
          />
          {form.vatRate === "mixed" && (
            <>
              <MixFields values={form} onChange={(key, text) => operations.updateIncomeSplit({ [key]: text })} />
              <p className={mix.fits ? "bd-good" : "bd-bad"}>
                {`Mix-Summe ${formatMoney(mix.total)} · Bankeingang ${formatMoney(amount)}${mix.total > 0 ? ` · Differenz ${formatMoney(mix.difference)}` : ""}`}
              </p>
            </>
          )}
          <div className="wa-actions">
            <button type="button" className="wa-button wa-button-dark" onClick={operations.bookIncoming}>
              Zahlungseingang buchen
            </button>
            {booking.incomeDocumentSource && (
              <button
                type="button"
                className="wa-button wa-button-ghost"
                onClick={() => {
                  operations.unlinkIncome(booking.id);
                  operations.closeIncomingDrawer();
                }}
              >
                Zuordnung lösen
              </button>
            )}
          </div>
        </div>
      </section>
    </Drawer>
  );
}

// ---------------------------------------------------------------------------------------------

export function BankDrawers() {
  const area = useWorkArea();
  const data = area.document.data;
  const { bankEdit, incoming, previewReceiptId } = area.bankDrawers;
  const edited = bookingInActiveMonth(data, bankEdit.bookingId);
  const assigned = bookingInActiveMonth(data, area.receiptWork.assign.form.bankTransactionId);
  const paid = bookingInActiveMonth(data, incoming.bookingId);
  const previewed = previewReceiptId ? data.receipts.find((receipt) => receipt.id === previewReceiptId) : undefined;
  return (
    <>
      {edited && <BankEditDrawer key={edited.id} booking={edited} />}
      {assigned && amountOf(assigned.amount) < 0 && <ReceiptAssignDrawer booking={assigned} />}
      {paid && amountOf(paid.amount) > 0 && <IncomingPaymentDrawer booking={paid} />}
      {previewed && (
        <ReceiptPreviewDrawer
          receipt={previewed}
          file={previewed.attachmentId ? area.files.get(previewed.attachmentId) : undefined}
          onClose={area.bankDrawerOperations.closePreview}
          onEdit={editOnReceiptsPage}
        />
      )}
    </>
  );
}
