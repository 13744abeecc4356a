// The account page at "/konto": the master data of the signed-in account's businesses (the first
// one is also the company profile), further businesses added and removed, the setup tour started
// again and, in the desktop window, the data folder opened. Every change is stored at once and
// announced, so the frame's business selector follows.

import { useEffect, useRef, useState } from "react";
import { restoreAccountMirror } from "../data/accountMirror";
import { appDataForChange, appDataForDisplay } from "../data/appDataStore";
import { browserStorage } from "../data/browserStorage";
import { listBusinesses } from "../data/businesses";
import { isDesktopApp } from "../data/hostBridge";
import { getLocalSession, type LocalSession } from "../data/localAccounts";
import { prepareLogo } from "../data/logos";
import { StoredImage } from "../data/StoredImage";
import { openVaultRootFolder, storedVaultRoot } from "../data/storageService";
import { accountDataKey, APP_DATA_KEY } from "../data/storageKeys";
import type { AppData, Business, CompanyProfile } from "../data/types";
import {
  createBusiness,
  deleteBusiness,
  deleteQuestion,
  saveBusiness,
  storeAccountChange,
  type AccountChange,
} from "./accountOperations";
import {
  businessForEditor,
  CREATE_FORM_HEAD,
  CREATE_FORM_TAIL,
  EDITOR_FORM,
  emptyCreateForm,
  TAX_ADVISOR_FORM,
} from "./businessFields";
import { ModalDialog } from "../books/widgets/ModalDialog";
import { ProfileFields } from "./ProfileFields";
import { joinedDetails } from "./selection";
import { START_SETUP_TOUR_EVENT } from "./tourEvents";
import "./account.css";

const NO_ROOT = "Noch kein Hauptordner eingerichtet. Bitte auf dem Startbildschirm den TOLMEK-Dateiordner auswählen.";

/** The document shown for a key: a signed-in account without stored data starts from a fresh one, never the demo. */
function readAccountData(dataKey: string, signedIn: boolean): AppData {
  return signedIn ? appDataForChange(browserStorage, dataKey).data : appDataForDisplay(browserStorage, dataKey);
}

function pickEditor(data: AppData, wantedId: string | null): { selectedBusinessId: string; editor: Business | null } {
  const businesses = listBusinesses(data);
  const chosen = businesses.find((business) => business.id === wantedId) ?? businesses[0];
  return { selectedBusinessId: chosen?.id ?? "", editor: chosen ? businessForEditor({ ...chosen }) : null };
}

function DataFolderSection() {
  const [folderRoot, setFolderRoot] = useState(() => storedVaultRoot() ?? "");
  const [folderMessage, setFolderMessage] = useState("");
  const open = async () => {
    setFolderMessage("");
    const root = storedVaultRoot() ?? "";
    setFolderRoot(root);
    if (!root) {
      setFolderMessage(NO_ROOT);
      return;
    }
    try {
      if (!(await openVaultRootFolder())) setFolderMessage(NO_ROOT);
    } catch (error) {
      // The host rejects with its own text (a string): that names the actual cause. Only a
      // failure without any text falls back to the general one.
      const text = error instanceof Error ? error.message : typeof error === "string" ? error.trim() : "";
      setFolderMessage(`Dateiordner konnte nicht geöffnet werden: ${text || "Der gespeicherte Ordner ist nicht erreichbar."}`);
    }
  };
  return (
    <section className="card folder-section">
      <p className="eyebrow">Lokaler Dateiordner</p>
      <h2>Hauptordner der Betriebsablage</h2>
      <p>
        {
          "Das ist der Startordner der lokalen TOLMEK-Ablage. Darunter legt die App die Dateien pro Betrieb, Jahr und Monat ab: Belege, Eingangsordner, verarbeitete Dateien, Kontoauszüge, Logos und Office-Dokumente. Es wird nichts automatisch in eine Cloud hochgeladen."
        }
      </p>
      {folderRoot && <p className="folder-root">{folderRoot}</p>}
      <button type="button" className="button secondary" onClick={() => void open()}>
        Dateiordner öffnen
      </button>
      {folderMessage && <p className="message-line">{folderMessage}</p>}
    </section>
  );
}

