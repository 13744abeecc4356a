// Reads a bank's CSV export by its columns. The header row is found by the column names that German
// and Austrian banks, card issuers and payment providers write (no bank is singled out): the booking
// date, the amount (or a debit and a credit column, or an amount with a debit/credit marker), the
// counterparty, its IBAN and the purpose. A balance column is never read as an amount. An export
// without a header row is read by the columns its rows show where they leave no doubt. A delimited
// table is never left to the line-by-line reader: where its columns cannot be told, nothing of it is
// booked. Only text that is no table goes to that reader.

import Papa from "papaparse";
import { calendarDay, dayOfParts, isoDateText, type CalendarDay } from "../data/calendarDate";
import { round2 } from "../data/money";
import { readCsvTable, type CsvTable } from "./csvRecords";
import { collapse, fold, nameKey, partnerBelowBookingType, partnerFromPurpose } from "./statementText";

/** What one row of the export gives; `error` is set when the row holds no readable booking. */
export interface CsvStatementRow {
  /** Position of the row's first line among the non-empty lines of the text, from 1. */
  rowNumber: number;
  /** The row as the file writes it, line breaks inside quoted cells made blanks. */
  raw: string;
  booking?: CsvBooking;
}

export interface CsvBooking {
  /** Year-month-day. */
  date: string;
  amount: number;
  purpose: string;
  bookingType: string;
  partner: string;
  iban: string;
}

type Role =
  | "date"
  | "valueDate"
  | "amount"
  | "debit"
  | "credit"
  | "marker"
  | "currency"
  | "partner"
  | "payer"
  | "payee"
  | "iban"
  | "status"
  | "ownName"
  | "payerIban"
  | "payeeIban"
  | "purpose"
  | "bookingType"
  | "fee"
  | "card"
  | "partnerName"
  | "balance";

/** The currencies whose code banks add to an amount column's name: the euro, and the franc of the Swiss banks. */
const COLUMN_CURRENCIES = ["eur", "chf"];

// Column names in a folded form (lower case, umlauts and their "ae"/"oe"/"ue" spellings made plain,
// everything but letters and digits removed), best first within each role. Names of the account's
// own side ("Auftragskonto", "IBAN Kontoinhaber", the cooperative banks' "Auftraggeber/
// Zahlungsempfänger") are deliberately missing; a balance column ("Saldo", "Kontostand") has a role
// of its own and is never read as an amount.
const COLUMN_NAMES: Record<Role, readonly string[]> = {
  // English exports of neobanks book a payment when it is completed ("Completed Date"); French ones
  // of Swiss banks write "Date de comptabilisation" and "Date de valeur".
  date: [
    "buchungstag",
    "buchungsdatum",
    "buchung",
    "datum",
    "bookingdate",
    "date",
    "transactiondate",
    "completeddate",
    "belegdatum",
    "datedecomptabilisation",
    "datecomptable",
    "datedoperation",
    // A payment provider's business account: "Datum der Transaktion".
    "datumdertransaktion",
    "transaktionsdatum",
    // Card statements: the day the issuer processed the charge ("Date Processed"); Dutch exports
    // of Belgian banks date a card payment "Datum verrichting".
    "dateprocessed",
    "processeddate",
    "datumverrichting",
    // The day a payment was carried out ("Ausführungsdatum", Dutch "Uitvoeringsdatum").
    "ausfuhrungsdatum",
    "uitvoeringsdatum",
    "executiondate",
    "dateexecution",
    // Danish and Norwegian exports: "Dato", "Bogføringsdato", "Bokføringsdato", "Transaksjonsdato".
    "dato",
    "bogforingsdato",
    "bokforingsdato",
    "transaksjonsdato",
    // Hungarian: "Tranzakció dátuma", "Könyvelés dátuma".
    "tranzakciodatuma",
    "konyvelesdatuma",
    // Slovenian and Croatian: "Datum knjiženja".
    "datumknjizenja",
  ],
  valueDate: [
    "valuta",
    "valutadatum",
    "wertstellung",
    "wertstellungsdatum",
    "wertstellungvaluta",
    "wert",
    "valuedate",
    "datedevaleur",
    "valeur",
    "starteddate",
    "valutadate",
    "datumverrekening",
    "rentedato",
    // Hungarian: "Értéknap"; Slovenian and Croatian "Datum valute".
    "erteknap",
    "datumvalute",
  ],
  amount: [
    "buchungsbetrag",
    "betrag",
    "betrageur",
    "betragineur",
    "umsatz",
    "umsatzineur",
    "umsatzeur",
    "transaktionsbetrag",
    "amount",
    "amounteur",
    "betragchf",
    "betraginchf",
    "amountchf",
    "montant",
    "montanteur",
    "montantchf",
    // Dutch exports of a neobank: "Bedrag"; Danish "Beløb", Norwegian "Beløp", Swedish "Belopp".
    "bedrag",
    "belob",
    "belop",
    "belopp",
    // Hungarian: "Tranzakció összege", "Összeg".
    "tranzakcioosszege",
    "osszeg",
    // English for "Umsatz": the signed amount of an account's statement.
    "turnover",
    // A payment service's activity report: the net amount moves its balance, the gross one less the
    // fee beside it. German, English and French wordings.
    "netto",
    "net",
    "brutto",
    "gross",
    "brut",
  ],
  // A payment provider writes the amount in the account's currency as "Rechnungsbetrag ausgehend" and
  // "… eingehend", the amount in the payment's currency as "Zahlungsbetrag …".
  debit: withAmountSuffixes([
    "soll",
    "debit",
    "debet",
    "belastung",
    "belastungen",
    "lastschrift",
    "lastschriften",
    "ausgang",
    "ausgange",
    "abgang",
    "rechnungsbetragausgehend",
    "zahlungsbetragausgehend",
    "betragausgehend",
    // English exports: "Withdrawals (SGD)", "Paid out", "Money out".
    "withdrawal",
    "withdrawals",
    "paidout",
    "moneyout",
    // Norwegian: "Ut fra konto", or "Ut" alone beside "Inn"; Danish "Ud" beside "Ind".
    "utfrakonto",
    "ut",
    "ud",
    // Slovenian "Breme", Croatian "Duguje".
    "breme",
    "duguje",
  ]),
  credit: withAmountSuffixes([
    "haben",
    "credit",
    "gutschrift",
    "gutschriften",
    "eingang",
    "eingange",
    "zugang",
    "rechnungsbetrageingehend",
    "zahlungsbetrageingehend",
    "betrageingehend",
    "deposit",
    "deposits",
    "paidin",
    "moneyin",
    // Norwegian: "Inn på konto", or "Inn" alone; Danish "Ind".
    "innpakonto",
    "inn",
    "ind",
    // Slovenian "Dobro", Croatian "Potražuje".
    "dobro",
    "potrazuje",
  ]),
  marker: ["sh", "sollhaben", "shkennzeichen", "kennzeichen", "debitcredit", "dc"],
  currency: ["wahrung", "currency", "buchungswahrung", "monnaie", "monn", "devise", "tranzakciodevizaneme", "devizanem"],
  partner: [
    "auftraggeberempfanger",
    "begunstigterzahlungspflichtiger",
    "empfangerzahlungspflichtiger",
    "auftraggeberbegunstigter",
    "begunstigterauftraggeber",
    "empfangerauftraggebername",
    "empfangerauftraggeber",
    "namezahlungsbeteiligter",
    "zahlungsbeteiligter",
    "partnername",
    "gegenpartei",
    "counterparty",
    // Dutch exports name the other party "Naam tegenpartij" beside a "Naam" that is the holder's.
    "naamtegenpartij",
    "beneficiaire",
    "donneurdordre",
    "name",
    "naam",
    "nom",
    // A card issuer's export names the shop in a column of its own.
    "merchantname",
    "merchant",
    // A bank's export in two name columns, "Empfänger 1" and "Empfänger 2": the other party of
    // either direction, the second read where the first is empty.
    "empfanger1",
    // Slovenian: "Prejemnik / Plačnik", the payee or the payer.
    "prejemnikplacnik",
  ],
  // The payer and the payee: for a credit the counterparty is the payer, for a debit the payee.
  // One of the two is often the account holder, so neither stands in for the other.
  // A payment service's export of charges names the paying customer ("Customer Name", "customer_description").
  payer: [
    "zahlungspflichtiger",
    "zahlungspflichtige",
    "auftraggeber",
    "auftraggebername",
    "payer",
    "absender",
    "sender",
    "customername",
    "customerdescription",
  ],
  // A card export's merchant ("Handelaar") is the payee of a charge; a credit there is mostly the
  // holder's own payment of the card bill.
  payee: ["zahlungsempfangerin", "zahlungsempfanger", "empfangername", "empfanger", "begunstigter", "payee", "recipient", "handelaar"],
  iban: [
    "iban",
    "kontonummeriban",
    "ibanzahlungsbeteiligter",
    "empfangerauftraggeberiban",
    "partneriban",
    "gegenkontoiban",
    "kontonummer",
    "gegenkonto",
    "tegenrekening",
    "rekeningnummertegenpartij",
  ],
  payerIban: ["auftraggeberibanktonr", "auftraggeberiban"],
  payeeIban: ["empfangeribanktonr", "empfangeriban", "zahlungsempfangeriban"],
  purpose: [
    "verwendungszweck",
    "vorgangverwendungszweck",
    // A payment's own subject, where the export keeps it apart from the description (see SUBJECT_COLUMNS).
    "subject",
    "umsatztext",
    "buchungstext",
    "bookingtext",
    "transaktionsbeschreibung",
    "beschreibung",
    "buchungsdetails",
    // The Swiss postal bank's purpose: "Avisierungstext", "Notification text".
    "avisierungstext",
    "notificationtext",
    "zahlungsreferenz",
    // The Swiss banks' "Description 1" to "Description 3" ("Description" alone names the account there).
    "description1",
    "description",
    "desc",
    "text",
    "memo",
    "reference",
    "libelle",
    "texte",
    "communication",
    "omschrijving",
    // A Dutch bank numbers its purpose lines ("Omschrijving-1" to "Omschrijving-3").
    "omschrijving1",
    "details",
    // A Swiss neobank's "Activity name".
    "activityname",
    // Danish and Norwegian: "Tekst", "Beskrivelse", "Forklaring".
    "tekst",
    "beskrivelse",
    "forklaring",
    // Slovenian and Croatian: "Opis", "Opis prejemnika" (the payee's description), "Namen".
    "opis",
    "opisprejemnika",
    "namen",
  ],
  // The savings banks' CSV-CAMT export says "Umsatz vorgemerkt" or "Umsatz gebucht" in its "Info" column.
  status: ["status", "buchungsstatus", "umsatzstatus", "info", "state", "statetype"],
  // Banks with sub-accounts name the account of each row ("Kontoname").
  ownName: ["nameauftragskonto", "bezeichnungauftragskonto", "kontoinhaber", "inhaber", "kontoname", "kaarthouder"],
  bookingType: [
    "umsatzart",
    "umsatztyp",
    "transaktionstyp",
    "buchungsart",
    "vorgang",
    "typ",
    "type",
    "buchungstext",
    "artdertransaktion",
    "activitytype",
  ],
  // A fee charged with the payment, beside its amount: neobanks write it in a column of its own.
  fee: ["fee", "fees"],
  // A card account's export names the card of each row; only that the column is there counts.
  card: [
    "cardid",
    "cardnumber",
    "kartennummer",
    "kartennr",
    "karte",
    "card",
    "cardlastfourdigits",
    "karteninhaber",
    "cardholder",
    "cardused",
    "cardusedfortransaction",
  ],
  // A second name column beside a counterparty column that holds the other party's account ("Counterparty" and "Name").
  partnerName: ["name", "naam", "partnername", "empfanger2"],
  // The account's balance after each booking: never an amount, but the document's own check of the amounts.
  balance: [
    "saldo",
    "saldonachbuchung",
    "saldoeur",
    "saldochf",
    "kontostand",
    "balance",
    "runningbalance",
    "ledgerbalance",
    "balanceeur",
    "balancechf",
    "solde",
    "neuersaldo",
    // Hungarian: "Egyenleg".
    "egyenleg",
  ],
};

