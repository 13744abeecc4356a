// The frame around every page but the start page: the sign-in gate, the navigation, the header
// with the business and month selectors, the first-start storage dialog and the banners of the
// background jobs. The page itself is the frame's child and comes up only once the gate lets the
// user in. The frame comes up anew with every address (the route gives it the address as key).

import { useCallback, useEffect, useState, type ReactNode } from "react";
import { Link, useNavigate } from "react-router-dom";
import { restoreAccountMirror } from "../data/accountMirror";
import { browserStorage } from "../data/browserStorage";
import { BUSINESS_SELECTION_EVENT } from "../data/businesses";
import { getLocalSession, type LocalSession } from "../data/localAccounts";
import { PERIOD_SELECTION_EVENT, type PeriodSelectionDetail } from "../data/periods";
import { accountDataKey, APP_DATA_KEY } from "../data/storageKeys";
import { BrandLogo, BrandMark } from "./Brand";
import { BusinessPicker } from "./BusinessPicker";
import { BANNER_ORDER, JobBanner } from "./JobBanner";
import { MonthPicker } from "./MonthPicker";
import { isGroupActive, NAVIGATION } from "./navigation";
import {
  chooseBusiness,
  chooseMonth,
  currentMonth,
  EMPTY_BUSINESS_STATE,
  readSelection,
  type BusinessState,
  type MonthChoice,
} from "./selection";
import { StorageLocationDialog } from "./StorageLocationDialog";
import { GuidedTours } from "./tours/GuidedTours";
import { needsStorageChoice } from "./storageSetting";
import "./shell.css";

const SELECTION_NOT_STORED = "Die Auswahl konnte nicht gespeichert werden und bleibt unverändert.";

/** The addresses inside the frame that need no sign-in ("/" is the start page, outside the frame). */
const PUBLIC_ADDRESSES = new Set(["/", "/konto"]);

function dataKeyOf(session: LocalSession | null): string {
  return session ? accountDataKey(session.userId) : APP_DATA_KEY;
}

interface GateState {
  ready: boolean;
  signedIn: LocalSession | null;
  selectedMonth: MonthChoice;
  businessState: BusinessState;
  storageDialogOpen: boolean;
}

/** One run of the sign-in check: who is signed in, what the header shows, whether the dialog opens. */
function checkSignIn(gated: boolean): GateState {
  let signedIn: LocalSession | null;
  let selection = { selectedMonth: currentMonth(), businessState: EMPTY_BUSINESS_STATE };
  try {
    signedIn = getLocalSession(browserStorage);
    selection = readSelection(browserStorage, dataKeyOf(signedIn));
  } catch {
    return { ready: true, signedIn: null, ...selection, storageDialogOpen: false };
  }
  const storageDialogOpen = Boolean(signedIn && gated && needsStorageChoice(browserStorage, dataKeyOf(signedIn)));
  return { ready: true, signedIn, ...selection, storageDialogOpen };
}

function Navigation({ address, variant }: { address: string; variant: "column" | "strip" }) {
  return (
    <nav className={variant === "column" ? "nav-column print-hidden" : "nav-strip"} aria-label="Navigation">
      {variant === "column" && (
        <Link to="/" className="nav-logo">
          <BrandLogo />
        </Link>
      )}
      {NAVIGATION.map((group) => {
        const groupActive = isGroupActive(group, address);
        return (
          <div className={groupActive ? "nav-group active" : "nav-group"} key={group.label}>
            <span className="nav-group-label">{group.label}</span>
            {group.entries.map((entry) => (
              <Link
                key={entry.target}
                to={entry.target}
                title={entry.label}
                className={entry.target === address ? "nav-entry active" : "nav-entry"}
                aria-current={entry.target === address ? "page" : undefined}
                data-tour={entry.tourMark}
              >
                {entry.label}
              </Link>
            ))}
          </div>
        );
      })}
    </nav>
  );
}

function CentredPanel({ children }: { children: ReactNode }) {
  return (
    <div className="centred-page">
      <div className="centred-panel">{children}</div>
    </div>
  );
}

