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

/** Three or more capitals, each standing alone, one blank apart: a word set in spaced letters. */
const SPACED_CAPITALS = /(?<![\p{L}\d])\p{Lu}(?: \p{Lu}){2,}(?![\p{L}\d])/gu;

/**
 * The supplier name to store: corrected, trimmed, a word set in spaced capitals ("R E W E") joined
 * as the firm's bookings spell it, or absent when it is empty or a placeholder.
 */
export function cleanSupplier(name: string | null | undefined, context = ""): string | undefined {
  const fromContext = context ? correctedSupplier(context) : undefined;
  if (fromContext) return fromContext;
  const cleaned = (name ?? "")
    .trim()
    .replace(/\s+/g, " ")
    .replace(SPACED_CAPITALS, (letters) => letters.replace(/ /g, ""));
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

// ---------------------------------------------------------------------------------------------
// The seller of a received document

const SUPPLIER_LETTER = /[A-Za-zÄÖÜäöüß]/g;
const UNUSUAL_CHARACTER = /[^\p{L}\d .,&+/()_-]/gu;
const SHORT_DATE = /\d{2}([./-])\d{2}\1\d{2,4}/;
const ANY_DATE = /(?<!\d)\d{1,2}[./-]\d{1,2}[./-]\d{2,4}(?!\d)|(?<!\d)20\d{2}-\d{1,2}-\d{1,2}(?!\d)/;
// A salutation opens the recipient's address block ("Herrn", "Frau", "Firma"), as do the headings
// of the buyer's fields of an e-invoice's visualisation.
const SALUTATION = /^(?:herrn?|frau|firma|an)(?![\p{L}])/iu;
const RECIPIENT_HEADING =
  /^(?:(?:informationen|angaben)\s+zum\s+)?(?:k(?:ä|ae)ufer|rechnungsempf(?:ä|ae)nger|empf(?:ä|ae)nger|leistungsempf(?:ä|ae)nger|kunde|lieferanschrift|rechnungsanschrift|buyer|bill(?:ed)? to|ship to)(?![\p{L}])/iu;
// The heading stands alone or ends in a colon: "Lieferant GmbH" is a name, "Lieferant:" a heading.
// An invoice viewer heads the seller's fields "Informationen zum Verkäufer".
const SELLER_HEADING = /^(?:(?:informationen|angaben)\s+zum\s+)?(?:verk(?:ä|ae)ufer|lieferant|rechnungssteller|leistungserbringer|seller|name)\s*(?::\s*(.*)|$)/iu;
/** Words of a field label or a form's furniture: such a line is no firm's name. */
const FIELD_WORDS =
  /gesch(?:ä|ae)ftsprozess|kennzeichen|referenz|k(?:ä|ae)ufer|verk(?:ä|ae)ufer|empf(?:ä|ae)nger|bestell|auftrag|lieferschein|zahlungs|bankverbindung|telefon|fax|e-?mail|(?<![\p{L}])www(?![\p{L}])|https?:|(?:ö|oe)ffnungszeit|ust-?id|steuer-?nr|kasse|filiale|bon\b|uhrzeit|artikel|anzahl|preis|vielen dank|willkommen|sehr geehrte|tel\.|leistungszeitraum|zeitraum|(?<!\p{L})nummer(?!\p{L})|seite|quittung|kassenbon|kassenbeleg|kundenbeleg|bonkopie|duplikat|(?:ü|ue)bersicht|(?<![\p{L}])(?:amount|product|description|quantity|subtotal|total|date (?:of|due|issued)|due date|payment (?:date|method|currency))(?![\p{L}])/iu;
/** A country on a line of its own ends an address; it names nobody. */
const COUNTRY =
  /^(?:deutschland|germany|(?:ö|oe)sterreich|austria|schweiz|switzerland|suisse|irland|ireland|niederlande|(?:the )?netherlands|belgien|belgium|luxemburg|luxembourg|frankreich|france|italien|italy|spanien|spain|portugal|polen|poland|tschechien|czech republic|(?:d(?:ä|ae)nemark|denmark)|schweden|sweden|norwegen|norway|finnland|finland|ungarn|hungary|kroatien|croatia|slowenien|slovenia|slowakei|slovakia|griechenland|greece|vereinigtes k(?:ö|oe)nigreich|united kingdom|gro(?:ß|ss)britannien|england|usa|united states(?: of america)?|kanada|canada|israel|australien|australia)$/iu;
/** Currencies and units: a line of nothing else ("EUR", "kg EURO/kg EURO") names nobody. */
const UNIT_WORDS = new Set(["eur", "euro", "chf", "usd", "gbp", "kg", "g", "l", "ml", "stk", "st", "x", "m", "cm", "liter", "stück"]);
// A street and number, a place, a register entry: parts of an address or an imprint, not a name.
// A postcode may follow a country code ("D-40219") or a speck that recognition read as a figure
// ("2 40219 Düsseldorf").
const ADDRESS_LINE =
  /(?:stra(?:ss|ß)e|str\.|weg|allee|platz|gasse|ring|damm|ufer|chaussee)\s*\d|^(?:[A-Z\d]{1,2}[- ])?\d{4,5}\s+\p{L}|(?<![\p{L}])(?:hrb|hra|amtsgericht|registergericht|copyright)(?![\p{L}])|©/iu;
/** A street with its number, or a postcode and place: the line below an issuer's name. */
const STREET_OR_PLACE = /(?:stra(?:ss|ß)e|str\.|weg|allee|platz|gasse|ring|damm|ufer|chaussee)\s*\d|^(?:[A-Z\d]{1,2}[- ])?\d{4,5}\s+\p{L}/iu;
/** The legal form of a firm as a word of its own. */
export const LEGAL_FORM_WORD =
  /(?<![\p{L}])(?:gmbh|mbh|ag|ohg|kg|ug|gbr|kgaa|e\.\s?k\.?|e\.\s?kfm\.?|e\.\s?v\.?|inh\.|inhaber(?:in)?)(?![\p{L}])/iu;
/** The legal forms of firms abroad, written as the firms write them (an English "limited" in a sentence is none). */
const FOREIGN_FORM = /(?<![\p{L}])(?:(?:Ltd|LTD|Inc|INC)\.?|Limited|LIMITED|LLC|PLC|plc|B\.\s?V\.?|N\.\s?V\.?|S\.A\.R\.L\.?|SARL|S\.à\s?r\.l\.?|S\.r\.l\.?|S\.p\.A\.?)(?![\p{L}])/gu;
const FOREIGN_FORM_WORD = new RegExp(FOREIGN_FORM.source, "u");
const OWNER = /^(?:inh\.|inhaber(?:in)?)(?![\p{L}])/iu;
// The parts of a sender line above the address window, "Firma · Straße · PLZ Ort".
// A comma before a legal form is part of the name: "Userpilot, Inc.".
const SENDER_SEPARATOR = /\s+[·•|–-]\s+|\s*[·•|]\s*|,\s+(?!(?:Ltd|LTD|Inc|INC|Limited|LLC|PLC)(?![\p{L}]))/u;
const POSTCODE_PLACE = /(?<!\d)(?:[A-Z]-)?\d{4,5}\s+\p{Lu}\p{Ll}/u;

function digitCount(text: string): number {
  return (text.match(/\d/g) ?? []).length;
}

/** True when a line could be a firm's name: letters, not too long, no date, no label. */
export function qualifiesAsSupplier(line: string): boolean {
  if (!/\p{L}/u.test(line)) return false;
  if (line.length < 3 || line.length > 80) return false;
  if ((line.match(SUPPLIER_LETTER) ?? []).length < 3) return false;
  if (digitCount(line) > 6) return false;
  if ((line.match(UNUSUAL_CHARACTER) ?? []).length > Math.max(2, 0.15 * line.length)) return false;
  if (isPlaceholderSupplier(line)) return false;
  if (SHORT_DATE.test(line)) return false;
  const lower = line.toLowerCase();
  return !LABEL_WORDS.some((word) => lower.includes(word));
}

const PRICE = /(?<![\d.,])\d+[.,]\d{2}(?![\d.,])/;
// An item line's quantity or price: a decimal figure ("Bananen 0,194", "Kaffee 2.5") or a count
// with its unit ("Eier 10 Stk", "Brötchen 4 x").
const QUANTITY = /(?<![\d.,])\d+[.,]\d+(?![\d.,])|(?<![\p{L}\d])\d+\s?(?:kg|g|l|ml|stk|stück|x|×)(?![\p{L}])/iu;

/**
 * A line that may be a seller's name: a name, and neither a label, a salutation, an address, a
 * price line nor a currency. Where the document's layout vouches for the place (under a seller
 * heading, with a legal form), a label word counts only as a word of its own: "Musterlieferant"
 * and "Industrieservice" hold the letters of "ust" and are names all the same.
 */
function nameLike(line: string, trusted: boolean): boolean {
  const text = line.trim();
  if (SALUTATION.test(text) || FIELD_WORDS.test(text) || ADDRESS_LINE.test(text) || QUANTITY.test(text) || COUNTRY.test(text) || namesTwoFirms(text)) return false;
  const words = text.toLowerCase().match(/\p{L}+/gu) ?? [];
  if (words.every((word) => UNIT_WORDS.has(word))) return false;
  // A name has a word of at least three letters beginning with a capital or written in capitals.
  if (!/(?<![\p{L}])\p{Lu}[\p{L}&-]{2,}/u.test(text)) return false;
  if (!trusted) return qualifiesAsSupplier(text);
  const lower = text.toLowerCase();
  const labelWord = LABEL_WORDS.some((word) => new RegExp(`(?<![\\p{L}])${word}(?![\\p{L}])`, "u").test(lower));
  return !labelWord && qualifiesAsSupplier(text.replace(/\p{L}+/gu, (word) => (LABEL_WORDS.some((label) => word.toLowerCase().includes(label)) ? "Name" : word)));
}

// The last line of an address: postcode and place, a country's letter before them at most.
const POSTCODE_LINE = /^(?:[A-Z]{1,2}-)?\d{4,5}\s+\p{L}/u;

/**
 * The indexes of the lines of the recipient's address block: from its opening up to the first date,
 * or up to its postcode and place (with the one word of a country below them): the issuer's name
 * may follow the address window before any date.
 */
function recipientLines(lines: readonly string[]): Set<number> {
  const block = new Set<number>();
  lines.forEach((line, index) => {
    // A heading over the buyer's and the seller's columns ("Kunde Lieferant") opens no recipient block.
    if (!SALUTATION.test(line) && !(RECIPIENT_HEADING.test(line) && !SELLER_WORD.test(line))) return;
    for (let next = index; next < Math.min(lines.length, index + 6); next += 1) {
      if (next > index && (ANY_DATE.test(lines[next]) || SELLER_HEADING.test(lines[next]))) break;
      block.add(next);
      if (next > index && POSTCODE_LINE.test(lines[next])) {
        if (/^\p{L}+$/u.test(lines[next + 1] ?? "")) block.add(next + 1);
        break;
      }
    }
  });
  return block;
}

// The legal forms of a firm (not the owner's "Inh."): the last one closes the firm's name.
const GERMAN_FORM = /(?<![\p{L}])(?:gmbh|mbh|ag|ohg|kg|ug|gbr|kgaa|e\.\s?k\.?|e\.\s?kfm\.?|e\.\s?v\.?)(?![\p{L}])/giu;

/** The legal forms in a text, German and foreign, in their order. */
function companyForms(text: string): RegExpMatchArray[] {
  return [...text.matchAll(GERMAN_FORM), ...text.matchAll(FOREIGN_FORM)].sort((a, b) => (a.index ?? 0) - (b.index ?? 0));
}
// Recognition turns a till receipt's decoration ("*** PENNY-MARKT GmbH ***") into figures and
// letters around the name ("4% PENNY -MARKT GmbH wk"): no firm's name opens with a percentage.
const LEADING_PERCENTAGE = /^\S*%\S*\s+/u;

const formEnd = (form: RegExpMatchArray) => (form.index ?? 0) + form[0].length;
// A line of nothing but legal forms ("GmbH & Co. KG"): the firm's name stands on the line above.
const FORMS_ONLY = /^(?:\s*(?:gmbh|mbh|ag|ohg|kg|ug|gbr|kgaa|e\.\s?k\.?|e\.\s?kfm\.?|e\.\s?v\.?|ltd\.?|limited|inc\.?|llc|plc|b\.\s?v\.?|n\.\s?v\.?|&|\+|und|co\.?)(?![\p{L}]))+\s*$/iu;
// The word that a sentence leading up to a firm's name ends in: "… through Nordlicht Media Limited".
const LEADING_PREPOSITION = /^(?:through|by|from|via|durch|über|bei)$/iu;

/**
 * A firm's name that a sentence leads up to ("Purchased on nordlicht.example through Nordlicht Media Limited") is
 * the words after the sentence's last preposition.
 */
function withoutLeadingSentence(name: string): string {
  const words = name.split(" ");
  let first = 0;
  for (let index = 0; index < words.length - 1; index += 1) {
    if (LEADING_PREPOSITION.test(words[index])) first = index + 1;
  }
  return words.slice(first).join(" ");
}
// What joins the legal forms of one firm: "GmbH & Co. KG".
const FORM_JOIN = /^\s*(?:&|\+|und)\s*(?:co\.?)?\s*$|^\s*&?\s*co\.?\s*$/iu;

/**
 * How many of a text's legal forms close the first firm: legal forms joined by "& Co." belong to
 * one firm ("Aldi GmbH & Co. KG"); a name with a legal form of its own after another firm's is a
 * second firm beside it (two address columns on one line).
 */
function formsOfFirstFirm(text: string, forms: readonly RegExpMatchArray[]): number {
  for (let index = 1; index < forms.length; index += 1) {
    if (!FORM_JOIN.test(text.slice(formEnd(forms[index - 1]), forms[index].index))) return index;
  }
  return forms.length;
}

/** True when a line names two firms side by side, each with its legal form. */
function namesTwoFirms(line: string): boolean {
  const forms = companyForms(line);
  return formsOfFirstFirm(line, forms) < forms.length;
}

/**
 * The part of a line that names the firm with its legal form, "Aldi GmbH & Co. KG" of "Aldi GmbH &
 * Co. KG, Schloß Holte": up to its last legal form, since what follows it on the same line is a
 * branch, a place or recognition noise. Of two firms side by side, the one in the seller's column.
 */
function nameWithLegalForm(line: string, column?: "first" | "second"): string | undefined {
  for (const part of line.split(SENDER_SEPARATOR)) {
    if (!LEGAL_FORM_WORD.test(part) && !FOREIGN_FORM_WORD.test(part)) continue;
    const words = part.trim().split(/\s+/);
    // An item line ("Bananen 1,2 kg 2,38 B") carries a unit, not a legal form.
    if (words.length > 8 || PRICE.test(part)) return undefined;
    const forms = companyForms(part);
    const firstEnds = formsOfFirstFirm(part, forms);
    if (firstEnds < forms.length) {
      // Which of the two firms issued the document only the heading above their columns tells.
      if (!column) return undefined;
      const first = part.slice(0, formEnd(forms[firstEnds - 1]));
      const second = part.slice(formEnd(forms[firstEnds - 1]), formEnd(forms[forms.length - 1]));
      return (column === "first" ? first : second).trim().replace(LEADING_PERCENTAGE, "");
    }
    const last = forms[forms.length - 1];
    const name = last ? part.slice(0, formEnd(last)) : part;
    return withoutLeadingSentence(name.trim().replace(LEADING_PERCENTAGE, ""));
  }
  return undefined;
}

// A firm's VAT id or tax number, by its label.
const TAX_ID = /(?<![\p{L}])(?:ust\.?[- ]?id(?:\.?[- ]?nr)?|umsatzsteuer-?id|uid(?:-?nr)?|steuer-?nr|st\.?-?nr|steuernummer)(?![\p{L}])/iu;
// A bank's name in the foot's account details is no issuer.
const BANK = /bank|sparkasse/iu;
// The contact lines of an address block: telephone, fax, mail and web.
const CONTACT = /(?<![\p{L}])(?:tel|telefon|fax|e-?mail|www)(?![\p{L}])|@/iu;

// A heading over two address columns, the seller's and the buyer's, in either order.
const SELLER_WORD = /(?<![\p{L}])(?:verk(?:ä|ae)ufer|lieferant|rechnungssteller|absender)(?![\p{L}])/iu;
const BUYER_WORD = /(?<![\p{L}])(?:k(?:ä|ae)ufer|kunde|rechnungsempf(?:ä|ae)nger|empf(?:ä|ae)nger)(?![\p{L}])/iu;

/** The column of the seller under a two-column heading within the lines above, if one tells. */
function sellerColumn(lines: readonly string[], index: number): "first" | "second" | undefined {
  for (let above = index - 1; above >= Math.max(0, index - 4); above -= 1) {
    const seller = SELLER_WORD.exec(lines[above]);
    const buyer = BUYER_WORD.exec(lines[above]);
    if (seller && buyer) return seller.index < buyer.index ? "first" : "second";
  }
  return undefined;
}

// A heading over the head's two columns, the recipient's and the issuer's, in either order:
// "BILLED TO: PRODUCT(S) PROVIDED BY:", "Rechnungsempfänger Rechnungssteller".
const RECIPIENT_LABEL =
  /(?<![\p{L}])(?:k(?:ä|ae)ufer|kunde|rechnungsempf(?:ä|ae)nger|empf(?:ä|ae)nger|leistungsempf(?:ä|ae)nger|rechnungsanschrift|buyer|customer|bill(?:ed)? to|sold to)(?![\p{L}])/iu;
const ISSUER_LABEL =
  /(?<![\p{L}])(?:verk(?:ä|ae)ufer|lieferant|rechnungssteller|leistungserbringer|absender|seller|supplier|vendor|(?:provided|sold|issued) by)(?![\p{L}])/iu;
// The recipient's street and number, or postcode and place, at the start or the end of a line of
// the head: "Pfälzer Ufer 4 Nordwerk Inc.", "Holzbau Meier GmbH 06108 Halle".
const RECIPIENT_ADDRESS = String.raw`(?:\S[^\n]*?(?:stra(?:ss|ß)e|str\.|weg|allee|platz|gasse|ring|damm|ufer|chaussee|street|road|avenue)\s?\d+(?:[a-z](?![\p{L}]))?|(?:[A-Z]{1,2}-)?\d{4,5}\s\p{L}+|\p{L}+\s\d{4,5})`;
const OPENS_WITH_ADDRESS = new RegExp(`^${RECIPIENT_ADDRESS}\\s+(?=\\S)`, "iu");
const CLOSES_WITH_ADDRESS = new RegExp(`^\\s+${RECIPIENT_ADDRESS}$`, "iu");

/** Which column of the head is the issuer's by the heading line over both, if the line is one. */
function issuerColumn(line: string): "first" | "second" | undefined {
  const recipient = RECIPIENT_LABEL.exec(line);
  const issuer = ISSUER_LABEL.exec(line);
  if (!recipient || !issuer) return undefined;
  return issuer.index < recipient.index ? "first" : "second";
}

/**
 * The name with its legal form that stands in the issuer's column beside the recipient's street or
 * postcode and place: only where the recipient's part can be told by its form is the line split.
 */
function besideRecipientAddress(line: string, column: "first" | "second"): string | undefined {
  if (column === "second") {
    const address = OPENS_WITH_ADDRESS.exec(line);
    return address ? nameWithLegalForm(line.slice(address[0].length)) : undefined;
  }
  const name = nameWithLegalForm(line);
  if (name === undefined || !line.startsWith(name)) return undefined;
  return CLOSES_WITH_ADDRESS.test(line.slice(name.length)) ? name : undefined;
}

// A field of a form laid out in two columns: "Firmenname: Muster GmbH Ländercode: DE".
const NAME_FIELD = /^(?:firmenname|firma|name)\s*:\s*/iu;
const NEXT_FIELD = /\s+\p{L}[\p{L}-]*:(?:\s|$)/u;

/** The value of a name field under a seller heading, without the field beside it in the next column; any other line as it is. */
function nameField(line: string): string {
  const label = NAME_FIELD.exec(line);
  if (!label) return line;
  const value = line.slice(label[0].length);
  const next = NEXT_FIELD.exec(value);
  return next ? value.slice(0, next.index) : value;
}

// A web address ("www.marktkauf.de", recognised also as "www. mark tkauf-1ehr. de") or a mail
// address ("info@thalia.de") of the document: the name before its top-level domain.
const WEB_ADDRESS = /(?<![\p{L}])www(?![\p{L}])[.\s]*([^\s@/][^\n@/]{0,40}?)\s*\.\s*(?:de|at|ch|com|eu|net|org|info)(?![\p{L}])/giu;
const MAIL_ADDRESS = /@([\p{L}\d.-]{2,40}?)\.(?:de|at|ch|com|eu|net|org|info)(?![\p{L}])/giu;

/** The names in the document's web and mail addresses, in lower case, each a word of four letters or more ("marktkauf" of "www.marktkauf-lehr.de"). */
function addressNames(text: string): string[] {
  const names = new Set<string>();
  for (const match of [...text.matchAll(WEB_ADDRESS), ...text.matchAll(MAIL_ADDRESS)]) {
    const domain = match[1].replace(/\s+/g, "").toLowerCase();
    for (const part of domain.slice(domain.lastIndexOf(".") + 1).split("-")) {
      if (/^\p{L}{4,}$/u.test(part)) names.add(part);
    }
  }
  return [...names];
}

/** True when two words of the same length differ in one character. */
function oneCharacterApart(a: string, b: string): boolean {
  if (a.length !== b.length) return false;
  let differences = 0;
  for (let index = 0; index < a.length; index += 1) if (a[index] !== b[index]) differences += 1;
  return differences === 1;
}

/** A name from an address written in the case of the word it replaces. */
function inCaseOf(word: string, name: string): string {
  const letters = word.match(/\p{L}/gu) ?? [];
  if (letters.length > 1 && letters.every((letter) => letter === letter.toUpperCase())) return name.toUpperCase();
  return /^\p{Lu}/u.test(word) ? name.charAt(0).toUpperCase() + name.slice(1) : name;
}

/**
 * A line with the words that recognition misread spelled as the document's own web or mail address
 * spells the name: one character read wrong ("Marktkaut", "L$DL") or a name split by a gap ("Mark
 * tkauf"). The address lines themselves stay as they are: recognition misreads them as often.
 */
function spelledLikeAddress(line: string, names: readonly string[]): string {
  if (names.length === 0 || CONTACT.test(line)) return line;
  const words = line.split(" ");
  const spelled: string[] = [];
  for (let index = 0; index < words.length; index += 1) {
    const word = words[index].toLowerCase();
    const pair = `${word}${words[index + 1]?.toLowerCase() ?? ""}`;
    const joined = index + 1 < words.length && /^\p{L}+$/u.test(pair) ? names.find((name) => name === pair && name !== word) : undefined;
    if (joined) {
      spelled.push(inCaseOf(words[index], joined));
      index += 1;
      continue;
    }
    const misread = word.length >= 4 ? names.find((name) => oneCharacterApart(word, name)) : undefined;
    spelled.push(misread ? inCaseOf(words[index], misread) : words[index]);
  }
  return spelled.join(" ");
}

/**
 * The seller (the issuer) of a received document, in this order of trust: the name under a
 * "Verkäufer"/"Lieferant"/"Name" heading; the first part of the sender line above the address
 * window; the first name with a legal form; else the first line of the head that looks like a
 * name. Never a line of the recipient's address block, a salutation, a label, a currency or the
 * user's own business.
 */
export function findSeller(documentLines: readonly string[], ownNames: readonly string[] = []): string | undefined {
  const corrected = correctedSupplier(documentLines.join("\n"));
  if (corrected) return corrected;
  // The head, above the first amount, read with the names spelled as the document's addresses spell them.
  const names = addressNames(documentLines.join("\n"));
  const firstAmount = documentLines.findIndex((line) => PRICE.test(line));
  const lines = documentLines.map((line, index) => (firstAmount === -1 || index < firstAmount ? spelledLikeAddress(line, names) : line));
  const own = ownNames.map(foldText).filter((name) => name.length >= 3);
  const isOwn = (text: string) => {
    const folded = foldText(text);
    return own.some((name) => folded.includes(name) || (folded.length >= 4 && name.includes(folded)));
  };
  const recipient = recipientLines(lines);
  const accept = (line: string | undefined, trusted: boolean): string | undefined => {
    // A label ("Geschäftsführung:") is no name; recognition noise around a name ("= DELPHIN",
    // "Markt *") is no part of it.
    if (line === undefined || line.includes(":")) return undefined;
    const candidate = line.replace(/^[^\p{L}\d]+|[^\p{L}\d.)]+$/gu, "");
    if (!candidate || FORMS_ONLY.test(candidate) || isOwn(candidate) || !nameLike(candidate, trusted)) return undefined;
    return cleanSupplier(candidate);
  };
  const usable = lines.map((line, index) => !recipient.has(index) && !isOwn(line));

  for (let index = 0; index < lines.length; index += 1) {
    const heading = SELLER_HEADING.exec(lines[index]);
    if (!heading || !usable[index]) continue;
    // The name after the colon, else the first name among the next lines (a number or a global
    // location number may stand between).
    const candidates = heading[1]?.trim() ? [heading[1]] : lines.slice(index + 1, index + 6);
    for (const candidate of candidates) {
      const name = accept(nameField(candidate), true);
      if (name) return name;
    }
  }
  // A head in two columns under one heading line: the issuer's name beside the recipient's address.
  for (let index = 0; index < lines.length; index += 1) {
    const column = issuerColumn(lines[index]);
    if (!column) continue;
    for (const line of lines.slice(index + 1, index + 7)) {
      const name = accept(besideRecipientAddress(line, column), true);
      if (name) return name;
    }
  }
  // A name set on the line above its owner ("Inh. …") or above a sender line that opens with a
  // mere trade word ("Meisterbetrieb · Gartenweg 9 · 53111 Bonn") is the firm's name.
  const above = (index: number) => (index > 0 && usable[index - 1] ? accept(lines[index - 1], false) : undefined);
  for (let index = 0; index < Math.min(lines.length, 25); index += 1) {
    if (!usable[index] || !POSTCODE_PLACE.test(lines[index])) continue;
    const parts = lines[index].split(SENDER_SEPARATOR);
    if (parts.length < 3) continue;
    const name = accept(parts[0], true);
    if (name && !/\s/.test(name)) return above(index) ?? name;
    if (name) return name;
  }
  for (let index = 0; index < lines.length; index += 1) {
    if (!usable[index]) continue;
    const named = nameWithLegalForm(lines[index], sellerColumn(lines, index));
    if (named !== undefined && FORMS_ONLY.test(named)) {
      const firm = above(index);
      if (firm) return `${firm} ${named.trim()}`;
      continue;
    }
    const name = accept(named, true);
    if (name && OWNER.test(name)) return above(index) ?? name;
    if (name) return name;
  }
  // The issuer's own VAT id or tax number stands beside its name: on the same line after it, or
  // under its name and address (at the document's foot as often as in its head).
  for (let index = 0; index < lines.length; index += 1) {
    const taxId = TAX_ID.exec(lines[index]);
    if (!taxId || !usable[index]) continue;
    const before = lines[index].slice(0, taxId.index);
    if (/\p{L}/u.test(before)) {
      const name = accept(before.split(SENDER_SEPARATOR)[0], false);
      if (name && !BANK.test(name)) return name;
      continue;
    }
    for (let line = index - 1; line >= Math.max(0, index - 4) && usable[line]; line -= 1) {
      if (STREET_OR_PLACE.test(lines[line]) || CONTACT.test(lines[line])) continue;
      const name = accept(lines[line], false);
      if (name && !BANK.test(name)) return name;
      break;
    }
  }
  // A till receipt's head is a block of name lines right above the street or the postcode and
  // place ("DELPHIN / APOTHEKE / PADERBORN / owner / street"); its first line names the issuer.
  // Slogans and recognition noise above the block, set apart by a line that is no name, name nobody.
  for (let index = 0; index + 1 < lines.length && !PRICE.test(lines[index]); index += 1) {
    if (!usable[index] || !usable[index + 1] || !STREET_OR_PLACE.test(lines[index + 1].replace(/^[^\p{L}\d]+/u, ""))) continue;
    let name = accept(lines[index], false);
    if (!name) continue;
    for (let above = index - 1; above >= Math.max(0, index - 3) && usable[above]; above -= 1) {
      const higher = accept(lines[above], false);
      if (!higher) break;
      name = higher;
    }
    return name;
  }
  // Else the first name in the head of the document, before its first amount: below it stand
  // items and totals.
  for (let index = 0; index < lines.length && !PRICE.test(lines[index]); index += 1) {
    if (!usable[index]) continue;
    const name = accept(lines[index], false);
    if (name) return name;
  }
  return undefined;
}
