// Starts Debian's Chromium through playwright-core; never a downloaded browser. playwright-core
// gives every launch a fresh, empty profile of its own.
import { chromium, type Browser, type BrowserContextOptions, type Page } from "playwright-core";
import { carrySessions } from "./session";

export const chromiumPath = process.env.TOLMEK_CHROMIUM ?? "/usr/bin/chromium";

export async function launchChromium(): Promise<Browser> {
  const browser = await chromium.launch({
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
  // Every context, also the one behind newPage(), carries the served hosts' tokens.
  const newContext = browser.newContext.bind(browser);
  browser.newContext = async (options?: BrowserContextOptions) => {
    const context = await newContext(options);
    await carrySessions(context);
    return context;
  };
  browser.newPage = async (options?: BrowserContextOptions): Promise<Page> => {
    const context = await browser.newContext(options);
    const page = await context.newPage();
    page.once("close", () => void context.close().catch(() => undefined));
    return page;
  };
  return browser;
}
