// The start page at "/": local accounts are created, signed in, signed out and given a new
// password here. A successful form leads to "/dashboard", where the frame's gate lets the user in.
// Each time the page comes up it also moves oversized logos of the stored books into the data folder.

import { useEffect, useRef, useState, type FormEvent } from "react";
import { Link, useNavigate } from "react-router-dom";
import { restoreAccountMirror, writeAccountMirror } from "../data/accountMirror";
import { browserStorage } from "../data/browserStorage";
import { defaultCompanyProfile } from "../data/company";
import {
  ACCOUNT_NOT_STORED,
  getLocalSession,
  listLocalAccounts,
  signOutLocalAccount,
  type LocalAccount,
  type LocalSession,
} from "../data/localAccounts";
import { prepareLogo } from "../data/logos";
import { StoredImage } from "../data/StoredImage";
import type { CompanyProfile } from "../data/types";
import { BrandLogo, BrandMark } from "./Brand";
import { SIGNUP_FORM } from "./businessFields";
import { migrateStoredLogos } from "./logoMigration";
import { ProfileFields } from "./ProfileFields";
import { PROFILE_NOT_STORED, startFormProblem, submitStartForm, type StartMode } from "./startOperations";
import "./start.css";

const MODES: Array<{ mode: StartMode; label: string; submit: string }> = [
  { mode: "signin", label: "Einloggen", submit: "Einloggen und Dashboard öffnen" },
  { mode: "signup", label: "Konto anlegen", submit: "Konto anlegen und starten" },
  { mode: "reset", label: "Passwort neu", submit: "Passwort speichern und einloggen" },
];

const TILES = ["Kontoauszüge", "Belege", "UStVA"];

function readAccounts(): { signedIn: LocalSession | null; accounts: LocalAccount[] } {
  try {
    return { signedIn: getLocalSession(browserStorage), accounts: listLocalAccounts(browserStorage) };
  } catch {
    return { signedIn: null, accounts: [] };
  }
}

/** The page's head line and lead. */
function StartHead() {
  return (
    <header className="start-head">
      <BrandLogo />
      <h1>UStVA ohne Excel-Chaos.</h1>
      <p className="start-lead">
        Kontoauszüge, Umsätze und Belege an einem Ort sammeln. TOLMEK bereitet deine Zahlen übersichtlich für die
        Umsatzsteuer vor.
      </p>
    </header>
  );
}

/** The dark box beside the sign-in form and the tiles of what the app gathers. */
function StartIntro() {
  return (
    <div className="start-intro">
      <div className="start-dark">
        <BrandMark />
        <p className="eyebrow">Geschützter Einstieg</p>
        <h2>Erst anmelden, dann buchen</h2>
        <p>Dashboard, Belege und Kontoauszüge sind erst nach Login erreichbar.</p>
      </div>
      <div className="start-tiles">
        {TILES.map((tile) => (
          <div className="start-tile" key={tile}>
            {tile}
          </div>
        ))}
      </div>
    </div>
  );
}

/** The business data of a new account with its logo. */
function SignupBusiness({ form, onChange, onLogo }: {
  form: CompanyProfile;
  onChange: (form: CompanyProfile) => void;
  onLogo: (file: File | undefined) => void;
}) {
  return (
    <div className="signup-business">
      <p className="eyebrow">Ersteinrichtung</p>
      <h2>Betriebsdaten anlegen</h2>
      <p>Diese Daten nutzt TOLMEK später für Konto, Rechnungen, Angebote und Auswertungen.</p>
      <label className="button secondary file-button">
        Logo hochladen
        <input
          type="file"
          accept="image/*"
          onChange={(event) => {
            onLogo(event.target.files?.[0]);
            event.target.value = "";
          }}
        />
      </label>
      {form.logoDataUrl && (
        <div className="logo-preview">
          <StoredImage src={form.logoDataUrl} alt="Firmenlogo" />
          <span>{form.logoFileName}</span>
          <span>Logo wird im Konto gespeichert.</span>
        </div>
      )}
      <div className="form-grid">
        <ProfileFields items={SIGNUP_FORM} value={form} onChange={onChange} descriptions="below" />
      </div>
    </div>
  );
}

