// The serve mode's session: a browser gets the token from the fragment of the address the host
// printed ("#token=..."), and the page keeps it in its per-window storage for the tab. Tests open
// many pages of a host at plain addresses, so this module hands every browser context of the
// tests (also those that exist before a host starts) the token of each running host the way the
// page itself keeps it: in the per-window storage of that host's origin, before any script of the
// page runs. A page of any other origin never sees it.
import type { BrowserContext } from "playwright-core";

/** Where the served page keeps the token (the host's page script reads it from there). */
export const SERVE_TOKEN_KEY = "tolmek:serve-token";

interface Session {
  origin: string;
  token: string;
}

const sessions = new Map<string, Session>();
const contexts = new Set<BrowserContext>();

async function keepToken(context: BrowserContext, session: Session): Promise<void> {
  await context.addInitScript(
    ({ origin, token, key }) => {
      if (location.origin !== origin) return;
      try {
        sessionStorage.setItem(key, token);
      } catch {
        // a sandboxed document has no storage and no session
      }
    },
    { ...session, key: SERVE_TOKEN_KEY },
  );
}

/** Hands the token of a started host to every browser context of the tests. */
export async function openSession(baseUrl: string, token: string): Promise<void> {
  const session = { origin: new URL(baseUrl).origin, token };
  sessions.set(baseUrl, session);
  await Promise.all([...contexts].map((context) => keepToken(context, session).catch(() => undefined)));
}

export function closeSession(baseUrl: string): void {
  sessions.delete(baseUrl);
}

/** Gives the context the sessions of all running hosts, now and for hosts started later. */
export async function carrySessions(context: BrowserContext): Promise<void> {
  contexts.add(context);
  context.once("close", () => contexts.delete(context));
  for (const session of sessions.values()) await keepToken(context, session);
}
