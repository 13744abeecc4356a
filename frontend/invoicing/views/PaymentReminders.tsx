// The payment reminders below the payments view: pick an open invoice and a tone, read and edit the
// reminder, open it as a mail draft or copy it, and keep an edited text as its tone's template.
// Preparing a reminder records nothing; the invoice and its history stay as they are.

import { useMemo, useState, type KeyboardEvent } from "react";
import { formatEuro } from "../../data/money";
import { formatGermanDate } from "../../data/calendarDate";
import { invoiceDueDate, invoiceGross } from "../paymentMatching";
import { copyReminder, mailReminder, saveReminderTemplate } from "../paymentOperations";
import {
  fillReminderTemplate,
  loadReminderTemplates,
  REMINDER_TONES,
  reminderToneLabels,
  type ReminderTemplates,
  type ReminderTone,
} from "../paymentReminders";
import type { Customer, Invoice } from "../types";

export interface PaymentRemindersProps {
  openInvoices: readonly Invoice[];
  customers: readonly Customer[];
  setNotice: (notice: string) => void;
}

const NO_OPEN_INVOICE = "Keine offenen oder überfälligen Rechnungen vorhanden.";

/** An edit belongs to the invoice it was typed for; it is not carried over to another one. */
interface EditedText {
  invoiceId: string;
  text: string;
}

const NO_EDIT: EditedText = { invoiceId: "", text: "" };

export function PaymentReminders({ openInvoices, customers, setNotice }: PaymentRemindersProps) {
  const [templates, setTemplates] = useState<ReminderTemplates>(() => loadReminderTemplates());
  const [tone, setTone] = useState<ReminderTone>("friendly");
  const [selectedId, setSelectedId] = useState("");
  const [edited, setEdited] = useState<EditedText>(NO_EDIT);

  const customersById = useMemo(() => {
    const index = new Map<string, Customer>();
    for (const customer of customers) if (!index.has(customer.id)) index.set(customer.id, customer);
    return index;
  }, [customers]);
  const customerOf = (invoice: Invoice) => customersById.get(invoice.customerId);

  const selected = openInvoices.find((invoice) => invoice.id === selectedId) ?? openInvoices[0] ?? null;
  const generated = selected ? fillReminderTemplate(templates[tone], selected, customerOf(selected)) : NO_OPEN_INVOICE;
  const currentText = selected && edited.text !== "" && edited.invoiceId === selected.id ? edited.text : generated;

  const choose = (invoice: Invoice) => {
    setSelectedId(invoice.id);
    setEdited(NO_EDIT);
  };

  const chooseByKey = (event: KeyboardEvent<HTMLTableRowElement>, invoice: Invoice) => {
    // Keys on the row's own button belong to the button.
    if (event.target !== event.currentTarget) return;
    if (event.key !== "Enter" && event.key !== " ") return;
    event.preventDefault();
    choose(invoice);
  };

  const chooseTone = (next: ReminderTone) => {
    setTone(next);
    setEdited(NO_EDIT);
  };

  const saveTemplate = () => {
    if (!selected) return;
    const next = saveReminderTemplate(templates, tone, currentText, selected, customerOf(selected), setNotice);
    if (!next) return;
    setTemplates(next);
    setEdited(NO_EDIT);
  };

  const mail = (invoice: Invoice) => {
    const body = selected && invoice.id === selected.id ? currentText : fillReminderTemplate(templates[tone], invoice, customerOf(invoice));
    return mailReminder(invoice, customerOf(invoice), body, setNotice);
  };

  const copy = () => copyReminder(currentText, setNotice);

  return (
    <section className="rv-panel pv-panel" aria-label="Rechnungen verwalten">
      <div>
        <p className="rv-eyebrow">Zahlungserinnerung</p>
        <h2 className="rv-panel-title">Rechnungen verwalten</h2>
        <p className="rv-muted">Offene Rechnungen auswählen, Erinnerungstext prüfen und direkt als E-Mail-Entwurf öffnen.</p>
      </div>
      <div className="pv-reminders">
        <div className="rv-table-scroll">
          <table className="rv-table pv-table">
            <thead>
              <tr>
                <th>Rechnung</th>
                <th>Kunde</th>
                <th>Fällig</th>
                <th>Betrag</th>
                <th>Ton</th>
                <th>Aktion</th>
              </tr>
            </thead>
            <tbody>
              {openInvoices.length === 0 ? (
                <tr>
                  <td colSpan={6} className="rv-empty-cell">
                    Keine offenen oder überfälligen Rechnungen.
                  </td>
                </tr>
              ) : (
                openInvoices.map((invoice) => {
                  const isSelected = invoice.id === selected?.id;
                  const customer = customerOf(invoice);
                  return (
                    <tr
                      key={invoice.id}
                      tabIndex={0}
                      aria-selected={isSelected}
                      className={`pv-choosable${isSelected ? " pv-row-selected" : ""}`}
                      onClick={() => choose(invoice)}
                      onKeyDown={(event) => chooseByKey(event, invoice)}
                    >
                      <td>
                        <strong>{invoice.invoiceNumber}</strong>
                        {isSelected && <span className="pv-active">Textvorschau aktiv</span>}
                      </td>
                      <td>
                        <span>{customer?.companyName || "Kunde unbekannt"}</span>
                        <span className="pv-sub">{customer?.email || "keine E-Mail hinterlegt"}</span>
                      </td>
                      <td>{formatGermanDate(invoiceDueDate(invoice))}</td>
                      <td className="pv-amount">{formatEuro(invoiceGross(invoice))}</td>
                      <td>{reminderToneLabels[tone]}</td>
                      <td>
                        <button
                          type="button"
                          className="rv-button rv-button-ghost rv-small"
                          onClick={(event) => {
                            event.stopPropagation();
                            void mail(invoice);
                          }}
                        >
                          E-Mail
                        </button>
                      </td>
                    </tr>
                  );
                })
              )}
            </tbody>
          </table>
        </div>
        <div className="pv-reminder-side">
          <div className="pv-tone-box">
            <h3>Ton bestimmen</h3>
            <div className="pv-tones" role="group" aria-label="Ton bestimmen">
              {REMINDER_TONES.map((entry) => (
                <button
                  key={entry}
                  type="button"
                  aria-pressed={tone === entry}
                  className={`pv-tone${tone === entry ? " pv-tone-active" : ""}`}
                  onClick={() => chooseTone(entry)}
                >
                  {reminderToneLabels[entry]}
                </button>
              ))}
            </div>
            <button type="button" className="rv-button rv-button-ghost rv-small" disabled={!selected} onClick={saveTemplate}>
              geänderten Text speichern
            </button>
          </div>
          <div className="pv-preview">
            <h3>
              Textvorschau{selected && <span className="pv-preview-number">{selected.invoiceNumber}</span>}
            </h3>
            <textarea
              aria-label="Erinnerungstext"
              value={currentText}
              rows={12}
              readOnly={!selected}
              onChange={(event) => selected && setEdited({ invoiceId: selected.id, text: event.target.value })}
            />
            <button type="button" className="rv-button rv-small" disabled={!selected} onClick={() => void copy()}>
              Text kopieren
            </button>
          </div>
        </div>
      </div>
    </section>
  );
}