/** A debit or credit column name with the ways banks add the currency or the word amount ("Soll (EUR)", "Haben in EUR", "Debit CHF", "Sollbetrag", "Debit Amount"). */
function withAmountSuffixes(names: readonly string[]): string[] {
  return names.flatMap((name) => [
    name,
    ...COLUMN_CURRENCIES.flatMap((code) => [`${name}${code}`, `${name}in${code}`]),
    `${name}betrag`,
    `${name}amount`,
  ]);
}

/** "Transaktionsbeschreibung Zusatz" and the like: further purpose text beside the first one. */
const PURPOSE_SUPPLEMENT = [
  "transaktionsbeschreibungzusatz",
  "verwendungszweckzusatz",
  "zusatz",
  "description2",
  "description3",
  "omschrijving2",
  "omschrijving3",
];

/** Purpose columns that hold the payment's subject alone: beside one of them, "Description" names the other party. */
const SUBJECT_COLUMNS = ["subject"];
const NET_AMOUNT_COLUMNS = ["netto", "net"];
const DESCRIPTION_COLUMNS = ["description", "beschreibung"];
// A payment service's activity report says of each row how it moves the balance ("Auswirkung auf
// Guthaben": "Haben", "Soll", or "Memo" for a request or notice that moves nothing).
const BALANCE_EFFECT_COLUMNS = ["auswirkungaufguthaben", "balanceimpact"];
const NO_BALANCE_EFFECT = /^memo$/i;
// A head that sums up the period in a table of its own names the opening and the closing balance
// as columns ("Začetno stanje", "Končno stanje"); its rows hold figures but no booking.
const BALANCE_HEAD_COLUMNS = ["anfangssaldo", "endsaldo", "openingbalance", "closingbalance", "zacetnostanje", "koncnostanje"];
/** Counterparty columns beside which a second name column may hold the name ("Counterparty" and "Name", "Empfänger 1" and "Empfänger 2"). */
const SECOND_NAME_BESIDE = ["counterparty", "empfanger1"];
/** Text columns that a card purchase fills with the shop's name alone. */
const SHOP_TEXT_COLUMNS = [...DESCRIPTION_COLUMNS, "text", "tekst"];
const MERCHANT_COLUMNS = ["merchantname", "merchant"];

const KNOWN_NAMES: readonly string[] = [...Object.values(COLUMN_NAMES).flat(), ...PURPOSE_SUPPLEMENT, ...BALANCE_HEAD_COLUMNS];

// A letter the export's encoding lost: the replacement character, or an umlaut's two UTF-8 bytes
// read as Latin-1 ("Ã¼"). It stands for one or two letters of the folded name.
const LOST_LETTER = /\uFFFD+|\u00C3[\u0080-\u00BF]/g;
const LOST_MARK = "_";

// A currency's code in brackets after a column's name ("Withdrawals (SGD)", "Betrag [EUR]") says
// nothing of the column's role.
const BRACKETED_CURRENCY = /\s*[([]\s*[A-Z]{3}\s*[)\]]\s*$/;

/** The Danish and Norwegian letters that no accent mark makes: "ø" is read as "o", "æ" as "ae". */
const NORDIC_LETTERS = (name: string) => name.replace(/[øØ]/g, "o").replace(/[æÆ]/g, "ae");

const KNOWN_KEYS: ReadonlySet<string> = new Set(KNOWN_NAMES);

// An export of a Central European bank read in the Western code page shows some of its letters as
// others ("Plačnik" as "Plaènik", "Začetno" as "Zaèetno"). A name that is no known one as it
// stands is tried once more with those letters taken as lost.
const CODE_PAGE_MISREAD = /[ŒœŸ£¥ª¯³¹º¼¾¿ÀÃÅÆÈÊÌÏÐÑÒÕØÙÛÞàãåæèêìïðñòõøùûþ]/;
const CODE_PAGE_MISREADS = new RegExp(CODE_PAGE_MISREAD.source, "g");

function columnKey(name: string): string {
  const key = plainColumnKey(name);
  if (KNOWN_KEYS.has(key) || !CODE_PAGE_MISREAD.test(name)) return key;
  const misread = plainColumnKey(name.replace(CODE_PAGE_MISREADS, LOST_MARK));
  return KNOWN_KEYS.has(misread) ? misread : key;
}

function plainColumnKey(name: string): string {
  const key = fold(NORDIC_LETTERS(name.replace(BRACKETED_CURRENCY, "").replace(/ß/g, "ss").replace(LOST_LETTER, LOST_MARK)))
    .replace(/([aou])e/g, "$1")
    .replace(/[^a-z0-9_]/g, "");
  return key.includes(LOST_MARK) ? knownNameWithLostLetters(key) : key;
}

/** The one known column name that a name with lost letters can be ("auftraggeberbeg_nstigter"); else the name as it is. */
function knownNameWithLostLetters(key: string): string {
  if (key.replace(/_/g, "").length < 4) return key;
  const pattern = new RegExp(`^${key.split(LOST_MARK).join("[a-z]{0,2}")}$`);
  const matches = new Set(KNOWN_NAMES.filter((name) => pattern.test(name)));
  return matches.size === 1 ? [...matches][0] : key;
}

interface Columns {
  /** Index of each role's column; -1 when the export has none. */
  at: Record<Role, number>;
  /** Further purpose columns, read after the first. */
  supplements: number[];
  /** How many cells the header row has. */
  width: number;
  /** The purpose stands in numbered description columns ("Description 1" to "Description 3"). */
  numberedDescriptions: boolean;
  /** The purpose column is a description ("Description", "Beschreibung", "Text"), no purpose of the payer's. */
  descriptionPurpose: boolean;
  /** The counterparty column names the merchant of each row: the shop that a card paid. */
  merchants: boolean;
  /** The column that says whether a row moves the balance at all; -1 when the export has none. */
  balanceEffect: number;
  /** The header names an opening or closing balance: it heads the period's sums, not bookings. */
  balanceHead: boolean;
}

function findColumns(header: readonly string[]): Columns {
  const keys = header.map((cell) => (cell.length > MAX_HEADER_CELL ? "" : columnKey(cell)));
  const at = {} as Record<Role, number>;
  const taken = new Set<number>();
  // Roles are assigned in this order so that a name that two roles know ("Buchungstext" is the
  // purpose of one bank and the booking type of another) goes to the role that needs it more.
  const order: Role[] = [
    "date",
    "valueDate",
    "amount",
    "debit",
    "credit",
    "marker",
    "currency",
    "payer",
    "payee",
    "partner",
    "payerIban",
    "payeeIban",
    "iban",
    "status",
    "ownName",
    "purpose",
    "bookingType",
    "fee",
    "card",
    "partnerName",
    "balance",
  ];
  // Each key's positions, left to right, so that a name is looked up once rather than compared with every cell.
  const positions = new Map<string, number[]>();
  keys.forEach((key, index) => {
    const list = positions.get(key);
    if (list) list.push(index);
    else positions.set(key, [index]);
  });
  for (const role of order) {
    at[role] = -1;
    for (const name of COLUMN_NAMES[role]) {
      const index = positions.get(name)?.find((position) => !taken.has(position));
      if (index !== undefined) {
        at[role] = index;
        taken.add(index);
        break;
      }
    }
  }
  // A card export that names only the receipt date ("Belegdatum") beside the value date is booked
  // on the value date; the receipt date is the day of the purchase.
  if (at.date >= 0 && keys[at.date] === "belegdatum" && at.valueDate >= 0) [at.date, at.valueDate] = [at.valueDate, at.date];
  // An export without an amount column may write the signed amount under "Soll/Haben", the name
  // other banks give their debit/credit marker.
  if (at.amount < 0 && (at.debit < 0 || at.credit < 0) && at.marker >= 0 && keys[at.marker] === "sollhaben") {
    [at.amount, at.marker] = [at.marker, -1];
  }
  // The cooperative banks write the debit/credit marker in a column without a name, right after the amount.
  if (at.marker < 0 && at.amount >= 0 && at.amount + 1 < keys.length && keys[at.amount + 1] === "") {
    at.marker = at.amount + 1;
  }
  if (at.partner < 0 && at.payer < 0 && at.payee < 0 && at.purpose >= 0 && SUBJECT_COLUMNS.includes(keys[at.purpose])) {
    const description = keys.findIndex((key, index) => DESCRIPTION_COLUMNS.includes(key) && !taken.has(index));
    if (description >= 0) {
      at.partner = description;
      taken.add(description);
    }
  }
  // A cooperative bank's account view names the other party of either direction in one block of
  // payee columns, its name beside its own account and IBAN, with no payer column: there the payee's
  // name and IBAN are the other party's, whoever paid.
  if (at.payee >= 0 && at.payeeIban >= 0 && at.payer < 0 && at.payerIban < 0 && at.partner < 0 && at.iban < 0) {
    [at.partner, at.payee] = [at.payee, -1];
    [at.iban, at.payeeIban] = [at.payeeIban, -1];
  }
  // A net amount has its fee taken off already.
  if (at.amount >= 0 && NET_AMOUNT_COLUMNS.includes(keys[at.amount])) at.fee = -1;
  // Only a "Counterparty" column may hold the other party's account rather than its name; beside
  // any other counterparty column a name column is no second source of the name.
  if (at.partner < 0 || !SECOND_NAME_BESIDE.includes(keys[at.partner])) at.partnerName = -1;
  // A payment account's "Source" and "Target", named together, are the payer and the payee.
  const source = keys.indexOf("source");
  const target = keys.indexOf("target");
  if (at.payer < 0 && at.payee < 0 && source >= 0 && target >= 0 && !taken.has(source) && !taken.has(target)) {
    at.payer = source;
    at.payee = target;
  }
  const supplements = keys.flatMap((key, index) => (PURPOSE_SUPPLEMENT.includes(key) && !taken.has(index) ? [index] : []));
  return {
    at,
    supplements,
    width: header.length,
    numberedDescriptions: at.purpose >= 0 && keys[at.purpose] === "description1",
    descriptionPurpose: at.purpose >= 0 && SHOP_TEXT_COLUMNS.includes(keys[at.purpose]),
    merchants: at.partner >= 0 && MERCHANT_COLUMNS.includes(keys[at.partner]),
    balanceEffect: keys.findIndex((key, index) => BALANCE_EFFECT_COLUMNS.includes(key) && !taken.has(index)),
    balanceHead: keys.some((key) => BALANCE_HEAD_COLUMNS.includes(key)),
  };
}

