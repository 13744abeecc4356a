// The set-up the storage tests share: the native host in serve mode on a home of its own, a
// Chromium, and the data harness script to install in its pages.
import { rmSync } from "node:fs";
import type { Browser } from "playwright-core";
import { launchChromium } from "./chromium";
import { makeHome, startHost, type RunningHost } from "./host";
import { dataHarnessScript } from "./pageScripts";

export interface HarnessedHost {
  home: string;
  host: RunningHost;
  browser: Browser;
  script: string;
  /** Closes the browser, stops the host and removes the home. */
  stop(): Promise<void>;
}

export async function startHarnessedHost(): Promise<HarnessedHost> {
  const home = makeHome();
  const [host, browser, script] = await Promise.all([startHost({ home }), launchChromium(), dataHarnessScript()]);
  return {
    home,
    host,
    browser,
    script,
    async stop() {
      await browser.close();
      await host.stop();
      rmSync(home, { recursive: true, force: true });
    },
  };
}
