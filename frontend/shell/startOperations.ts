// The work of the start page's form: signing in, giving an account a new password, or creating an
// account with its first business. The page keeps the fields and the message; this says what came
// of the form.

import { makeAppData } from "../data/appData";
import { writeAppData } from "../data/appDataStore";
import { browserStorage } from "../data/browserStorage";
import { companyFromForm } from "../data/company";
import { registerLocalAccount, resetLocalPassword, signInLocalAccount, type AccountResult, type LocalSession } from "../data/localAccounts";
import { accountDataKey } from "../data/storageKeys";
import type { CompanyProfile } from "../data/types";

export type StartMode = "signin" | "signup" | "reset";

export const PROFILE_NOT_STORED = "Das Konto ist angelegt, die Firmendaten konnten aber nicht gespeichert werden. Bitte im Konto erneut eintragen.";

/** Why the form was not sent at all; empty when it may be. */
export function startFormProblem(mode: StartMode, companyForm: CompanyProfile): string {
  return mode === "signup" && !companyForm.name.trim() ? "Bitte mindestens den Firmennamen eintragen." : "";
}

export type StartResult = { ok: true; session: LocalSession; profileStored: boolean } | { ok: false; error: string };

/**
 * Sends the form. A new account gets its business data written under its own key; when that write
 * fails the account still stands and signs in, and `profileStored` is false. Throws when the
 * accounts themselves could not be stored.
 */
export async function submitStartForm(mode: StartMode, email: string, password: string, companyForm: CompanyProfile): Promise<StartResult> {
  const profile = companyFromForm(companyForm, "Mein Betrieb");
  let result: AccountResult;
  if (mode === "signin") result = await signInLocalAccount(email, password);
  else if (mode === "reset") result = await resetLocalPassword(email, password);
  else result = await registerLocalAccount(email, password, companyForm.name);
  if (!result.ok) return { ok: false, error: result.error };
  let profileStored = true;
  if (mode === "signup") {
    try {
      writeAppData(browserStorage, makeAppData(profile), accountDataKey(result.session.userId));
    } catch (error) {
      console.error(error);
      profileStored = false;
    }
  }
  return { ok: true, session: result.session, profileStored };
}