function CreateBusinessDialog({
  form,
  onChange,
  onCancel,
  onSave,
}: {
  form: CompanyProfile;
  onChange: (form: CompanyProfile) => void;
  onCancel: () => void;
  onSave: () => void;
}) {
  return (
    <ModalDialog className="modal create-dialog" labelledBy="create-business-title" onCancel={onCancel}>
      <button type="button" className="modal-close" aria-label="Schließen" onClick={onCancel}>
        ×
      </button>
      <p className="eyebrow">Zusatzbetrieb</p>
      <h2 id="create-business-title">Betrieb anlegen</h2>
      <p className="modal-text">Diese Daten trennen Kontoauszüge, Belege und UStVA-Zahlen sauber nach Betrieb.</p>
      <div className="form-grid">
        <ProfileFields items={CREATE_FORM_HEAD} value={form} onChange={onChange} descriptions="tooltip" />
      </div>
      <fieldset className="sub-box">
        <legend>Steuerberater (optional)</legend>
        <div className="form-grid">
          <ProfileFields items={TAX_ADVISOR_FORM} value={form} onChange={onChange} descriptions="tooltip" />
        </div>
      </fieldset>
      <div className="form-grid">
        <ProfileFields items={CREATE_FORM_TAIL} value={form} onChange={onChange} descriptions="tooltip" />
      </div>
      <div className="button-row end">
        <button type="button" className="button secondary" onClick={onCancel}>
          Abbrechen
        </button>
        <button type="button" className="button primary" onClick={onSave}>
          Betrieb speichern
        </button>
      </div>
    </ModalDialog>
  );
}