export function AppShell({ address, children }: { address: string; children?: ReactNode }) {
  const gated = !PUBLIC_ADDRESSES.has(address);
  const navigate = useNavigate();
  const [state, setState] = useState<GateState>({
    ready: false,
    signedIn: null,
    selectedMonth: currentMonth(),
    businessState: EMPTY_BUSINESS_STATE,
    storageDialogOpen: false,
  });
  const { ready, signedIn, selectedMonth, businessState, storageDialogOpen } = state;
  const dataKey = dataKeyOf(signedIn);

  // The check runs at once and again once the browser database's copy of the accounts is merged.
  useEffect(() => {
    let present = true;
    const run = () => {
      if (!present) return;
      const result = checkSignIn(gated);
      setState(result);
      if (!result.signedIn && gated) navigate("/", { replace: true });
    };
    const first = setTimeout(run, 0);
    void restoreAccountMirror().finally(run);
    return () => {
      present = false;
      clearTimeout(first);
    };
  }, [gated, navigate]);

  // Any sender may change the businesses (the account page, for one): read them again.
  useEffect(() => {
    const reload = () => setState((current) => ({ ...current, ...readSelection(browserStorage, dataKeyOf(current.signedIn)), selectedMonth: current.selectedMonth }));
    window.addEventListener(BUSINESS_SELECTION_EVENT, reload);
    return () => window.removeEventListener(BUSINESS_SELECTION_EVENT, reload);
  }, []);

  // A page that moves the work area to another month (a sale saved into it) announces the month;
  // the header shows it at once.
  useEffect(() => {
    const follow = (event: Event) => {
      const { year, month } = (event as CustomEvent<Partial<PeriodSelectionDetail> | null>).detail ?? {};
      if (typeof year !== "number" || typeof month !== "number" || !Number.isInteger(year) || !Number.isInteger(month)) return;
      if (month < 1 || month > 12) return;
      setState((current) =>
        current.selectedMonth.year === year && current.selectedMonth.month === month ? current : { ...current, selectedMonth: { year, month } },
      );
    };
    window.addEventListener(PERIOD_SELECTION_EVENT, follow);
    return () => window.removeEventListener(PERIOD_SELECTION_EVENT, follow);
  }, []);

  // A choice that could not be stored leaves the header as it was and says so.
  const [selectionError, setSelectionError] = useState("");

  const pickBusiness = useCallback(
    (businessId: string) => {
      try {
        const next = chooseBusiness(browserStorage, dataKey, selectedMonth, businessId);
        setState((current) => ({ ...current, businessState: next }));
        setSelectionError("");
      } catch {
        setSelectionError(SELECTION_NOT_STORED);
      }
    },
    [dataKey, selectedMonth],
  );

  const pickMonth = useCallback(
    (choice: MonthChoice) => {
      try {
        const next = chooseMonth(browserStorage, dataKey, choice, businessState.activeBusinessId);
        setState((current) => ({ ...current, selectedMonth: choice, businessState: next }));
        setSelectionError("");
      } catch {
        setSelectionError(SELECTION_NOT_STORED);
      }
    },
    [dataKey, businessState.activeBusinessId],
  );

  const storageStored = useCallback(() => setState((current) => ({ ...current, storageDialogOpen: false })), []);

  if (gated && !ready) {
    return (
      <CentredPanel>
        <span className="spinner" aria-hidden="true" /> Login wird geprüft...
      </CentredPanel>
    );
  }
  if (gated && !signedIn) {
    return (
      <CentredPanel>
        <h1 className="panel-title">Bitte zuerst einloggen</h1>
        <p>Dashboard, Belege und Kontoauszüge sind erst nach Anmeldung erreichbar.</p>
        <Link to="/" className="button primary">
          Zur Anmeldung
        </Link>
      </CentredPanel>
    );
  }

  return (
    <div className="shell">
      <Navigation address={address} variant="column" />
      <div className="shell-main">
        <header className="shell-header print-hidden">
          <div className="shell-header-row">
            <Link to="/" className="header-mark">
              <BrandMark />
            </Link>
            {signedIn && (
              <div className="header-pickers">
                <BusinessPicker state={businessState} onPick={pickBusiness} />
                <MonthPicker selected={selectedMonth} onChange={pickMonth} />
              </div>
            )}
            <Link to="/" className="header-start" title="Zur Anmeldung und Abmeldung">
              Start
            </Link>
          </div>
          <Navigation address={address} variant="strip" />
          {selectionError && (
            <p role="alert" className="header-message">
              {selectionError}
            </p>
          )}
        </header>
        <div className="job-banners">
          {BANNER_ORDER.map((kind) => (
            <JobBanner kind={kind} key={kind} />
          ))}
        </div>
        <main className="shell-page">{children}</main>
      </div>
      {storageDialogOpen && signedIn && <StorageLocationDialog dataKey={dataKey} onStored={storageStored} />}
      {signedIn && !storageDialogOpen && <GuidedTours accountId={signedIn.userId} address={address} />}
    </div>
  );
}
