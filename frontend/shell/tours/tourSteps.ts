// What the guided tours say: the setup tour over the header selectors and the navigation, and one
// contextual tour for each of the three work pages. A step names its target by a mark; setup marks
// sit on the attribute `data-tour`, contextual marks on `data-contextual-tour`.

export type TourArea = "sales" | "receipts" | "statements";

export interface TourStep {
  mark: string;
  title: string;
  text: string;
}

export interface TourDefinition {
  /** The attribute the steps' marks are looked up on. */
  attribute: "data-tour" | "data-contextual-tour";
  eyebrow: string;
  title: string;
  text: string;
  /** The step panel's accessible name. */
  panelLabel: string;
  /** Accessible names of the invitation's and the panel's close buttons. */
  closeInvitation: string;
  closePanel: string;
  startLabel: string;
  /** The height the panel is placed with, above or below its target. */
  panelHeight: number;
  panelWidth: number;
  steps: readonly TourStep[];
}

export const SETUP_TOUR: TourDefinition = {
  attribute: "data-tour",
  eyebrow: "Erste Schritte",
  title: "TOLMEK kurz kennenlernen",
  text: "Eine kurze Einführung markiert die wichtigsten Bereiche direkt in der App. Sie verändert keine Daten und kann jederzeit im Konto erneut gestartet werden.",
  panelLabel: "TOLMEK Einführung",
  closeInvitation: "Einführung schließen",
  closePanel: "Einführung beenden",
  startLabel: "Einführung starten",
  panelHeight: 245,
  panelWidth: 360,
  steps: [
    {
      mark: "business",
      title: "Betrieb auswählen",
      text: "Hier wechselst du zwischen deinen Betrieben. Umsätze, Belege, Kontoauszüge, Kunden und Rechnungen bleiben dabei sauber getrennt.",
    },
    {
      mark: "period",
      title: "Bearbeitungsmonat wählen",
      text: "Monat und Jahr steuern den Arbeitsbereich. Die Listen zeigen immer den hier gewählten Zeitraum.",
    },
    {
      mark: "nav-office",
      title: "Office-Dashboard",
      text: "Das Office-Dashboard fasst Angebote, Rechnungsentwürfe, offene Rechnungen und Kunden zusammen.",
    },
    {
      mark: "nav-invoices",
      title: "Rechnungen verwalten",
      text: "Hier erstellst du Rechnungsentwürfe, E-Rechnungen, Gutschriften und Stornos und verfolgst deren Status.",
    },
    {
      mark: "nav-statements",
      title: "Kontoauszüge importieren",
      text: "Kontoauszüge werden per KI ausgelesen. Danach kannst du Buchungen prüfen, Belege zuordnen oder manuell buchen.",
    },
    {
      mark: "nav-receipts",
      title: "Belege verarbeiten",
      text: "Lade Belege hoch oder nutze den monatlichen Eingangsordner. Die KI liest Rechnungsdaten aus und hilft bei der Zuordnung.",
    },
    {
      mark: "nav-ustva",
      title: "UStVA vorbereiten",
      text: "Hier findest du die ermittelten Kennzahlen für deine Umsatzsteuervoranmeldung und die Übernahme in Mein ELSTER.",
    },
    {
      mark: "nav-closing",
      title: "Monat abschließen",
      text: "Der Abschluss zeigt offene Punkte und sperrt einen fertigen Monat. Änderungen und erneutes Öffnen werden protokolliert.",
    },
    {
      mark: "nav-export",
      title: "Druckmappe und Export",
      text: "Zum Schluss erzeugst du die geordnete Druckmappe und die Dateien für deine eigene Ablage oder den Steuerberater.",
    },
  ],
};

function contextualTour(eyebrow: string, title: string, text: string, steps: readonly TourStep[]): TourDefinition {
  return {
    attribute: "data-contextual-tour",
    eyebrow,
    title,
    text,
    panelLabel: `${eyebrow} Tour`,
    closeInvitation: "Bereichsführung schließen",
    closePanel: "Tour beenden",
    startLabel: "Tour starten",
    panelHeight: 255,
    panelWidth: 370,
    steps,
  };
}