/** Longer cells are no column names; they are not folded when a row is tried as a header. */
const MAX_HEADER_CELL = 60;
/** A row with more cells is no header row (exports have a few dozen columns at most). */
const MAX_HEADER_CELLS = 300;

function isHeader(columns: Columns): boolean {
  const { at } = columns;
  // Some exports date their rows by the value date alone.
  return (at.date >= 0 || at.valueDate >= 0) && hasAmountColumns(columns) && knownColumns(columns) >= 3;
}

const hasAmountColumns = ({ at }: Columns) => at.amount >= 0 || (at.debit >= 0 && at.credit >= 0);
const knownColumns = ({ at }: Columns) => Object.values(at).filter((index) => index >= 0).length;

/** How many rows under a header are looked at to find its date column by the cells. */
const DATE_SAMPLE_ROWS = 20;

/**
 * The date column of a header whose amount columns are named but whose date column has a name of
 * its own ("created"): the one column that holds a calendar date in every row below it that has
 * cells, and no role yet. -1 where no column or more than one does, or no row is there to tell.
 */
function dateColumnByCells(text: string, columns: Columns, delimiter: string): number {
  const parsed = Papa.parse<string[]>(text, { delimiter, quoteChar: '"', preview: DATE_SAMPLE_ROWS + 1, skipEmptyLines: "greedy" });
  const rows = parsed.data.slice(1).filter((cells) => cells.length === columns.width);
  if (rows.length === 0) return -1;
  const taken = new Set(Object.values(columns.at).filter((index) => index >= 0));
  const dated = [...Array(columns.width).keys()].filter(
    (index) => !taken.has(index) && rows.every((cells) => csvDate(cells[index].trim()) !== ""),
  );
  return dated.length === 1 ? dated[0] : -1;
}

const DELIMITERS = [";", "\t", ","] as const;
/** How far into the file the header row is looked for (preambles run to about a dozen lines). */
const HEADER_SEARCH_LINES = 40;

function splitHeaderCells(line: string, delimiter: string): string[] {
  return line.split(delimiter).map((cell) => cell.trim().replace(/^"|"$/g, "").trim());
}

interface HeaderRow {
  /** Offset of the header line in the text. */
  offset: number;
  delimiter: string;
  columns: Columns;
}

/**
 * Where a text is a table of bookings whose amount columns are not told by their names: a header
 * row that names a date column and another known column, and rows under it of as many cells with
 * a date in that column. Its numbers cannot be told apart (amount, balance, reference), so none is
 * read as an amount: the offset of the header line, or -1 where the text is no such table.
 */
function unreadableTable(text: string): number {
  for (const { offset, delimiter, cells } of headerCandidates(text)) {
    if (cells.length < 3) continue;
    const columns = findColumns(cells);
    const dateColumn = columns.at.date >= 0 ? columns.at.date : columns.at.valueDate;
    if (dateColumn < 0 || knownColumns(columns) < 2) continue;
    const parsed = Papa.parse<string[]>(text.slice(offset), { delimiter, quoteChar: '"', preview: DATE_SAMPLE_ROWS + 1, skipEmptyLines: "greedy" });
    const rows = parsed.data.slice(1);
    if (rows.some((row) => row.length === cells.length && csvDate((row[dateColumn] ?? "").trim()) !== "")) return offset;
  }
  return -1;
}

/** The offset of the line after the one at `offset`; the text's length where it is the last. */
function lineAfter(text: string, offset: number): number {
  const end = text.indexOf("\n", offset);
  return end < 0 ? text.length : end + 1;
}

/** How many lines are looked at to tell a table from a statement text. */
const TABLE_SAMPLE_LINES = 60;

/**
 * Where a text is a delimited table: consecutive records of one delimiter that all have the same
 * number of cells (three or more), in at least two of which one and the same column holds a cell
 * that is a date and nothing else. A statement's text writes a booking's date, text and amounts in
 * one line, never a date alone between two delimiters, so it is no table even where its amounts
 * carry a comma. The offset of the table's first line, or -1.
 */
function delimitedTableStart(text: string): number {
  const lineStarts: number[] = [];
  for (let offset = 0; offset < text.length && lineStarts.length < TABLE_SAMPLE_LINES; offset = lineAfter(text, offset)) {
    const end = text.indexOf("\n", offset);
    if (text.slice(offset, end < 0 ? text.length : end).trim() !== "") lineStarts.push(offset);
  }
  for (const delimiter of DELIMITERS) {
    const records = lineStarts.map((offset) => {
      const end = text.indexOf("\n", offset);
      const line = text.slice(offset, end < 0 ? text.length : end).replace(/\r$/, "");
      return line.includes(delimiter) ? (Papa.parse<string[]>(line, { delimiter, quoteChar: '"' }).data[0] ?? []) : [];
    });
    let runStart = 0;
    for (let index = 1; index <= records.length; index += 1) {
      const width = records[runStart].length;
      if (index < records.length && records[index].length === width) continue;
      if (width >= 3 && index - runStart >= 2 && hasDateColumn(records.slice(runStart, index))) return lineStarts[runStart];
      runStart = index;
    }
  }
  return -1;
}

/** Whether one column of the records holds a cell that is only a date in two of them or more. */
function hasDateColumn(records: readonly string[][]): boolean {
  return records[0].some((_, column) => records.filter((cells) => isDateCell(cells[column])).length >= 2);
}

// A date with the time of day after it, as a table's date cell may hold it ("2018-02-25 12:34:56 +0000").
const TIME_AFTER_DATE = /(?:,?\s+|T)\d{1,2}:\d{2}\b.*$/;
const DATE_ALONE = /^(?:\d{1,4}([./-])\d{1,2}\1\d{2,4}|\d{1,2}\.?[\s./-]?\p{L}{3,9}\.?[\s./-]?\d{2,4})$/u;

/** Whether a cell holds a date and nothing else but its time; a line of a statement's text never does. */
function isDateCell(cell: string): boolean {
  const date = cell.trim().replace(TIME_AFTER_DATE, "");
  return DATE_ALONE.test(date) && csvDate(date) !== "";
}

/** The lines near the text's start that may be its header row, split by each delimiter they hold. */
function* headerCandidates(text: string): Generator<{ offset: number; delimiter: string; cells: string[] }> {
  let offset = 0;
  for (let line = 0; line < HEADER_SEARCH_LINES && offset < text.length; line += 1) {
    const end = text.indexOf("\n", offset);
    const lineText = text.slice(offset, end < 0 ? text.length : end);
    for (const delimiter of DELIMITERS) {
      if (!lineText.includes(delimiter)) continue;
      const cells = splitHeaderCells(lineText, delimiter);
      if (cells.length <= MAX_HEADER_CELLS) yield { offset, delimiter, cells };
    }
    if (end < 0) break;
    offset = end + 1;
  }
}

/**
 * Whether an export read in two code pages (see `decodeText`) is in the Central European one: its
 * head's cells that the two readings give differently are known column names more often in that
 * reading ("Prejemnik / Plačnik") than in the Western one ("Plaènik"). A file whose names read
 * the same either way, or are known either way, stays in the Western code page.
 */
export function readsAsCentralEuropean(western: string, central: string): boolean {
  const centralCells = [...headerCandidates(central)];
  let westernKnown = 0;
  let centralKnown = 0;
  let at = 0;
  for (const { cells } of headerCandidates(western)) {
    const other = centralCells[at++]?.cells ?? [];
    cells.forEach((cell, index) => {
      const centralCell = other[index] ?? "";
      if (cell === centralCell) return;
      if (KNOWN_KEYS.has(plainColumnKey(cell))) westernKnown += 1;
      if (KNOWN_KEYS.has(plainColumnKey(centralCell))) centralKnown += 1;
    });
  }
  return centralKnown > westernKnown;
}

function findHeaderRow(text: string): HeaderRow | null {
  for (const { offset, delimiter, cells } of headerCandidates(text)) {
    const columns = findColumns(cells);
    const undated = columns.at.date < 0 && hasAmountColumns(columns);
    if (isHeader(columns) && !undated) return { offset, delimiter, columns };
    // Without a named booking date the column of dates in every row is it; a named value date
    // is taken where there is none such.
    if (undated && knownColumns(columns) >= 2) {
      const date = dateColumnByCells(text.slice(offset), columns, delimiter);
      if (date >= 0) return { offset, delimiter, columns: { ...columns, at: { ...columns.at, date } } };
      if (isHeader(columns)) return { offset, delimiter, columns };
    }
  }
  return null;
}

