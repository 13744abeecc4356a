// What may stand as a receipt's supplier: the clean-up of a proposed name, the test that tells a
// form code, page label, table header or label word from a firm's name, and the fixed corrections
// of two suppliers whose printed or recognised names vary from receipt to receipt.

/** Words that label fields of a receipt; a line holding one is no supplier name. */
export const LABEL_WORDS: readonly string[] = [
  "rechnung",
  "beleg",
  "invoice",
  "datum",
  "betrag",
  "summe",
  "gesamt",
  "brutto",
  "netto",
  "ust",
  "mwst",
  "mehrwertsteuer",
  "steuersatz",
  "iban",
  "bic",
  "steuernummer",
  "kunden",
];

/** Lower case, each letter decomposed and its diacritic marks dropped ("Ü" becomes "u"). */
export function baseLetters(text: string): string {
  return text.toLowerCase().normalize("NFD").replace(/\p{M}/gu, "");
}

/**
 * Lower case without diacritics, "ß" as "ss", every run of other characters than a–z and 0–9 one
 * blank: the form in which recognised names are compared.
 */
export function foldText(text: string): string {
  return baseLetters(text)
    .replace(/ß/g, "ss")
    .replace(/[^a-z0-9]+/g, " ")
    .trim();
}

interface SupplierCorrection {
  /** The legal name written in place of whatever the receipt shows. */
  legalName: string;
  recognizes(text: string): boolean;
}

/** Surname spellings that recognition produces for the butcher's second owner ("Lüdersen"). */
const SECOND_SURNAME = /\b(?:l(?:ue|u|ii|i)dersen|l (?:ue|u|ii|i)dersen|l(?:ue|u|ii|i) dersen)\b/;

const SUPPLIER_CORRECTIONS: readonly SupplierCorrection[] = [
  {
    // A food-service wholesaler, recognised by its two-word trade name.
    legalName: "Morvaning Frischkontor Gastronomiebedarf GmbH & Co. KG",
    recognizes: (text) => /morvaning\s+frischkontor/i.test(text),
  },
  {
    // A butcher's shop of two owners; recognition often loses the first surname's first letter
    // and misreads the umlaut of the second.
    legalName: "Metzgerei Tessmar & Lüdersen OHG",
    recognizes: (text) => {
      const folded = foldText(text);
      return /\bmetzgerei\b/.test(folded) && /\b(?:tessmar|essmar)\b/.test(folded) && SECOND_SURNAME.test(folded);
    },
  },
];

/** The legal name of the supplier correction that recognises the text, if any. */
export function correctedSupplier(text: string): string | undefined {
  return SUPPLIER_CORRECTIONS.find((correction) => correction.recognizes(text))?.legalName;
}

/** The supplier name to store: corrected, trimmed, or absent when it is empty or a placeholder. */
export function cleanSupplier(name: string | null | undefined, context = ""): string | undefined {
  const fromContext = context ? correctedSupplier(context) : undefined;
  if (fromContext) return fromContext;
  const cleaned = (name ?? "").trim().replace(/\s+/g, " ");
  if (!cleaned) return undefined;
  const corrected = correctedSupplier(cleaned);
  if (corrected) return corrected;
  if (isPlaceholderSupplier(cleaned)) return undefined;
  return cleaned;
}

const CJK = /[\u3400-\u9FFF\uF900-\uFAFF\u3040-\u30FF\uAC00-\uD7AF]/;
const FORM_CODE = /^[A-Z0-9][A-Z0-9_-]{2,14}$/;
// Also the renderer's page marker "--- Seite 2 ---", which heads every page of a PDF's text.
const PAGE_LABEL = /^(?:-{3} ?)?(?:(?:beleg|lieferant) ?)?seite\s*\d+(?:\s*von\s*\d+)?(?: ?-{3})?$/i;
const TABLE_HEADER = /(?<![\p{L}\d])(?:art\.? ?nr|bezeichnung|menge|einzelpreis|gesamt)(?![\p{L}\d])/iu;
const LEGAL_FORM = /(?<![\p{L}\d])(?:gmbh|kg|ag|ug|ohg|gbr|e\.?k\.?)(?![\p{L}\d])/iu;

/** True when the text is a form code, a page label, a table header or a label word, not a supplier's name. */
export function isPlaceholderSupplier(value: string | null | undefined): boolean {
  const text = (value ?? "").trim();
  if (!text) return false;
  if (CJK.test(text)) return true;
  if (FORM_CODE.test(text) && /\d/.test(text)) return true;
  if (PAGE_LABEL.test(text)) return true;
  if (TABLE_HEADER.test(text) && !LEGAL_FORM.test(text)) return true;
  const lower = text.toLowerCase();
  return LABEL_WORDS.some((word) => lower === word || lower.startsWith(`${word} `));
}