export const CONTEXTUAL_TOURS: Readonly<Record<TourArea, TourDefinition>> = {
  sales: contextualTour(
    "Umsätze",
    "Umsätze kurz kennenlernen",
    "Diese kurze Tour erklärt Erfassungsart, Steuersatz, Berechnung und Umsatzliste. Sie legt keinen Umsatz an und verändert keine Werte.",
    [
      {
        mark: "sales-header",
        title: "Umsätze im aktiven Monat",
        text: "Alle Eingaben gehören zum ausgewählten Betrieb und Bearbeitungsmonat. TOLMEK berechnet aus dem Bruttobetrag automatisch Netto und Umsatzsteuer.",
      },
      {
        mark: "sales-entry-type",
        title: "Monats- oder Einzelumsatz",
        text: "Ein Monatsumsatz eignet sich zum Beispiel für Kassen- oder Gastronomieumsätze. Tages- und Einzeleinträge nutzt du, wenn Umsätze getrennt erfasst werden sollen.",
      },
      {
        mark: "sales-vat-rate",
        title: "Steuersatz auswählen",
        text: "Wähle den Steuersatz, der zum Umsatz gehört. Die angebotenen Werte richten sich nach dem Steuerprofil des Betriebs.",
      },
      {
        mark: "sales-save",
        title: "Berechnung prüfen und speichern",
        text: "Nach Eingabe des Bruttobetrags siehst du Netto, Umsatzsteuer und Brutto. Wichtig: Einen bereits aus einem Zahlungseingang übernommenen Umsatz nicht zusätzlich als Monatsumsatz erfassen.",
      },
      {
        mark: "sales-table",
        title: "Gespeicherte Umsätze verwalten",
        text: "Die Liste zeigt nur Umsätze des aktiven Monats. Vorhandene Einträge kannst du hier bearbeiten oder bei einer Fehleingabe löschen.",
      },
    ],
  ),
  receipts: contextualTour(
    "Belege",
    "Belege kurz kennenlernen",
    "Diese kurze Tour zeigt Upload, Eingangsordner, Statusfilter und Belegliste. Sie lädt keine Datei hoch und verändert keine Daten.",
    [
      {
        mark: "receipts-header",
        title: "Belege im aktiven Monat",
        text: "Dieser Bereich gehört immer zum ausgewählten Betrieb und Bearbeitungsmonat. Hier startest du Uploads oder erfasst einen Sonderfall manuell.",
      },
      {
        mark: "receipts-upload",
        title: "Belege per KI auslesen",
        text: "Über diesen Button kannst du mehrere PDFs oder Fotos auswählen. Die KI liest Lieferant, Rechnungsnummer, Datum, Betrag und Umsatzsteuer aus.",
      },
      {
        mark: "receipts-einvoice",
        title: "Empfangene E-Rechnung",
        text: "Hier importierst du eine erhaltene XML-, ZUGFeRD- oder Factur-X-Rechnung als Beleg.",
      },
      {
        mark: "receipts-folder",
        title: "Monatlicher Eingangsordner",
        text: "Fotos oder PDFs aus iCloud, OneDrive oder einem anderen Gerät landen im Eingangsordner des aktuellen Monats und werden nach der Verarbeitung verschoben.",
      },
      {
        mark: "receipts-filters",
        title: "Arbeitsstand filtern",
        text: "Wechsle zwischen offenen, zugeordneten, manuell gebuchten und privaten Belegen, ohne andere Monate zu durchsuchen.",
      },
      {
        mark: "receipts-table",
        title: "Ergebnis prüfen und bearbeiten",
        text: "In der Liste siehst du die erkannten Rechnungsdaten. Von hier öffnest du den Beleg, korrigierst Werte oder buchst Bar- und Kreditkartenzahlungen ohne Bankzuordnung.",
      },
    ],
  ),
  statements: contextualTour(
    "Kontoauszüge",
    "Kontoauszüge kurz kennenlernen",
    "Diese kurze Tour zeigt KI-Import, Monatsübersicht, Filter, Zuordnung und Buchungsliste. Sie importiert nichts und verändert keine Daten.",
    [
      {
        mark: "statements-header",
        title: "Kontoauszüge im aktiven Monat",
        text: "Die Ansicht gehört immer zum ausgewählten Betrieb und Bearbeitungsmonat. Eingänge und Ausgänge werden getrennt verarbeitet.",
      },
      {
        mark: "statements-import",
        title: "Kontoauszug per KI importieren",
        text: "Hier wählst du PDF, Foto oder CSV. Die KI liest die Buchungen und Rechnungsreferenzen aus; die Auswertung läuft im Hintergrund weiter.",
      },
      {
        mark: "statements-match",
        title: "Belege automatisch zuordnen",
        text: "TOLMEK vergleicht offene Abbuchungen mit den Belegen des Monats und ordnet nur sichere Treffer automatisch zu.",
      },
      {
        mark: "statements-summary",
        title: "Gebuchte und ignorierte Beträge",
        text: "Die vier Werte zeigen getrennt, welche Eingänge und Ausgänge bereits gebucht oder bewusst ignoriert wurden.",
      },
      {
        mark: "statements-controls",
        title: "Buchungen gezielt finden",
        text: "Wechsle zwischen Eingang und Ausgang, suche im Buchungstext und filtere nach offen, gebucht oder ignoriert.",
      },
      {
        mark: "statements-table",
        title: "Buchungen bearbeiten",
        text: "In der Liste siehst du Originaldaten, Notiz, Betrag und Belegstatus. Hier kannst du Belege zuordnen, manuell buchen, bearbeiten oder als privat kennzeichnen.",
      },
    ],
  ),
};

/** The work page each contextual tour belongs to. */
export const CONTEXTUAL_TOUR_PAGES: Readonly<Record<string, TourArea>> = {
  "/umsaetze": "sales",
  "/belege": "receipts",
  "/kontoauszuege": "statements",
};

export function isTourArea(value: unknown): value is TourArea {
  return value === "sales" || value === "receipts" || value === "statements";
}