export function CloudAccountClient() {
  const [signedIn, setSignedIn] = useState<LocalSession | null>(null);
  const [data, setData] = useState<AppData | null>(null);
  const [selectedBusinessId, setSelectedBusinessId] = useState("");
  const [editor, setEditor] = useState<Business | null>(null);
  const [createOpen, setCreateOpen] = useState(false);
  const [createForm, setCreateForm] = useState<CompanyProfile>(emptyCreateForm);
  const [message, setMessage] = useState("");
  // The editor's business, for a new read of the data to keep it.
  const editorId = useRef<string | null>(null);
  useEffect(() => {
    editorId.current = editor?.id ?? null;
  }, [editor]);
  const dataKey = signedIn ? accountDataKey(signedIn.userId) : APP_DATA_KEY;
  const canChange = signedIn !== null;

  useEffect(() => {
    let present = true;
    void restoreAccountMirror().finally(() => {
      if (!present) return;
      try {
        setSignedIn(getLocalSession(browserStorage));
      } catch {
        setSignedIn(null);
      }
    });
    return () => {
      present = false;
    };
  }, []);

  /** Shows a document with the wanted business in the editor (the first one when it is gone). */
  const show = (shown: AppData, wantedId: string | null) => {
    const picked = pickEditor(shown, wantedId);
    setData(shown);
    setSelectedBusinessId(picked.selectedBusinessId);
    setEditor(picked.editor);
  };

  // Read again whenever the data key changes (from the anonymous key to the account's once known).
  useEffect(() => {
    const timer = setTimeout(() => show(readAccountData(dataKey, canChange), editorId.current), 0);
    return () => clearTimeout(timer);
  }, [dataKey, canChange]);

  const apply = (change: AccountChange) => {
    if (!change.ok) {
      setMessage(change.error);
      return;
    }
    try {
      show(storeAccountChange(browserStorage, dataKey, change.data), change.selectId);
      setMessage(change.message);
    } catch (error) {
      setMessage(error instanceof Error ? error.message : String(error));
    }
  };

  const selectBusiness = (business: Business) => {
    setSelectedBusinessId(business.id);
    setEditor(businessForEditor({ ...business }));
    setMessage("");
  };

  // Every change starts from the document as stored now, not from the copy read when the page
  // opened: the header (a month chosen meanwhile) or another window may have written since.
  const storedNow = () => readAccountData(dataKey, canChange);

  const removeSelected = () => {
    if (!data || !editor) return;
    if (!window.confirm(deleteQuestion(editor.name || "Betrieb"))) return;
    apply(deleteBusiness(browserStorage, storedNow(), editor.id));
  };

  const saveCreated = () => {
    if (!data) return;
    const change = createBusiness(storedNow(), createForm);
    apply(change);
    if (change.ok) {
      setCreateForm(emptyCreateForm());
      setCreateOpen(false);
    }
  };

  const changeLogo = async (file: File | undefined) => {
    if (!file) return;
    try {
      const logoDataUrl = await prepareLogo(file);
      setEditor((current) => (current ? { ...current, logoDataUrl, logoFileName: file.name } : current));
    } catch (error) {
      // The editor keeps its former logo; the user learns why the new one was not taken.
      setMessage(error instanceof Error ? error.message : String(error));
    }
  };

  const businesses = data ? listBusinesses(data) : [];
  const isMain = editor !== null && businesses[0]?.id === editor.id;

  return (
    <div className="account-page">
      <section className="account-head">
        <p className="eyebrow">Konto</p>
        <h1>Betriebe und Ablage</h1>
        <p>
          Hier pflegst du die Stammdaten deiner Betriebe und siehst, wo TOLMEK deine Dateien ablegt. Anmelden, Abmelden und
          der Wechsel zwischen lokalen Konten passieren auf der Startseite.
        </p>
        {signedIn && (
          <button type="button" className="button secondary" onClick={() => window.dispatchEvent(new Event(START_SETUP_TOUR_EVENT))}>
            Einführung starten
          </button>
        )}
      </section>

      <section className="card business-section">
        <h2>Mehrere Betriebe vorbereiten</h2>
        <p>Die Kopfleiste wechselt nur zwischen vorhandenen Betrieben oder der gemeinsamen Gesamtansicht.</p>
        {!signedIn && (
          <p className="notice">
            Bitte zuerst auf der Startseite ein lokales Konto aktivieren: Betriebe gehören immer zum angemeldeten Konto.
          </p>
        )}
        <div className="sub-box business-choice">
          <div className="sub-box-head">
            <div>
              <h3>Betrieb auswählen</h3>
              <p>Wähle den Betrieb, dessen Daten du ansehen oder bearbeiten möchtest.</p>
            </div>
            <button
              type="button"
              className="button primary"
              disabled={!canChange}
              title={canChange ? "Betrieb anlegen" : "Bitte zuerst lokales Konto aktivieren"}
              onClick={() => setCreateOpen(true)}
            >
              Betrieb anlegen
            </button>
          </div>
          <div className="business-cards">
            {businesses.map((business) => (
              <button
                key={business.id}
                type="button"
                className={business.id === selectedBusinessId ? "choice-card active" : "choice-card"}
                aria-pressed={business.id === selectedBusinessId}
                onClick={() => selectBusiness(business)}
              >
                <strong>{business.name}</strong>
                <span>{joinedDetails([business.businessType, business.city, business.taxOffice], "Betriebsdaten offen")}</span>
              </button>
            ))}
          </div>
        </div>

        {editor && (
          <div className="sub-box business-editor">
            <p className="eyebrow">Konto-Daten</p>
            <h3>{`${editor.name || "Betrieb"} bearbeiten`}</h3>
            <p>
              Diese Angaben gelten nur für den ausgewählten Betrieb und erscheinen in Angeboten, Rechnungen, Exporten und
              UStVA-Auswertungen.
            </p>
            <div className="logo-row">
              {editor.logoDataUrl ? (
                <StoredImage className="logo-image" src={editor.logoDataUrl} alt="Firmenlogo" />
              ) : (
                <span className="logo-placeholder">Logo</span>
              )}
              <label className={canChange ? "button secondary file-button" : "button secondary file-button disabled"}>
                Logo ändern
                <input
                  type="file"
                  accept="image/*"
                  disabled={!canChange}
                  onChange={(event) => {
                    void changeLogo(event.target.files?.[0]);
                    event.target.value = "";
                  }}
                />
              </label>
            </div>
            <div className="form-grid">
              <ProfileFields items={EDITOR_FORM} value={editor} onChange={setEditor} descriptions="tooltip" />
            </div>
            <fieldset className="sub-box">
              <legend>Steuerberaterdaten (optional)</legend>
              <div className="form-grid">
                <ProfileFields items={TAX_ADVISOR_FORM} value={editor} onChange={setEditor} descriptions="tooltip" />
              </div>
            </fieldset>
            <div className="button-row end">
              {!isMain && (
                <button type="button" className="button danger" disabled={!canChange} onClick={removeSelected}>
                  Betrieb löschen
                </button>
              )}
              <button
                type="button"
                className="button primary"
                disabled={!canChange}
                onClick={() => data && apply(saveBusiness(storedNow(), editor))}
              >
                Betrieb speichern
              </button>
            </div>
          </div>
        )}

        <div className="sub-box separation-note">
          <h3>Hinweis zur Trennung</h3>
          <p>
            {
              "Jeder Betrieb speichert eigene Umsätze, Kontoauszüge, Belege, Kunden, Angebote und Rechnungen. Die Gesamtansicht ist nur für Auswertungen gedacht, nicht für die Bearbeitung einzelner Office-Daten."
            }
          </p>
        </div>
        {message && (
          <p className="message-line" role="status">
            {message}
          </p>
        )}
      </section>

      {isDesktopApp() && <DataFolderSection />}

      {createOpen && (
        <CreateBusinessDialog
          form={createForm}
          onChange={setCreateForm}
          onCancel={() => setCreateOpen(false)}
          onSave={saveCreated}
        />
      )}
    </div>
  );
}