/** How many rows of an export without a header row are looked at to tell its columns. */
const HEADERLESS_SAMPLE_ROWS = 200;
const DECIMAL_NUMBER = /^[+-]?\d{1,3}(?:[.,'\u2019]?\d{3})*[.,]\d+$/;

/** Whether a cell is a number with decimals, also with the currency's code or sign before or after it ("-1.234,56 EUR"). */
function isDecimalNumberCell(cell: string): boolean {
  return DECIMAL_NUMBER.test(cell.replace(/^(?:[A-Z]{3}|\p{Sc})\s*(?=[+-]?\d)|(?<=\d)\s*(?:[A-Z]{3}|\p{Sc})$/gu, ""));
}

/** Whether every cell of a row is a word or empty: no date, no number, as in a row of column names. */
function isRowOfNames(cells: readonly string[]): boolean {
  return cells.some((cell) => /\p{L}/u.test(cell)) && cells.every((cell) => cell === "" || (/^\p{L}/u.test(cell) && csvDate(cell) === ""));
}

/**
 * A header row for an export that has none, told from its rows: the rows of one width (";" or tabs
 * apart, three cells or more; lines of another width around them, such as a closing note, are no
 * rows of the table), one column holds a date in every row and one other a number with decimals in
 * every row, or two such columns of which one is the balance after the other (see
 * `amountBeforeBalance`); a lone amount column must sign its amounts. Cells with words that differ
 * from row to row are the booking's text. Anything less certain gives none.
 */
function headerFromRows(text: string): string | null {
  const lines = text
    .split("\n")
    .map((line) => line.replace(/\r$/, ""))
    .filter((line) => line.trim() !== "")
    .slice(0, HEADERLESS_SAMPLE_ROWS);
  if (lines.length < 2) return null;
  for (const delimiter of [";", "\t"]) {
    const split = lines.map((line) => splitHeaderCells(line, delimiter));
    const width = mostCommon(split.map((cells) => cells.length));
    const tableRows = split.filter((cells) => cells.length === width);
    // The table is the text: nearly every line is one of its rows.
    if (width < 3 || tableRows.length < 2 || tableRows.length * 4 < lines.length * 3) continue;
    // A first row of words alone, with neither a date nor a number, names the columns in a way of
    // its own ("Spalte 0", "Spalte 1" …): the rows under it show what they hold.
    const rows = tableRows.length >= 3 && isRowOfNames(tableRows[0]) ? tableRows.slice(1) : tableRows;
    const column = (index: number) => rows.map((cells) => cells[index]);
    const indexes = [...Array(width).keys()];
    const dateColumn = indexes.find((index) => column(index).every((cell) => csvDate(cell) !== ""));
    if (dateColumn === undefined) continue;
    const numberColumns = indexes.filter((index) => index !== dateColumn && column(index).every(isDecimalNumberCell));
    // Two columns of numbers are the amount and the balance after it where the balance's steps are
    // the amounts, in the file's order (oldest or newest first), and not the other way round.
    const [amountColumn, balanceColumn] =
      numberColumns.length === 1
        ? [numberColumns[0], -1]
        : numberColumns.length === 2
          ? amountBeforeBalance(column, numberColumns)
          : [-1, -1];
    // Where the steps tell nothing, a column of one and the same unsigned number in every row is the
    // account's balance at the time of the export, repeated: the other column, if it moves, holds
    // the amounts (which must then carry their signs, see below).
    const repeatedBalance =
      amountColumn < 0 && numberColumns.length === 2 && rows.length >= 3
        ? numberColumns.find((index) => new Set(column(index)).size === 1 && !/^[+-]/.test(column(index)[0]))
        : undefined;
    const movingColumn = repeatedBalance === undefined ? -1 : numberColumns.find((index) => index !== repeatedBalance)!;
    const amountAt = amountColumn >= 0 ? amountColumn : movingColumn >= 0 && new Set(column(movingColumn)).size > 1 ? movingColumn : -1;
    if (amountAt < 0) continue;
    // Without names the signs alone tell money in from money out: a column where no amount carries
    // one, and no balance beside it, could be charges as well as credits.
    if (balanceColumn < 0 && !column(amountAt).some((cell) => /^[+-]/.test(cell))) continue;
    // A column that is the same in every row (the account's own IBAN, the currency) tells nothing of
    // the booking, nor does one of account numbers and IBANs (the accounts of an export of several).
    const textColumns = indexes.filter(
      (index) =>
        index !== dateColumn && column(index).some((cell) => /\p{L}{2}/u.test(cell) && !ibanOf(cell)) && new Set(column(index)).size > 1,
    );
    const names = indexes.map((index) => {
      if (index === dateColumn) return "Datum";
      if (index === amountAt) return "Betrag";
      if (index === balanceColumn) return "Saldo";
      if (index === textColumns[0]) return "Text";
      return textColumns.includes(index) ? "Zusatz" : `Spalte ${index + 1}`;
    });
    return names.join(delimiter);
  }
  return null;
}

/** The value that the list holds most often (the first of those that tie). */
function mostCommon(values: readonly number[]): number {
  const counts = new Map<number, number>();
  for (const value of values) counts.set(value, (counts.get(value) ?? 0) + 1);
  return [...counts].reduce((best, entry) => (entry[1] > best[1] ? entry : best))[0];
}

/**
 * Of two columns of numbers, the amount and the balance: the pair whose balance changes from row to
 * row by the amounts, read oldest first or newest first, where the other pairing does not; [-1, -1]
 * where neither or both add up, or the rows give no step to check.
 */
function amountBeforeBalance(column: (index: number) => string[], [first, second]: readonly number[]): [number, number] {
  const adds = (amountAt: number, balanceAt: number) => {
    const mark = decimalMarkOf([...column(amountAt), ...column(balanceAt)]);
    const amounts = column(amountAt).map((cell) => cents(csvAmount(cell, mark) ?? Number.NaN));
    const balances = column(balanceAt).map((cell) => cents(csvAmount(cell, mark) ?? Number.NaN));
    const steps = balances.slice(1).map((balance, index) => balance - balances[index]);
    const oldestFirst = steps.every((step, index) => step === amounts[index + 1]);
    const newestFirst = steps.every((step, index) => -step === amounts[index]);
    return steps.length > 0 && (oldestFirst || newestFirst);
  };
  const firstIsAmount = adds(first, second);
  const secondIsAmount = adds(second, first);
  if (firstIsAmount === secondIsAmount) return [-1, -1];
  return firstIsAmount ? [first, second] : [second, first];
}

// ---------------------------------------------------------------------------------------------
// Cells

// Year first, with hyphens, or with slashes or dots as some Swiss and Austrian exports write it
// ("2026/03/05", "2026.03.05"); Hungarian exports close the dotted form with a dot ("2026.03.05.").
const ISO_DATE = /^(\d{4})([-/.])(\d{1,2})\2(\d{1,2})(?:(?<=\.\d{1,2})\.)?(?:[T ].*)?$/;
// A time may follow the date, also after a comma ("29.12.24, 13:56").
const DAY_FIRST_DATE = /^(\d{1,2})([./-])(\d{1,2})\2(\d{4}|\d{2})(?:,?\s.*)?$/;
// The month by its name, as English and some card exports write it ("06 May 2020", "12-Dec-2019", "3. März 2026").
const MONTH_NAME_DATE = /^(\d{1,2})\.?[\s./-]?(\p{L}{3,9})\.?[\s./-]?(\d{4}|\d{2})(?:,?\s.*)?$/u;

/** The number of a month written by its name or the name's first letters, in German, English, French or Dutch; 0 for any other word. */
function monthOfName(name: string): number {
  const word = fold(name);
  if (word.length < 3) return 0;
  // "juin" and "juillet" share their first three letters.
  if (word.startsWith("juil")) return "juillet".startsWith(word) ? 7 : 0;
  if (word === "juin") return 6;
  const prefix = word.slice(0, 3);
  const month = MONTH_PREFIXES.indexOf(MONTH_PREFIX_ALIASES[prefix] ?? prefix) + 1;
  if (month === 0) return 0;
  // The word must be the name itself or its abbreviation, not any word that begins alike ("Marke").
  return MONTH_NAMES[month - 1].some((full) => full.startsWith(word)) ? month : 0;
}

const MONTH_PREFIXES = ["jan", "feb", "mar", "apr", "mai", "jun", "jul", "aug", "sep", "okt", "nov", "dez"];
// Each month's names, folded: German, English, French, Dutch; the first three letters of each lead to it.
const MONTH_NAMES: readonly (readonly string[])[] = [
  ["januar", "january", "janvier", "januari"],
  ["februar", "february", "fevrier", "februari"],
  ["marz", "maerz", "march", "mars", "maart"],
  ["april", "avril"],
  ["mai", "may", "mei"],
  ["juni", "june", "juin"],
  ["juli", "july", "juillet"],
  ["august", "aout", "augustus"],
  ["september", "sept", "septembre"],
  ["oktober", "october", "octobre"],
  ["november", "novembre"],
  ["dezember", "december", "decembre"],
];
// Other first letters of the same months in English, French and Dutch.
const MONTH_PREFIX_ALIASES: Record<string, string> = { fev: "feb", maa: "mar", avr: "apr", may: "mai", mei: "mai", aou: "aug", oct: "okt", dec: "dez" };

/**
 * Whether the dates of a column put the month first ("2/20/19", as exports in an English locale
 * write them): only with slashes, and only when a cell proves it (a middle part above 12) and none
 * proves the opposite (a first part above 12). Where no cell proves either, an account kept in US
 * dollars writes them the American way, month first; any other day first.
 */
function monthFirstDates(cells: Iterable<string>, dollars = false): boolean {
  let slashed = false;
  let monthFirst = false;
  for (const cell of cells) {
    // Only dates written with slashes can put the month first.
    if (!cell.includes("/")) continue;
    const parts = DAY_FIRST_DATE.exec(cell.trim());
    if (!parts || parts[2] !== "/") continue;
    slashed = true;
    if (Number(parts[1]) > 12) return false;
    if (Number(parts[3]) > 12) monthFirst = true;
  }
  return monthFirst || (slashed && dollars);
}

/** Whether a currency column names the US dollar in every row that names a currency, and in one at least. */
function inDollarsOnly(cells: readonly string[]): boolean {
  const named = cells.map((cell) => cell.trim().toUpperCase()).filter(Boolean);
  return named.length > 0 && named.every((code) => code === "USD");
}

/** A date cell as year-month-day, or "" when it is no date of the calendar. */
export function csvDate(cell: string, monthFirst = false): string {
  // An export repeats each day's date in many rows, mostly one after the other: each cell text is
  // read once, and the row before's date is had without a look into the table.
  if (cell === lastDate.cell && monthFirst === lastDate.monthFirst) return lastDate.date;
  const dates = monthFirst ? monthFirstDateCells : dayFirstDateCells;
  let date = dates.get(cell);
  if (date === undefined) {
    if (dates.size >= REMEMBERED_DATES) dates.clear();
    date = readDate(cell, monthFirst);
    dates.set(cell, date);
  }
  lastDate.cell = cell;
  lastDate.monthFirst = monthFirst;
  lastDate.date = date;
  return date;
}

const lastDate = { cell: "", monthFirst: false, date: "" };

const REMEMBERED_DATES = 1_000;
const dayFirstDateCells = new Map<string, string>();
const monthFirstDateCells = new Map<string, string>();

function readDate(cell: string, monthFirst: boolean): string {
  const text = cell.trim();
  let date: CalendarDay | undefined;
  const iso = ISO_DATE.exec(text);
  const dayFirst = iso ? null : DAY_FIRST_DATE.exec(text);
  if (iso) date = calendarDay(Number(iso[1]), Number(iso[3]), Number(iso[4]));
  else if (dayFirst) {
    const [day, month] = monthFirst && dayFirst[2] === "/" ? [dayFirst[3], dayFirst[1]] : [dayFirst[1], dayFirst[3]];
    date = dayOfParts(day, month, dayFirst[4]);
  } else {
    const named = MONTH_NAME_DATE.exec(text);
    const month = named ? monthOfName(named[2]) : 0;
    if (named && month > 0) date = dayOfParts(named[1], String(month), named[3]);
  }
  return date ? isoDateText(date) : "";
}

/** How a column writes its numbers: German (1.234,56) or with a decimal point (1,234.56). */
type DecimalMark = "," | ".";

/**
 * The decimal mark of an amount column, judged from all its cells: a comma followed only by digits
 * at the end is German; a point followed by one, two or more than three digits is a decimal point.
 * A column of whole numbers (or of "1.234") is German, as German exports write them.
 */
function decimalMarkOf(cells: Iterable<string>, otherNumbers: () => Iterable<string> = () => []): DecimalMark {
  let points = 0;
  let undecided = 0;
  for (const cell of cells) {
    const number = cell.replace(/[^\d.,]/g, "");
    if (/,\d+$/.test(number) && !/,\d{3}\./.test(number)) return ",";
    if (/\.(?:\d{1,2}|\d{4,})$/.test(number) || /,\d{3}\.\d+$/.test(number) || /^0\.\d+$/.test(number)) points += 1;
    else if (/^\d{1,3}\.\d{3}$/.test(number)) undecided += 1;
  }
  if (points > 0) return ".";
  // Amounts written with three decimals ("3.300", "355.150") could as well be German thousands: the
  // export's other numbers (a rate "0.977273", a fee "1,50") tell how it writes them.
  if (undecided > 0) {
    for (const cell of otherNumbers()) {
      const text = cell.trim();
      if (/^[+-]?\d+,\d+$/.test(text)) return ",";
      if (/^[+-]?\d+\.(?:\d{1,2}|\d{4,})$/.test(text) || /^[+-]?0\.\d+$/.test(text)) return ".";
    }
  }
  return ",";
}

/** The signed number of an amount cell, read with the column's decimal mark; undefined when it is none. */
export function csvAmount(cell: string, mark: DecimalMark): number | undefined {
  // Most cells are a plain German amount ("-1234,56"): read it without the clean-up below.
  if (mark === ",") {
    const cents = plainGermanCents(cell);
    if (cents !== undefined) return round2(cents / 100);
  }
  const plain = mark === "," ? PLAIN_GERMAN_AMOUNT.exec(cell) : null;
  if (plain) {
    const value = round2(Number(`${plain[1]}${plain[2]}.${plain[3]}`));
    return Number.isFinite(value) ? value : undefined;
  }
  // Blanks, the currency's sign ("£", "$", "€") and its code ("EUR", "CHF") stand around the number.
  let text = cell
    .replace(/[\u2212\u2013\u2014]/g, "-")
    // Swiss exports group thousands with an apostrophe ("1'300.00", "1’300.00").
    .replace(/(?<=\d)['\u2019](?=\d{3}(?!\d))/g, "")
    .replace(/\s|\p{Sc}/gu, "")
    .replace(/^([+-]?)[A-Z]{3}(?=[+-]?\d)/i, "$1")
    .replace(/(?<=\d[+-]?)[A-Z]{3}([+-]?)$/i, "$1")
    // Nordic, Swiss and eastern exports write the currency's own short word ("2 500,00 kr", "Fr. 12.50").
    .replace(CURRENCY_WORD_BEFORE, "$1")
    .replace(CURRENCY_WORD_AFTER, "$1");
  if (text === "") return undefined;
  let negative = false;
  if (/^-|-$/.test(text)) negative = true;
  text = text.replace(/^[+-]|[+-]$/g, "");
  // Some banks leave out the zero before the decimal mark ("-,25" for a quarter euro).
  if (/^[.,]\d{1,2}$/.test(text) && text[0] === mark) text = `0${text}`;
  if (!/^\d[\d.,]*$/.test(text)) return undefined;
  const digits = mark === "," ? text.replace(/\./g, "").replace(",", ".") : text.replace(/,/g, "");
  if (!/^\d+(?:\.\d+)?$/.test(digits)) return undefined;
  const value = round2(negative ? -Number(digits) : Number(digits));
  return Number.isFinite(value) ? value : undefined;
}

const PLAIN_GERMAN_AMOUNT = /^(-?)(\d+),(\d+)$/;
// A currency's short word beside the number, its blanks already taken out: the Nordic crown, the
// Swiss franc, the Czech crown, the złoty, the forint, the leu.
const CURRENCY_WORD_BEFORE = /^([+-]?)(?:s?fr\.?|kr\.?)(?=[+-]?\d)/i;
const CURRENCY_WORD_AFTER = /(?<=\d[+-]?)(?:kr\.?|s?fr\.?|kč|zł|ft|lei)([+-]?)$/i;

/**
 * The signed cents of a plain German amount with one or two decimals and up to 13 whole digits
 * ("-1234,56"), read digit by digit; undefined for any other text. Divided by 100 they give the
 * very number that the amount's text with a decimal point would.
 */
function plainGermanCents(cell: string): number | undefined {
  const length = cell.length;
  const negative = cell.charCodeAt(0) === MINUS;
  let index = negative ? 1 : 0;
  let whole = 0;
  const wholeStart = index;
  for (let code = cell.charCodeAt(index); code >= DIGIT_ZERO && code <= DIGIT_NINE; code = cell.charCodeAt(++index)) {
    whole = whole * 10 + (code - DIGIT_ZERO);
  }
  const wholeDigits = index - wholeStart;
  if (wholeDigits === 0 || wholeDigits > 13 || cell.charCodeAt(index) !== COMMA) return undefined;
  const decimals = length - index - 1;
  if (decimals !== 1 && decimals !== 2) return undefined;
  let fraction = 0;
  for (index += 1; index < length; index += 1) {
    const code = cell.charCodeAt(index);
    if (code < DIGIT_ZERO || code > DIGIT_NINE) return undefined;
    fraction = fraction * 10 + (code - DIGIT_ZERO);
  }
  const cents = whole * 100 + (decimals === 1 ? fraction * 10 : fraction);
  return negative ? -cents : cents;
}

const MINUS = 0x2d;
const COMMA = 0x2c;
const DIGIT_ZERO = 0x30;
const DIGIT_NINE = 0x39;

const DEBIT_MARKER = /^(?:s|soll|d|debit|db|belastung|-)$/i;
const CREDIT_MARKER = /^(?:h|haben|c|credit|cr|gutschrift|\+)$/i;

/** Opening and closing balances and the totals of a period that some exports write as rows of the booking table. */
// The cell holds the balance or total word alone, with at most its date ("Saldo vom 31.03.2026:"):
// a purpose such as "Übertrag Girokonto" is a booking.
const BALANCE_ROW =
  /^(?:anfangssaldo|endsaldo|schlusssaldo|alter saldo|neuer saldo|saldo|kontostand|tagessaldo|saldovortrag|ubertrag|balance|opening balance|closing balance|solde|solde initial|solde final|summe|summen|gesamtsumme|zwischensumme|umsatzsumme|umsatztotal|total|totals|subtotal|sous-total|totaal)(?: (?:vom|per|zum|am))?(?: ?\d{1,2}\.\d{1,2}\.\d{2,4})?:?$/;

const IBAN = /^[A-Z]{2}\d{2}[A-Z0-9]{10,30}$/;

function ibanOf(cell: string): string {
  // Most IBAN cells are written compact and in capitals already.
  if (IBAN.test(cell)) return cell;
  // A name or a purpose is told at its first characters, without building the compact text.
  if (!mayBeIban(cell)) return "";
  const compact = cell.replace(/\s/g, "").toUpperCase();
  return IBAN.test(compact) ? compact : "";
}

/**
 * Whether a cell may still be an IBAN once its white space is removed and its letters are made
 * capitals: false when its first four other characters are plain ASCII and not two letters and two
 * digits, or one of them stays beyond ASCII as a capital ("ä" of a name). Any other character
 * beyond ASCII ("ß" is "SS" as capitals) leaves the question to the full test.
 */
function mayBeIban(cell: string): boolean {
  let seen = 0;
  for (let index = 0; index < cell.length && seen < 4; index += 1) {
    const code = cell.charCodeAt(index);
    if (code >= 0x80) {
      if (WHITE_SPACE.test(cell[index])) continue;
      const capital = cell[index].toUpperCase();
      return capital.length !== 1 || capital.charCodeAt(0) < 0x80;
    }
    if (code === 0x20 || (code >= 0x09 && code <= 0x0d)) continue;
    const letter = (code >= 0x41 && code <= 0x5a) || (code >= 0x61 && code <= 0x7a);
    const digit = code >= DIGIT_ZERO && code <= DIGIT_NINE;
    if (seen < 2 ? !letter : !digit) return false;
    seen += 1;
  }
  return seen === 4;
}

/**
 * A SEPA purpose written with its field tags ("EREF+… SVWZ+Miete März") is the text after "SVWZ+".
 * The purpose comes collapsed (its cells are), and stays as it is without such tags.
 */
function purposeText(text: string): string {
  if (!text.includes("SVWZ+")) return text;
  const sepa = /SVWZ\+\s*(.*?)(?:\s*(?:ABWA|ABWE|EREF|MREF|CRED|IBAN|BIC)\+.*)?$/s.exec(text);
  return collapse(sepa ? sepa[1] : text);
}

// A part of an address that gives the postcode and town, also after a country code ("4001 Basel", "CH - 1203 GENEVE").
const POSTCODE_AND_TOWN = /^(?:[A-Z]{2}\s*-\s*)?\d{4,5}\s+\p{Lu}/u;
const NAME_CELL = /^\p{L}[\p{L}\s.&'-]{1,60}$/u;

const hasPostcodeAndTown = (text: string) => text.split(/[;,]/).some((part) => POSTCODE_AND_TOWN.test(part.trim()));

/**
 * The counterparty of an export whose numbered description cells hold the booking type, the other
 * party and its address in an order of their own: the name that comes before an address, in the
 * same cell ("John Doe;Weissstrasse 19; 4001 Basel; CH") or as the cell before the address's cell.
 */
function nameBeforeAddress(cells: readonly string[]): string {
  for (const [index, cell] of cells.entries()) {
    const [first, ...rest] = cell.split(";").map((part) => part.trim());
    if (rest.length > 0 && rest.some((part) => POSTCODE_AND_TOWN.test(part)) && NAME_CELL.test(first)) return first;
    const next = cells[index + 1];
    if (next && NAME_CELL.test(cell) && hasPostcodeAndTown(next)) return cell;
  }
  return "";
}

const STREET_AND_NUMBER = /^\p{L}[\p{L}.' -]{2,40} \d{1,4}[a-z]?$/u;
const POSTCODE_TOWN_ONLY = /^(?:[A-Z]{2}\s*-\s*)?\d{4,5} \p{Lu}[\p{L} .-]{1,40}$/u;

/**
 * The name that a purpose writes before the other party's address, its parts apart by commas
 * ("Zahlungsreferenz 88120, Papierhandel Leitner, Linzer Straße 4, 4020 Linz"): the part right
 * before a street with its number that a postcode and town follow. "" without such an address.
 */
function nameBeforeStreetAddress(text: string): string {
  const parts = text.split(/\s*,\s*/).map((part) => part.trim());
  for (let index = 0; index + 2 < parts.length; index += 1) {
    if (!STREET_AND_NUMBER.test(parts[index + 1]) || !POSTCODE_TOWN_ONLY.test(parts[index + 2])) continue;
    return NAME_CELL.test(parts[index]) && !STREET_AND_NUMBER.test(parts[index]) ? parts[index] : "";
  }
  return "";
}

// A cell that holds a name of one to four words and an IBAN and nothing else, as a payment provider
// writes the other party in a column of its own. (In the purpose, words before an IBAN may be the
// purpose's own.)
const NAME_AND_IBAN = /^(\p{L}[\p{L}.&'-]*(?: [\p{L}.&'-]+){0,3})\s+([A-Z]{2}\d{2}[A-Z0-9]{10,30})$/u;

function nameAndIbanCell(cells: readonly string[], columns: Columns): { name: string; iban: string } | undefined {
  for (const [index, cell] of cells.entries()) {
    if (index === columns.at.purpose || columns.supplements.includes(index)) continue;
    const match = NAME_AND_IBAN.exec(collapse(cell));
    if (match) return { name: match[1], iban: match[2] };
  }
  return undefined;
}

/** The row's own account: an IBAN in a column that is not the other party's (the export's account column). */
function ownIbansOf(cells: readonly string[], columns: Columns): string[] {
  const { at } = columns;
  const otherSide = new Set([at.iban, at.payerIban, at.payeeIban, at.partner, at.partnerName, at.purpose, ...columns.supplements]);
  return cells.flatMap((cell, index) => (otherSide.has(index) ? [] : [ibanOf(cell.trim())].filter(Boolean)));
}

/**
 * Whether a name found in the purpose is the one written right after the row's own IBAN: some
 * exports repeat the holder's account and name in a credit's text, and the holder never counts.
 */
function followsOwnIban(name: string, cells: readonly string[], columns: Columns, purposeParts: readonly string[]): boolean {
  if (!name) return false;
  const purpose = collapse(purposeParts.join(" "));
  return ownIbansOf(cells, columns).some((iban) => purpose.includes(`${iban} ${name}`));
}

// A card purchase by the type a neobank or card account writes: "Card Payment", "Kartenzahlung",
// Norwegian "Varekjøp", Danish "Varekøb", Swedish "Korttransaktion" and "Kortköp".
const CARD_PAYMENT_TYPE = /^(?:card[ _-]?payment|kartenzahlung|varekj[oø]p|vareko?[oø]b|korttransaktion|kortk[oö]p)$/i;

// A withdrawal of cash at a machine: the machine's bank, which some exports put in the name column, is
// no counterparty.
const CASH_WITHDRAWAL_TYPE =
  /^(?:auszahlung girocard|auszahlung geldautomat|auszahlung gaa|bargeldauszahlung|barauszahlung|bargeldabhebung|geldautomat|atm|atm withdrawal|cash withdrawal|bankomat)$/;

/**
 * Whether the row is a card payment of an export without any counterparty column whose only text is
 * a description: a neobank describes a card payment by the shop's name alone.
 */
function cardPaymentNamesShop(columns: Columns, bookingType: string, description: string): boolean {
  const { at } = columns;
  if (at.partner >= 0 || at.payer >= 0 || at.payee >= 0 || at.purpose < 0 || columns.supplements.length > 0) return false;
  return columns.descriptionPurpose && CARD_PAYMENT_TYPE.test(bookingType) && !CARD_TEXT_DETAILS.test(description);
}

// What a card's text holds besides the shop: the card's last digits ("*1234"), the day of the
// purchase ("04.03"), a foreign amount or its rate ("EUR 12.50", "Kurs: 11.52"). A text with any of
// them is the card's own line, where the shop's name ends cannot be told.
const CARD_TEXT_DETAILS = /\*\d{4}|\b\d{1,2}\.\d{1,2}\b|\b\d+[.,]\d{2}\b|:/;

interface Reading {
  columns: Columns;
  mark: DecimalMark;
  /** The account holder's names (`nameKey`), from the file's head: never the counterparty. */
  holders: ReadonlySet<string>;
  /** The date columns write the month first. */
  monthFirst: boolean;
  /** A card account's export that writes charges as positive amounts and the holder's payments as negative ones. */
  chargesPositive: boolean;
  /** An export that marks its credits ("+", "CR") and no debit: an amount without a mark is money out. */
  unmarkedDebits: boolean;
}

const PLUS_SIGN = /^\+|\+$/;
const MINUS_SIGN = /^-|-$/;

/**
 * Whether the amounts of a section mark their credits alone: some carry a plus sign or a credit
 * marker ("+ £1,100.00", "CR"), none a minus or a debit marker. Such an export (a card account's,
 * mostly) writes its charges without a sign, so an unmarked amount there is money out.
 */
function marksCreditsOnly(records: CsvTable, start: number, end: number, columns: Columns): boolean {
  const { at } = columns;
  if (at.amount < 0) return false;
  let credits = 0;
  let unmarked = 0;
  for (let index = start; index < end; index += 1) {
    const cells = records.cells(index);
    const [, amountText, markerInCell] = amountAndMarker((cells[at.amount] ?? "").trim());
    const text = amountText.replace(/[\u2212\u2013\u2014]/g, "-").replace(/\s|\p{Sc}/gu, "");
    // A row of 0,00 (a notice) says nothing of how the amounts are signed.
    if (!/[1-9]/.test(text)) continue;
    const marker = markerInCell ?? (at.marker >= 0 ? (cells[at.marker] ?? "").trim() : "");
    if (MINUS_SIGN.test(text) || DEBIT_MARKER.test(marker)) return false;
    if (PLUS_SIGN.test(text) || CREDIT_MARKER.test(marker)) credits += 1;
    else unmarked += 1;
  }
  return credits > 0 && unmarked > 0;
}

// The holder's payment of a card bill, as card issuers describe it in their exports.
const CARD_BILL_PAYMENT = /^(?:ihre zahlung|zahlung erhalten|zahlung\/uberweisung erhalten|ihre einzahlung|payment received|thank you for your payment|votre paiement)\b/;

/**
 * Whether a card account's export writes its charges as positive amounts: the holder's payment of
 * the bill, which is money in, stands there with a minus; or, where no row is such a payment, every
 * row names the merchant the card paid and no amount carries a minus. Only an export with a card
 * column is so judged; a bank account's debit never turns into a credit this way.
 */
function writesChargesPositive(records: CsvTable, start: number, end: number, columns: Columns, mark: DecimalMark): boolean {
  const { at } = columns;
  if (at.card < 0 || at.amount < 0) return false;
  if (columns.merchants && chargesToMerchantsOnly(records, start, end, columns, mark)) return true;
  for (let index = start; index < end; index += 1) {
    const cells = records.cells(index);
    const text = fold(collapse([cells[at.purpose], cells[at.bookingType]].filter(Boolean).join(" ")));
    if (!CARD_BILL_PAYMENT.test(text)) continue;
    const amount = csvAmount((cells[at.amount] ?? "").trim(), mark);
    if (amount !== undefined && amount !== 0) return amount < 0;
  }
  return false;
}

/** Whether every booking row of a section names its merchant and has an amount without a minus, not all of them 0. */
function chargesToMerchantsOnly(records: CsvTable, start: number, end: number, columns: Columns, mark: DecimalMark): boolean {
  const { at } = columns;
  let charges = 0;
  for (let index = start; index < end; index += 1) {
    const cells = records.cells(index);
    const amount = csvAmount((cells[at.amount] ?? "").trim(), mark);
    if (amount === undefined) continue;
    if (amount < 0 || collapse(cells[at.partner] ?? "") === "") return false;
    if (amount > 0) charges += 1;
  }
  return charges > 0;
}

const PLANNED_STATUS = /^(?:umsatz )?(?:vorgemerkt|vorgemerkte|vormerkung|geplant|geplante|planned|pending|offen|noch nicht gebucht)\b/;
// A payment the provider declined or took back never moved money.
const VOID_STATUS = /^(?:declined|reverted|reversed|failed|cancelled|canceled|abgelehnt|fehlgeschlagen|storniert)$/;

// Booking types that stand in a counterparty's column without naming anyone ("Bank Transfer").
// A cash withdrawal names no one either: the money goes to the holder's own pocket.
const BOOKING_TYPE_AS_NAME =
  /^(?:bank transfer|transfer|payment|card payment|(?:atm |cash )?withdrawal|atm|cash|top ?up|exchange|fee|fees|interest|deposit|refund|cashback|uberweisung|gutschrift|lastschrift|kartenzahlung|bargeldauszahlung|bargeldabhebung|barauszahlung|bargeld|geldautomat|auszahlung geldautomat)$/;

// An export names the same counterparties in many rows: each name is judged once.
const bookingTypeNames = new Map<string, boolean>();

/** Whether a name cell holds a booking type ("Card Payment", "Überweisung") rather than a name. */
function isBookingTypeName(name: string): boolean {
  if (name === lastName.name) return lastName.typeName;
  let typeName = bookingTypeNames.get(name);
  if (typeName === undefined) {
    if (bookingTypeNames.size >= REMEMBERED_DATES) bookingTypeNames.clear();
    typeName = BOOKING_TYPE_AS_NAME.test(fold(name).replace(/[^a-z ]/g, ""));
    bookingTypeNames.set(name, typeName);
  }
  lastName.name = name;
  lastName.typeName = typeName;
  return typeName;
}

const lastName = { name: "", typeName: false };

// An export writes the same few status texts in every row: each is judged once.
const skippedStatuses = new Map<string, boolean>();

/** Whether a status cell says the booking is planned only or void. */
function isSkippedStatus(cell: string): boolean {
  // Most rows repeat the status of the row before.
  if (cell === lastStatus.cell) return lastStatus.skipped;
  let skipped = skippedStatuses.get(cell);
  if (skipped === undefined) {
    if (skippedStatuses.size >= REMEMBERED_DATES) skippedStatuses.clear();
    const folded = fold(cell);
    skipped = PLANNED_STATUS.test(folded) || VOID_STATUS.test(folded);
    skippedStatuses.set(cell, skipped);
  }
  lastStatus.cell = cell;
  lastStatus.skipped = skipped;
  return skipped;
}

const lastStatus = { cell: "", skipped: false };

// A description cell may close with a comma that belongs to no name ("Restaurant,").
const TRAILING_PUNCTUATION = /[\s,;:]+$/;

const AMOUNT_AND_MARKER = /^(.*?)(?:\s+([SH]))?$/;
const LINE_TERMINATOR = /[\n\r\u2028\u2029]/;

/** An amount cell's text and the debit/credit marker written after it ("89,90 S"), if any. */
function amountAndMarker(cell: string): [string, string, string | undefined] {
  // Without a marker letter at its end, and on one line, the whole cell is the amount.
  const last = cell.charCodeAt(cell.length - 1);
  if (last !== 0x53 && last !== 0x48 && !LINE_TERMINATOR.test(cell)) return [cell, cell, undefined];
  const [whole, amountText, marker] = AMOUNT_AND_MARKER.exec(cell) ?? ["", "", undefined];
  return [whole, amountText, marker];
}

function readBooking(cells: readonly string[], reading: Reading): CsvBooking | "no-booking" | "skip" {
  const { columns, mark } = reading;
  const { at } = columns;
  // Dates, amounts, markers and IBANs are read from the trimmed cell; texts are collapsed.
  const raw = (index: number) => (index >= 0 && index < cells.length ? cells[index].trim() : "");
  const cell = (index: number) => (index >= 0 && index < cells.length ? collapse(cells[index]) : "");
  // A row that leaves its booking date empty (a neobank's completion time not filled in) is dated by
  // the table's other date column; a date cell with a text ("offen") is never read that way.
  const date = csvDate(raw(at.date), reading.monthFirst) || (raw(at.date) === "" ? csvDate(raw(at.valueDate), reading.monthFirst) : "");

  let amount: number | undefined;
  if (at.amount >= 0) {
    // Some exports write the debit/credit marker into the amount cell ("89,90 S").
    const [, amountText, markerInCell] = amountAndMarker(raw(at.amount));
    amount = csvAmount(amountText, mark);
    const marker = markerInCell ?? raw(at.marker);
    if (amount !== undefined && DEBIT_MARKER.test(marker)) amount = -Math.abs(amount);
    else if (amount !== undefined && CREDIT_MARKER.test(marker)) amount = Math.abs(amount);
    else if (amount !== undefined && reading.unmarkedDebits && !PLUS_SIGN.test(amountText.replace(/\s|\p{Sc}/gu, ""))) amount = -Math.abs(amount);
    if (amount !== undefined && reading.chargesPositive) amount = -amount;
    // A fee in a column of its own is charged on top of the amount.
    const fee = at.fee >= 0 ? csvAmount(raw(at.fee), mark) : undefined;
    if (amount !== undefined && fee) amount = Math.round((amount - Math.abs(fee)) * 100) / 100;
  } else {
    const debit = csvAmount(raw(at.debit), mark);
    const credit = csvAmount(raw(at.credit), mark);
    if (debit !== undefined || credit !== undefined) {
      amount = round2(Math.abs(credit ?? 0) - Math.abs(debit ?? 0));
    }
  }

  // Cells after the header's last column continue the purpose (some exports write one cell per
  // purpose line without naming them).
  const purposeParts = [cell(at.purpose)];
  for (const index of columns.supplements) purposeParts.push(cell(index));
  for (let index = columns.width; index < cells.length; index += 1) purposeParts.push(cell(index));
  const purpose = purposeText(purposeParts.length === 1 ? purposeParts[0] : purposeParts.filter(Boolean).join(" "));
  const bookingType = cell(at.bookingType);

  // Lines around the table (preamble, footer, a repeated header) carry neither date nor amount.
  if (!date && amount === undefined) return "skip";
  // A planned booking may say so in place of its date ("offen").
  if (!date && PLANNED_STATUS.test(fold(raw(at.date)))) return "skip";
  // The figures under a head of balances and sums are no booking.
  if (!date && columns.balanceHead) return "skip";
  if (!date || amount === undefined) return "no-booking";

  // Rows of a "vorgemerkt" status are not booked yet; the bank books them later under their own date.
  if (at.status >= 0 && isSkippedStatus(raw(at.status))) return "skip";
  if (columns.balanceEffect >= 0 && NO_BALANCE_EFFECT.test(raw(columns.balanceEffect))) return "skip";

  const ownName = cell(at.ownName);
  const ownKey = ownName ? nameKey(ownName) : "";
  const noHolders = reading.holders.size === 0 && ownName === "";
  const notHolder = (name: string) => {
    if (isBookingTypeName(name)) return "";
    if (!name || noHolders) return name;
    const key = nameKey(name);
    return reading.holders.has(key) || (ownName !== "" && key === ownKey) ? "" : name;
  };
  const notOwnAccountName = (name: string) => (followsOwnIban(name, cells, columns, purposeParts) ? "" : notHolder(name));
  // A counterparty column that holds the other party's account leaves the name to a name column beside it.
  const partnerCell = ibanOf(raw(at.partner)) || raw(at.partner) === "" ? cell(at.partnerName) : cell(at.partner);
  const fromColumns =
    amount < 0 ? notHolder(cell(at.payee)) || notHolder(partnerCell) : notHolder(cell(at.payer)) || notHolder(partnerCell);
  const namedWithIban = fromColumns ? undefined : nameAndIbanCell(cells, columns);
  const named =
    fromColumns ||
    (namedWithIban ? notHolder(namedWithIban.name) : "") ||
    (columns.numberedDescriptions ? notHolder(nameBeforeAddress(purposeParts)) : "") ||
    (cardPaymentNamesShop(columns, bookingType, cell(at.purpose)) ? notHolder(cell(at.purpose)) : "") ||
    notOwnAccountName(partnerFromPurpose(purposeParts.join(" "), amount)) ||
    // A purpose cell over several lines may set the name on the line below its booking type.
    (raw(at.purpose).includes("\n") ? notHolder(partnerBelowBookingType(raw(at.purpose).split(/\r?\n/))) : "") ||
    // The text with the address may stand in a column of its own beside the purpose ("Text").
    notHolder(nameBeforeStreetAddress(purposeParts.join(", "))) ||
    notHolder(cells.map((value) => nameBeforeStreetAddress(collapse(value))).find(Boolean) ?? "");
  const partner = bookingType !== "" && CASH_WITHDRAWAL_TYPE.test(fold(bookingType)) ? "" : named.replace(TRAILING_PUNCTUATION, "");
  const iban =
    ibanOf(raw(at.iban)) ||
    ibanOf(raw(at.partner)) ||
    (namedWithIban && partner === namedWithIban.name ? namedWithIban.iban : "") ||
    ibanOf(raw(amount < 0 ? at.payeeIban : at.payerIban)) ||
    ibanOf(raw(amount < 0 ? at.payerIban : at.payeeIban));

  if (!partner && cells.some((value) => BALANCE_ROW.test(fold(collapse(value))))) return "skip";
  // A row of 0,00 is a notice (a statement closing, a change of terms), not a payment, even where
  // it names the bank that sent it.
  if (amount === 0) return "skip";
  return { date, amount, purpose, bookingType, partner, iban };
}

// ---------------------------------------------------------------------------------------------

/** Numbers of the non-empty lines, so that a row can be told by the line it starts on. */
function nonEmptyLineCounter(text: string): (offset: number) => number {
  let lineStart = 0;
  let count = 0;
  return (offset: number) => {
    // Counts the non-empty lines that begin before `offset`; offsets only grow. A line is looked
    // at up to its first character that is not white space.
    while (lineStart < offset) {
      let index = lineStart;
      while (index < text.length && (text[index] === " " || text[index] === "\t" || text[index] === "\r")) index += 1;
      if (index < text.length && text[index] !== "\n") count += 1;
      const end = text.indexOf("\n", index);
      lineStart = end < 0 ? text.length : end + 1;
      if (end < 0) break;
    }
    return count + 1;
  };
}

// Labels in the file's head that name the account holder ("Kunde;Max Muster", "Kontoinhaber:;…",
// "Auftragskonto;…"), in the folded form of the column names.
const HOLDER_LABELS = new Set(["kunde", "kontoinhaber", "inhaber", "auftragskonto", "kontoinhaberin", "name"]);

/** The account holder's names that the lines before the header row give, as `nameKey`s. */
function holderNames(preamble: string, delimiter: string): Set<string> {
  const names = new Set<string>();
  for (const line of preamble.split("\n")) {
    const cells = splitHeaderCells(line, delimiter);
    cells.forEach((label, index) => {
      if (!HOLDER_LABELS.has(columnKey(label))) return;
      const value = cells.slice(index + 1).find((cell) => cell !== "");
      // An account number or IBAN in the "Auftragskonto" row names no one.
      if (!value || !/[A-Za-zÄÖÜäöüß]{2}/.test(value) || ibanOf(value)) return;
      names.add(nameKey(value));
      // A joint account names its holders one after the other ("Max Muster, Erika Muster"); a
      // surname before a first name ("Muster, Max") stays one name.
      const parts = value.split(/\s*(?:,|&|\bund\b|\/)\s*/).filter(Boolean);
      if (parts.length > 1 && parts.every((part) => part.trim().includes(" "))) for (const part of parts) names.add(nameKey(part));
    });
  }
  return names;
}

// A line that heads a section of the export: the planned bookings ("Vorgemerkte Umsätze", "Umsätze
// in den nächsten 14 Tagen") that the bank has not booked yet, or the booked ones.
const PLANNED_SECTION =
  /\b(?:vorgemerkt|vorgemerkte|vormerkungen|geplant|geplante|planned|pending|offene umsatze|noch nicht gebucht|in den (?:nachsten|na) \d+ tagen)\b/;
const BOOKED_SECTION = /\b(?:gebucht|gebuchte|booked|umsatze|buchungen|kontoumsatze)\b/;

/** Whether a line that holds no booking opens a planned (true) or a booked (false) section; undefined when it is no section line. */
function sectionOf(cells: readonly string[]): boolean | undefined {
  // A section's title stands alone in its line (one or two cells), never in a row of the table.
  if (cells.filter((cell) => cell.trim() !== "").length > 2) return undefined;
  const text = collapse(fold(cells.join(" ")));
  if (!text || text.length > 80) return undefined;
  if (PLANNED_SECTION.test(text)) return true;
  if (BOOKED_SECTION.test(text)) return false;
  return undefined;
}

/**
 * The rows of a CSV export, read by its columns; null when the text is no delimited table (then it
 * is a statement's text for the line reader). Every header row switches the columns for the rows
 * below it, and rows of a planned section are not booked.
 */
export function readCsvStatement(input: string): CsvStatementRow[] | null {
  const steps = readCsvStatementInSteps(input);
  let step = steps.next();
  while (!step.done) step = steps.next();
  return step.value;
}

const CARRIAGE_RETURNS_BEFORE_LINE_FEED = /\r+\n/g;

/** How far the reading of a long export has come: records read of all records. */
export interface CsvProgress {
  done: number;
  total: number;
}

/** How many records are read between two reports of progress. */
const RECORDS_PER_STEP = 5_000;

/**
 * `readCsvStatement` in steps: it stops after every few thousand records with its progress, so a
 * caller can show it and let the page breathe between the steps; the result is the same.
 */
/**
 * An export that sets a blank after each delimiter of its header row pads its cells, quoted ones too
 * (`17 Jun 2021 , Money added , "1,000.00" ,`). Such a cell's quotes are moved inside its padding, so
 * that the CSV reader takes the quotes as the cell's own and the comma between them as no delimiter;
 * the text keeps its length, and with it every record's place. The padding is trimmed with the cell.
 */
function quotesInsidePadding(body: string, delimiter: string): string {
  const headerEnd = body.search(/\r?\n/);
  const headerLine = headerEnd < 0 ? body : body.slice(0, headerEnd);
  const gaps = headerLine.split(delimiter).length - 1;
  if (gaps < 2 || headerLine.split(`${delimiter} `).length - 1 < gaps || !body.includes(`${delimiter} `)) return body;
  const d = delimiter === "\t" ? "\\t" : `\\${delimiter}`;
  return body
    .replace(new RegExp(`(^|${d})([ \\t]+)"`, "gm"), `$1"$2`)
    .replace(new RegExp(`"([ \\t]+)(?=${d}|\\r|\\n|$)`, "g"), `$1"`);
}

export function* readCsvStatementInSteps(input: string): Generator<CsvProgress, CsvStatementRow[] | null, void> {
  const unmarked = input.charCodeAt(0) === 0xfeff ? input.slice(1) : input;
  // A line end written as CR LF once more through a conversion of LF to CR LF ("\r\r\n") is still
  // one line end; papaparse would take each carriage return for one of its own.
  const text = unmarked.includes("\r\r\n") ? unmarked.replace(CARRIAGE_RETURNS_BEFORE_LINE_FEED, "\r\n") : unmarked;
  const header = findHeaderRow(text);
  if (!header) {
    // An export without a header row is read by the columns its rows show, when they leave no doubt.
    const named = headerFromRows(text);
    if (!named) {
      // A table is never left to the line reader, which would take any number of a row (a date's
      // year, a balance) for its amount: where its columns are not told with confidence, its rows
      // are shown as rows without a booking. Under a header row whose names tell a date column the
      // rows begin after it; a table without one is shown from its first row.
      const headerAt = unreadableTable(text);
      const tableAt = headerAt >= 0 ? lineAfter(text, headerAt) : delimitedTableStart(text);
      if (tableAt < 0) return null;
      const rowNumberAt = nonEmptyLineCounter(text);
      const rows: CsvStatementRow[] = [];
      let lineStart = tableAt;
      while (lineStart < text.length) {
        const end = text.indexOf("\n", lineStart);
        const raw = text.slice(lineStart, end < 0 ? text.length : end).trim();
        if (raw !== "") rows.push({ rowNumber: rowNumberAt(lineStart), raw });
        lineStart = end < 0 ? text.length : end + 1;
      }
      return rows;
    }
    const rows = yield* readCsvStatementInSteps(`${named}\n${text}`);
    return rows && rows.map((row) => ({ ...row, rowNumber: row.rowNumber - 1 }));
  }

  const preamble = text.slice(0, header.offset);
  const holders = holderNames(preamble, header.delimiter);
  const preambleSection = preamble
    .split("\n")
    .map((line) => sectionOf(splitHeaderCells(line, header.delimiter)))
    .filter((section) => section !== undefined);
  let planned = preambleSection.length > 0 && preambleSection[preambleSection.length - 1] === true;

  const body = quotesInsidePadding(text.slice(header.offset), header.delimiter);
  // The records below the header row; each one's cells are made when they are read.
  const records = readCsvTable(body, header.delimiter, 1);

  // The sections under each header row, each with the decimal mark of its own amount columns.
  const headerAt = new Map<number, Columns>();
  for (let index = 0; index < records.length; index += 1) {
    const width = records.width(index);
    if (width < 2 || width > MAX_HEADER_CELLS) continue;
    // Column names never begin with a digit or a sign; a booking row almost always has such a cell
    // (its date, its amount), so most rows are told from a header without making its cells.
    if (records.someCell(index, startsWithDigitOrSign)) continue;
    const columns = findColumns(records.cells(index).map((cell) => cell.trim()));
    if (isHeader(columns)) headerAt.set(index, columns);
  }
  const readings: Reading[] = [];
  let sectionStart = 0;
  let columns = header.columns;
  const sectionOfRecord: number[] = new Array(records.length);
  const closeSection = (end: number) => {
    const amountColumns = [columns.at.amount, columns.at.debit, columns.at.credit].filter((index) => index >= 0);
    const start = sectionStart;
    const dateColumns = [columns.at.date, columns.at.valueDate];
    const mark = decimalMarkOf(cellsOf(records, start, end, amountColumns), () =>
      cellsOf(records, start, end, [...Array(columns.width).keys()].filter((index) => !amountColumns.includes(index))),
    );
    readings.push({
      columns,
      mark,
      chargesPositive: writesChargesPositive(records, start, end, columns, mark),
      unmarkedDebits: marksCreditsOnly(records, start, end, columns),
      holders: withOwnAccounts(holders, records, start, end, columns.at.ownName),
      // Only dates written with slashes can put the month first.
      monthFirst:
        records.mayHold(start, end, "/") &&
        monthFirstDates(
          cellsOf(records, start, end, dateColumns, hasSlash),
          columns.at.currency >= 0 && inDollarsOnly([...cellsOf(records, start, end, [columns.at.currency])]),
        ),
    });
  };
  for (let index = 0; index < records.length; index += 1) {
    const next = headerAt.get(index);
    if (next) {
      closeSection(index);
      sectionStart = index + 1;
      columns = next;
    }
    sectionOfRecord[index] = readings.length;
  }
  closeSection(records.length);

  const rowNumberAt = nonEmptyLineCounter(text);
  const rows: CsvStatementRow[] = [];
  const balanced: BalancedRow[] = [];
  for (let index = 0; index < records.length; index += 1) {
    if (index > 0 && index % RECORDS_PER_STEP === 0) yield { done: index, total: records.length };
    if (headerAt.has(index)) continue;
    const cells = records.cells(index);
    if (isBlankRecord(cells)) continue;
    const outcome = readBooking(cells, readings[sectionOfRecord[index]]);
    if (outcome === "skip" || outcome === "no-booking") {
      const section = sectionOf(cells);
      if (section !== undefined) {
        planned = section;
        continue;
      }
    }
    if (outcome === "skip" || planned) continue;
    const start = records.start(index);
    const record = body.slice(start, records.end(index));
    const raw = record.includes("\n") ? collapse(record) : record.trim();
    const rowNumber = rowNumberAt(header.offset + start);
    if (outcome !== "no-booking") {
      const reading = readings[sectionOfRecord[index]];
      const balanceAt = reading.columns.at.balance;
      if (balanceAt >= 0) {
        const balance = csvAmount((cells[balanceAt] ?? "").trim(), reading.mark);
        balanced.push({ row: rows.length, section: sectionOfRecord[index], balance });
      }
    }
    rows.push(outcome === "no-booking" ? { rowNumber, raw } : { rowNumber, raw, booking: outcome });
  }
  checkByBalances(rows, balanced);
  return rows;
}

/** A booked row of a section with a balance column, and the balance it shows (undefined where its cell is empty). */
interface BalancedRow {
  row: number;
  section: number;
  balance: number | undefined;
}

const cents = (value: number) => Math.round(value * 100);

/**
 * The document's own arithmetic where an export shows the balance after its bookings: between two
 * rows that show one, the amounts in between (in the file's order, oldest or newest first) add up
 * to the change of the balance. Where every such step adds up only with each amount's sign turned,
 * the export signs its amounts the other way and they are turned. Where all steps add up but one,
 * and that one is a row whose balance did not move while its amount is not zero, the bank has not
 * booked that row (a pending or informational line): it is shown as a row without a booking.
 */
function checkByBalances(rows: CsvStatementRow[], balanced: readonly BalancedRow[]): void {
  const sections = new Map<number, BalancedRow[]>();
  for (const entry of balanced) {
    const list = sections.get(entry.section);
    if (list) list.push(entry);
    else sections.set(entry.section, [entry]);
  }
  for (const entries of sections.values()) {
    const amounts = entries.map((entry) => cents(rows[entry.row].booking!.amount));
    const anchors = entries.flatMap((entry, index) => (entry.balance === undefined ? [] : [index]));
    if (anchors.length < 3) continue;
    const sum = (from: number, to: number) => amounts.slice(from, to + 1).reduce((total, amount) => total + amount, 0);
    const steps = anchors.slice(1).map((b, index) => {
      const a = anchors[index];
      const change = cents(entries[b].balance!) - cents(entries[a].balance!);
      // Oldest first: the rows after a up to b made the change; newest first: the rows from a to before b, the other way.
      return { a, b, forward: sum(a + 1, b), backward: -sum(a, b - 1), change };
    });
    const holding = (direction: "forward" | "backward", sign: number) => steps.filter((step) => sign * step[direction] === step.change).length;
    const forward = holding("forward", 1);
    const backward = holding("backward", 1);
    if (forward === 0 && backward === 0 && (holding("forward", -1) === steps.length || holding("backward", -1) === steps.length)) {
      for (const entry of entries) {
        const booking = rows[entry.row].booking!;
        rows[entry.row] = { ...rows[entry.row], booking: { ...booking, amount: -booking.amount } };
      }
      continue;
    }
    const direction = forward >= backward ? "forward" : "backward";
    const broken = steps.filter((step) => step[direction] !== step.change);
    if (broken.length === 0 || steps.length - broken.length < 2) continue;
    // The row whose balance stayed as it was is the one that breaks the steps on both its sides.
    const unmoved = entries.flatMap((entry, index) => {
      const neighbour = direction === "forward" ? index - 1 : index + 1;
      const other = entries[neighbour];
      const still = other !== undefined && entry.balance !== undefined && other.balance !== undefined && cents(entry.balance) === cents(other.balance);
      return still && amounts[index] !== 0 ? [index] : [];
    });
    const explained = broken.every((step) => unmoved.some((index) => (direction === "forward" ? step.b === index : step.a === index)));
    if (!explained) continue;
    for (const index of unmoved) {
      const { rowNumber, raw } = rows[entries[index].row];
      rows[entries[index].row] = { rowNumber, raw };
    }
  }
}

/**
 * The holder's names and the names of the accounts the section's rows belong to: an export of
 * several own accounts books a move between them with the other account's name as payee.
 */
function withOwnAccounts(holders: Set<string>, records: CsvTable, start: number, end: number, column: number): Set<string> {
  if (column < 0) return holders;
  const names = new Set(holders);
  for (const cell of cellsOf(records, start, end, [column])) {
    const name = collapse(cell);
    if (/[A-Za-zÄÖÜäöüß]{2}/.test(name)) names.add(nameKey(name));
  }
  return names;
}

/**
 * The cells of the given columns in the records from `start` to before `end`, row by row; "" where
 * a record is short. Each cell is made when it is asked for: a reader that has seen enough stops.
 */
function* cellsOf(
  records: CsvTable,
  start: number,
  end: number,
  columns: readonly number[],
  only?: (text: string, from: number, to: number) => boolean,
): Generator<string, void, void> {
  for (let index = start; index < end; index += 1) {
    for (let at = 0; at < columns.length; at += 1) {
      if (only && !records.cellMatches(index, columns[at], only)) continue;
      yield records.cell(index, columns[at]) ?? "";
    }
  }
}

/** Whether the text from `from` to `to` holds a "/"; only such dates can put the month first. */
function hasSlash(text: string, from: number, to: number): boolean {
  for (let index = from; index < to; index += 1) if (text.charCodeAt(index) === SLASH) return true;
  return false;
}

const SLASH = 0x2f;

/** Whether every cell of a record is empty or white space. */
function isBlankRecord(cells: readonly string[]): boolean {
  for (const cell of cells) if (cell !== "" && cell.trim() !== "") return false;
  return true;
}

const WHITE_SPACE = /\s/;

/** Whether the cell (or the part of a text from `from` to `to`) begins, after white space, with a digit, "+" or "-". */
function startsWithDigitOrSign(cell: string, from = 0, to = cell.length): boolean {
  // Read by character code: this is asked of every cell up to the first such one of every record.
  for (let index = from; index < to; index += 1) {
    const code = cell.charCodeAt(index);
    if ((code >= 0x30 && code <= 0x39) || code === 0x2b || code === 0x2d) return true;
    const blank = code === 0x20 || (code >= 0x09 && code <= 0x0d) || (code >= 0xa0 && WHITE_SPACE.test(cell[index]));
    if (!blank) return false;
  }
  return false;
}
