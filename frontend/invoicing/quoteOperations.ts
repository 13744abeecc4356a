// The operations of the quotes page: the quote editor, the preview, the PDF and the prepared
// e-mail, deleting, converting an accepted quote into a draft invoice, and the quote mail text.
// The page renders what the state holds and calls these; they guard, change the document and set
// the notice.

import type { Period } from "../data/types";
import { openMailDraft, saveBinaryDownload, safeDocumentFileName } from "../data/invoicingDownloads";
import { renderQuoteHtml } from "./documentHtml";
import { renderQuotePdf } from "./documentPdf";
import { loadMailTemplate, mailTemplateSavedNotice, saveMailTemplate } from "./editorRules";
import type { InvoicingChange } from "./invoicingPageStore";
import { convertQuoteToInvoice, deleteQuote, documentDateForPeriod, makeQuote, upsertCustomer, upsertQuote } from "./invoicingRules";
import { makeQuoteMail } from "./mailTexts";
import type { Customer, InvoicingData, Quote, SenderProfile } from "./types";
import type { DocumentPreview } from "./documentPreview";

const MAIL_DELAY_MS = 350;
const MAIL_NOT_OPENED = "E-Mail-Entwurf konnte nicht geöffnet werden.";

function quoteFileName(prefix: string, quote: Quote): string {
  return `${prefix}-${safeDocumentFileName(quote.quoteNumber || quote.id)}.pdf`;
}

/** The quote's PDF written under the file name; false when it could not be made or saved. */
async function writeQuotePdf(fileName: string, quote: Quote, customer: Customer | undefined, sender: SenderProfile): Promise<boolean> {
  let bytes: Uint8Array;
  try {
    bytes = await renderQuotePdf(quote, customer, sender);
  } catch (error) {
    console.error("Angebots-PDF konnte nicht erzeugt werden:", error);
    return false;
  }
  return saveBinaryDownload(fileName, bytes);
}

/** What the quotes page has open. */
export interface QuotesPageState {
  editor: { quote: Quote; mode: "new" | "edit" } | null;
  preview: DocumentPreview | null;
  deleting: Quote | null;
  templateOpen: boolean;
  template: string;
}

export function initialQuotesPage(template: string = loadMailTemplate("quote")): QuotesPageState {
  return { editor: null, preview: null, deleting: null, templateOpen: false, template };
}

export interface QuoteOperationsContext {
  /** The document as the page renders it now. */
  data: InvoicingData;
  setData: (change: InvoicingChange) => boolean;
  setNotice: (notice: string) => void;
  sender: SenderProfile;
  activePeriod: Period | null;
  /** The page state as rendered now, and its update. */
  page: QuotesPageState;
  setPage: (update: (page: QuotesPageState) => QuotesPageState) => void;
}

export type QuoteOperations = ReturnType<typeof createQuoteOperations>;

export function createQuoteOperations(context: QuoteOperationsContext) {
  const { data, setData, setNotice, sender, activePeriod, page, setPage } = context;
  const update = (changes: Partial<QuotesPageState>) => setPage((current) => ({ ...current, ...changes }));

  const openNew = () => update({ editor: { quote: makeQuote(data.customers[0], data.quotes, documentDateForPeriod(activePeriod)), mode: "new" } });

  const saveQuotePdf = async (quote: Quote, customer: Customer | undefined) => {
    const fileName = quoteFileName("angebot", quote);
    const saved = await writeQuotePdf(fileName, quote, customer, sender);
    setNotice(saved ? `PDF ${fileName} wurde gespeichert.` : "PDF konnte nicht gespeichert werden. Bitte erneut versuchen.");
  };

  const prepareQuoteMail = async (quote: Quote, customer: Customer | undefined) => {
    const mail = makeQuoteMail(quote, customer, sender, page.template);
    const fileName = quoteFileName("Angebot", quote);
    const saved = await writeQuotePdf(fileName, quote, customer, sender);
    const open = () =>
      void openMailDraft(mail.to, mail.subject, mail.body).then((opened) => {
        if (!opened) setNotice(saved ? `PDF ${fileName} wurde heruntergeladen. ${MAIL_NOT_OPENED} PDF bitte selbst per E-Mail senden.` : `PDF konnte nicht automatisch erzeugt werden. ${MAIL_NOT_OPENED}`);
      });
    if (saved) window.setTimeout(open, MAIL_DELAY_MS);
    else open();
    setNotice(
      saved
        ? `PDF ${fileName} wurde heruntergeladen. E-Mail wird geöffnet, bitte PDF anhängen.`
        : "PDF konnte nicht automatisch erzeugt werden. E-Mail wurde vorbereitet, Angebot bitte über PDF speichern.",
    );
  };

  const previewQuote = (quote: Quote, customer: Customer | undefined) =>
    update({
      preview: {
        title: `Angebot ${quote.quoteNumber}`,
        html: renderQuoteHtml(quote, customer, sender),
        onPrint: () => void saveQuotePdf(quote, customer),
        onMailDraft: () => void prepareQuoteMail(quote, customer),
      },
    });

  const saveEditor = (newCustomer?: Customer) => {
    const editor = page.editor;
    if (!editor) return;
    const quote = newCustomer ? { ...editor.quote, customerId: newCustomer.id } : editor.quote;
    const saved = setData((current) => upsertQuote(newCustomer ? upsertCustomer(current, newCustomer) : current, quote));
    if (!saved) return;
    setNotice(newCustomer ? "Kunde und Angebot wurden gespeichert." : "Angebot wurde gespeichert.");
    update({ editor: null });
  };

  // The conversion runs on the stored document as it is now: a quote deleted meanwhile (in another
  // window) gives the rule's own message and changes nothing.
  const convert = (quote: Quote) => {
    let invoiceNumber = "";
    let failure = "";
    const saved = setData((current) => {
      try {
        const result = convertQuoteToInvoice(current, quote.id, documentDateForPeriod(activePeriod));
        invoiceNumber = result.invoice.invoiceNumber;
        return result.data;
      } catch (error) {
        failure = error instanceof Error ? error.message : String(error);
        return current;
      }
    });
    if (failure) setNotice(failure);
    else if (saved) setNotice(`Angebot ${quote.quoteNumber} wurde als Rechnung ${invoiceNumber} angelegt.`);
  };

  const confirmDelete = () => {
    const quote = page.deleting;
    if (!quote) return;
    update({ deleting: null });
    if (!setData((current) => deleteQuote(current, quote.id))) return;
    setNotice(`Angebot ${quote.quoteNumber} wurde gelöscht.`);
  };

  const saveTemplate = (text: string) => {
    const result = saveMailTemplate("quote", text);
    update({ template: result.text, templateOpen: false });
    setNotice(mailTemplateSavedNotice("quote", result.saved));
  };

  return {
    update,
    openNew,
    edit: (quote: Quote) => update({ editor: { quote, mode: "edit" } }),
    changeEditorQuote: (quote: Quote) => setPage((current) => (current.editor ? { ...current, editor: { ...current.editor, quote } } : current)),
    saveQuotePdf: (quote: Quote, customer: Customer | undefined) => void saveQuotePdf(quote, customer),
    prepareQuoteMail: (quote: Quote, customer: Customer | undefined) => void prepareQuoteMail(quote, customer),
    previewQuote,
    saveEditor,
    convert,
    confirmDelete,
    saveTemplate,
  };
}
