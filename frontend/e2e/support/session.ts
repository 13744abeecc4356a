// The serve mode's session: the host sets an HttpOnly session cookie when a browser opens the
// address it printed, and every later request needs that cookie. This module opens the printed
// address of each host that the tests start, keeps the cookie it got, and hands it to every
// browser context of the tests (also to those that exist before the host starts), so that a page
// opened at any address of the host finds its session as a user's browser would.
import type { BrowserContext, Cookie } from "playwright-core";

type SessionCookie = Pick<Cookie, "name" | "value" | "httpOnly" | "sameSite"> & { url: string };

const sessions = new Map<string, SessionCookie>();
const contexts = new Set<BrowserContext>();

/** Opens the printed address like a browser and keeps the session cookie that the host sets. */
export async function openSession(printedAddress: string): Promise<void> {
  const response = await fetch(printedAddress, { redirect: "manual" });
  const setCookie = response.headers.get("set-cookie");
  await response.body?.cancel();
  if (response.status !== 303 || !setCookie) {
    throw new Error(`the printed address gave ${response.status} without a session cookie`);
  }
  const [pair] = setCookie.split(";");
  const at = pair.indexOf("=");
  const url = new URL("/", printedAddress).toString();
  const cookie: SessionCookie = {
    name: pair.slice(0, at).trim(),
    value: pair.slice(at + 1).trim(),
    url,
    httpOnly: true,
    sameSite: "Strict",
  };
  sessions.set(url, cookie);
  await Promise.all([...contexts].map((context) => context.addCookies([cookie]).catch(() => undefined)));
}

export function closeSession(baseUrl: string): void {
  sessions.delete(baseUrl);
}

/** Gives the context the sessions of all running hosts, now and for hosts started later. */
export async function carrySessions(context: BrowserContext): Promise<void> {
  contexts.add(context);
  context.once("close", () => contexts.delete(context));
  if (sessions.size > 0) await context.addCookies([...sessions.values()]);
}
