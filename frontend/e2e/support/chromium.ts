// Starts Debian's Chromium through playwright-core; never a downloaded browser. playwright-core
// gives every launch a fresh, empty profile of its own.
import { chromium, type Browser } from "playwright-core";

export const chromiumPath = process.env.TOLMEK_CHROMIUM ?? "/usr/bin/chromium";

export async function launchChromium(): Promise<Browser> {
  return chromium.launch({
    executablePath: chromiumPath,
    headless: true,
    args: [
      "--headless",
      "--no-sandbox",
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
    ],
  });
}