export function StartAuthClient() {
  const navigate = useNavigate();
  const [mode, setMode] = useState<StartMode>("signin");
  const [signedIn, setSignedIn] = useState<LocalSession | null>(null);
  const [accounts, setAccounts] = useState<LocalAccount[]>([]);
  const [checking, setChecking] = useState(true);
  const [message, setMessage] = useState("");
  const [email, setEmail] = useState("");
  const [password, setPassword] = useState("");
  const [companyForm, setCompanyForm] = useState<CompanyProfile>(() => defaultCompanyProfile());
  const [submitting, setSubmitting] = useState(false);
  const migrationStarted = useRef(false);
  const emailInput = useRef<HTMLInputElement>(null);
  const passwordInput = useRef<HTMLInputElement>(null);

  useEffect(() => {
    let present = true;
    const check = () => {
      if (!present) return;
      const found = readAccounts();
      setSignedIn(found.signedIn);
      setAccounts(found.accounts);
      setChecking(false);
      if (!migrationStarted.current) {
        migrationStarted.current = true;
        void migrateStoredLogos();
      }
    };
    const first = setTimeout(check, 0);
    void restoreAccountMirror().finally(check);
    return () => {
      present = false;
      clearTimeout(first);
    };
  }, []);

  const chooseLogo = async (file: File | undefined) => {
    if (!file) return;
    try {
      const logoDataUrl = await prepareLogo(file);
      setCompanyForm((form) => ({ ...form, logoDataUrl, logoFileName: file.name }));
    } catch (error) {
      // The form keeps its former logo; the user learns why the new one was not taken.
      setMessage(error instanceof Error ? error.message : String(error));
    }
  };

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (submitting) return;
    setMessage("");
    // A password manager may have filled the fields without the page noticing.
    const enteredEmail = emailInput.current?.value ?? email;
    const enteredPassword = passwordInput.current?.value ?? password;
    const problem = startFormProblem(mode, companyForm);
    if (problem) {
      setMessage(problem);
      return;
    }
    setSubmitting(true);
    try {
      const result = await submitStartForm(mode, enteredEmail, enteredPassword, companyForm);
      if (!result.ok) {
        setMessage(result.error);
        return;
      }
      // Without its business data the page stays, so that the message is read.
      setSignedIn(result.session);
      setAccounts(listLocalAccounts(browserStorage));
      void writeAccountMirror();
      if (result.profileStored) navigate("/dashboard");
      else setMessage(PROFILE_NOT_STORED);
    } catch (error) {
      console.error(error);
      setMessage(ACCOUNT_NOT_STORED);
    } finally {
      setSubmitting(false);
    }
  };

  const signOut = async () => {
    signOutLocalAccount(browserStorage);
    setSignedIn(null);
    setAccounts(listLocalAccounts(browserStorage));
    // Awaited, so that a reload right after signing out finds the copy signed out as well.
    await writeAccountMirror();
    setMessage("Du bist abgemeldet. Bitte einloggen, bevor du die Buchhaltung öffnest.");
  };

  const chooseAccount = (account: LocalAccount) => {
    setMode("signin");
    setEmail(account.email);
    setMessage("Passwort eingeben und einloggen.");
  };

  const modeTexts = MODES.find((entry) => entry.mode === mode) ?? MODES[0];

  return (
    <main className="start-page">
      <StartHead />
      <section className="start-panel">
        <StartIntro />
        <div className="account-box">
          {checking ? (
            <p className="checking">
              <span className="spinner" aria-hidden="true" /> Konto wird geprüft...
            </p>
          ) : signedIn ? (
            <div className="signed-in">
              <p className="eyebrow">Eingeloggt als</p>
              <p className="signed-in-name">
                {signedIn.displayName} · {signedIn.email}
              </p>
              <div className="button-row">
                <Link to="/dashboard" className="button primary">
                  Dashboard öffnen
                </Link>
                <button type="button" className="button secondary" onClick={() => void signOut()}>
                  Abmelden
                </button>
              </div>
            </div>
          ) : (
            <form className="auth-form" onSubmit={(event) => void submit(event)} noValidate>
              <div className="mode-switch" role="group" aria-label="Anmeldung">
                {MODES.map((entry) => (
                  <button
                    key={entry.mode}
                    type="button"
                    className={mode === entry.mode ? "mode active" : "mode"}
                    aria-pressed={mode === entry.mode}
                    onClick={() => {
                      // A message about the other form would read as one about this one.
                      if (entry.mode !== mode) setMessage("");
                      setMode(entry.mode);
                    }}
                  >
                    {entry.label}
                  </button>
                ))}
              </div>
              {mode === "signup" && <SignupBusiness form={companyForm} onChange={setCompanyForm} onLogo={(file) => void chooseLogo(file)} />}
              <label className="field">
                <span className="field-label">E-Mail</span>
                <input
                  ref={emailInput}
                  type="email"
                  name="email"
                  autoComplete="username"
                  value={email}
                  onChange={(event) => setEmail(event.target.value)}
                />
              </label>
              <label className="field">
                <span className="field-label">{mode === "reset" ? "Neues Passwort" : "Passwort"}</span>
                <input
                  ref={passwordInput}
                  type="password"
                  name="password"
                  autoComplete={mode === "signin" ? "current-password" : "new-password"}
                  value={password}
                  onChange={(event) => setPassword(event.target.value)}
                />
              </label>
              {mode === "reset" && (
                <p className="notice">
                  Setzt nur das Passwort für dieses Konto neu. Deine gespeicherten TOLMEK-Daten bleiben erhalten.
                </p>
              )}
              <button type="submit" className="button primary wide" disabled={submitting}>
                {modeTexts.submit}
              </button>
              {accounts.length > 0 && (
                <div className="existing-accounts">
                  <p className="eyebrow">Vorhandene Konten</p>
                  {accounts.map((account) => (
                    <button key={account.id} type="button" className="account-chip" onClick={() => chooseAccount(account)}>
                      {account.displayName}
                    </button>
                  ))}
                </div>
              )}
            </form>
          )}
        </div>
        {message && (
          <p className="start-message" role="status">
            {message}
          </p>
        )}
      </section>
    </main>
  );
}
