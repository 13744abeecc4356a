// The guided tours in Chromium against the host in serve mode, with the page's clock held by the
// test: when the setup and contextual invitations come, what their answers store, the start
// buttons, the highlighted targets of every step, the strip navigation of a narrow window, and the
// decisions in the snapshot file on disk. Screenshots land in TOLMEK_SCREENSHOT_DIR (a temporary
// folder unless set).
import { mkdirSync, mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Browser, BrowserContext, Page } from "playwright-core";
import {
  confirmRecommendedStorage,
  openAppPage,
  readAccountData,
  readStoredValue,
  signUpAndSetUp,
  signUpToStorageDialog,
  writeAccountData,
} from "./support/appPages";
import { launchChromium } from "./support/chromium";
import { snapshotValues } from "./support/fakeLocalStore";
import { startHost, type RunningHost } from "./support/host";

const screenshotDir = process.env.TOLMEK_SCREENSHOT_DIR ?? mkdtempSync(join(tmpdir(), "tolmek-tour-shots-"));

const invitation = (page: Page, title: string) => page.getByRole("dialog", { name: title });
const panel = (page: Page) => page.locator(".tour-panel");

async function sessionUser(page: Page): Promise<string> {
  return JSON.parse((await readStoredValue(page, "ustva-vardon-local-session-v1")) ?? "null").userId;
}

async function storedDecision(page: Page, key: string): Promise<{ status: string; updatedAt: string } | null> {
  return JSON.parse((await readStoredValue(page, key)) ?? "null");
}

/** Holds the page's clock from now on: timers fire only when the test runs the clock. */
async function holdClock(page: Page): Promise<void> {
  const now = await page.evaluate(() => Date.now());
  // A little ahead of the page's time: pausing needs a moment that has not passed yet.
  await page.clock.pauseAt(now + 2000);
}

/** Lets the frame of a new address come up under the held clock: its sign-in check waits for a timer. */
async function frameUp(page: Page): Promise<void> {
  await page.clock.runFor(0);
  await page.locator(".header-pickers").waitFor();
}

/** The frame around the current step's target, or null while the whole page is dimmed. */
async function frameBox(page: Page) {
  const frame = page.locator(".tour-frame");
  return (await frame.count()) ? frame.boundingBox() : null;
}

/** Signs a new account up and stops at the open storage dialog, with the page clock installed. */
async function newAccountAtStorageDialog(page: Page, baseUrl: string, company: string): Promise<void> {
  await page.clock.install();
  await signUpToStorageDialog(page, baseUrl, company);
}

describe("guided tours", () => {
  let browser: Browser;
  let host: RunningHost;
  const contexts: BrowserContext[] = [];

  beforeAll(async () => {
    mkdirSync(screenshotDir, { recursive: true });
    [host, browser] = await Promise.all([startHost(), launchChromium()]);
  });
  afterAll(async () => {
    for (const context of contexts) await context.close();
    await browser?.close();
    await host?.stop();
  });

  /** A page in a context of its own: the page clock a test holds belongs to its whole context. */
  async function newPage(): Promise<Page> {
    const context = await browser.newContext({ reducedMotion: "reduce" });
    contexts.push(context);
    return openAppPage(context, host);
  }

  const url = (path: string) => new URL(path, host.baseUrl).toString();

  it("a new account is invited to the setup tour 500 ms after the storage dialog, and Später stores dismissed", async () => {
    const page = await newPage();
    await newAccountAtStorageDialog(page, host.baseUrl, "Tour Eins GmbH");
    await holdClock(page);
    // While the storage dialog is open no tour comes, however long it stays.
    await page.clock.runFor(3000);
    expect(await invitation(page, "TOLMEK kurz kennenlernen").count()).toBe(0);

    await confirmRecommendedStorage(page);
    await page.clock.runFor(499);
    expect(await invitation(page, "TOLMEK kurz kennenlernen").count()).toBe(0);
    await page.clock.runFor(1);
    await invitation(page, "TOLMEK kurz kennenlernen").waitFor();
    expect(await page.locator("dialog.tour-invitation").count()).toBe(1);
    await page.screenshot({ path: join(screenshotDir, "setup-invitation.png") });

    await page.getByRole("button", { name: "Später" }).click();
    const user = await sessionUser(page);
    expect((await storedDecision(page, `tolmek-setup-tour-v1:${user}`))?.status).toBe("dismissed");
    // The dashboard has no tour of its own: nothing follows.
    await page.clock.runFor(2000);
    expect(await page.locator("dialog.tour-invitation").count()).toBe(0);

    // The decision reaches the snapshot file on disk, and stays after a reload.
    await expect.poll(() => snapshotValues(host.home)?.[`tolmek-setup-tour-v1:${user}`], { timeout: 10_000 }).toContain("dismissed");
    await page.reload();
    await page.locator(".shell").waitFor();
    await page.clock.runFor(2000);
    expect(await page.locator("dialog.tour-invitation").count()).toBe(0);
    await page.close();
  });

  it("declining the setup tour on /belege brings the receipts invitation 550 ms later; on /konto the setup tour restarts at step 1", async () => {
    const page = await newPage();
    await newAccountAtStorageDialog(page, host.baseUrl, "Tour Zwei KG");
    await holdClock(page);
    await confirmRecommendedStorage(page);
    await page.getByRole("link", { name: "Belege", exact: true }).first().click();
    await page.waitForURL(url("/belege"));
    expect(await page.locator("dialog.tour-invitation").count()).toBe(0);
    await frameUp(page);
    expect(await page.locator("dialog.tour-invitation").count()).toBe(0);
    await page.clock.runFor(499);
    expect(await page.locator("dialog.tour-invitation").count()).toBe(0);
    await page.clock.runFor(1);
    await invitation(page, "TOLMEK kurz kennenlernen").waitFor();
    expect(await invitation(page, "Belege kurz kennenlernen").count()).toBe(0);
    await page.getByRole("button", { name: "Einführung schließen" }).click();
    await page.clock.runFor(549);
    expect(await invitation(page, "Belege kurz kennenlernen").count()).toBe(0);
    await page.clock.runFor(1);
    await invitation(page, "Belege kurz kennenlernen").waitFor();
    await page.getByRole("button", { name: "Später" }).click();

    // After "Später" on one page, another page still invites to its own tour.
    await page.getByRole("link", { name: "Umsätze", exact: true }).first().click();
    await page.waitForURL(url("/umsaetze"));
    // The frame's header stood on the page before; the sales page itself shows that the route
    // has changed and its tour is there to count its 550 ms.
    await page.getByRole("heading", { name: "Umsatz erfassen" }).waitFor();
    await frameUp(page);
    await page.clock.runFor(550);
    await invitation(page, "Umsätze kurz kennenlernen").waitFor();
    await page.getByRole("button", { name: "Bereichsführung schließen" }).click();

    const user = await sessionUser(page);
    const first = await storedDecision(page, `tolmek-setup-tour-v1:${user}`);
    expect(first?.status).toBe("dismissed");
    await page.getByRole("link", { name: "Konto", exact: true }).first().click();
    await page.waitForURL(url("/konto"));
    await frameUp(page);
    await page.clock.runFor(2000);
    expect(await page.locator("dialog.tour-invitation").count()).toBe(0);
    await page.getByRole("button", { name: "Einführung starten" }).click();
    await expect.poll(() => panel(page).textContent()).toContain("Schritt 1 von 9");
    expect(await page.getByRole("button", { name: "Zurück" }).isDisabled()).toBe(true);
    for (let step = 2; step <= 9; step += 1) await page.getByRole("button", { name: "Weiter" }).click();
    expect(await panel(page).textContent()).toContain("Schritt 9 von 9");
    await page.clock.runFor(5000);
    await page.getByRole("button", { name: "Fertig" }).click();
    const second = await storedDecision(page, `tolmek-setup-tour-v1:${user}`);
    expect(second?.status).toBe("completed");
    expect(Date.parse(second!.updatedAt)).toBeGreaterThan(Date.parse(first!.updatedAt));

    // Two accounts keep their own keys.
    const keys = (await page.evaluate(() => (window as unknown as { __tolmekData: { storedKeys(): string[] } }).__tolmekData.storedKeys())).filter((key) =>
      key.startsWith("tolmek-setup-tour-v1:"),
    );
    expect(keys.length).toBeGreaterThanOrEqual(2);
    expect(keys).toContain(`tolmek-setup-tour-v1:${user}`);
    await page.close();
  });

  it("the setup steps find their targets, and at 900 px the navigation steps use the visible strip", async () => {
    const page = await newPage();
    await signUpAndSetUp(page, host.baseUrl, "Tour Drei GmbH");
    await page.goto(url("/konto"));
    await page.getByRole("button", { name: "Einführung starten" }).click();
    await page.getByRole("button", { name: "Weiter" }).click();
    // Step 2: the month picker, framed 6 px around it with the panel 14 px below.
    await expect.poll(() => frameBox(page)).not.toBeNull();
    const picker = (await page.locator("[data-tour=period]").boundingBox())!;
    const frame = (await frameBox(page))!;
    expect(Math.round(frame.x)).toBe(Math.round(picker.x - 6));
    expect(Math.round(frame.width)).toBe(Math.round(picker.width + 12));
    const panelBox = (await panel(page).boundingBox())!;
    expect(Math.round(panelBox.y)).toBe(Math.round(picker.y + picker.height + 14));
    await page.screenshot({ path: join(screenshotDir, "setup-step-month.png") });

    for (let step = 3; step <= 9; step += 1) {
      await page.getByRole("button", { name: "Weiter" }).click();
      await expect.poll(() => frameBox(page), { timeout: 3000 }).not.toBeNull();
    }
    await page.getByRole("button", { name: "Fertig" }).click();

    await page.setViewportSize({ width: 900, height: 840 });
    await page.getByRole("button", { name: "Einführung starten" }).click();
    for (let step = 2; step <= 5; step += 1) await page.getByRole("button", { name: "Weiter" }).click();
    expect(await panel(page).textContent()).toContain("Kontoauszüge importieren");
    // The strip scrolls its entry into view; the frame follows once the scrolling has come to rest.
    const frameAroundStrip = async () => {
      const strip = await page.locator(".nav-strip [data-tour=nav-statements]").boundingBox();
      const frame = await frameBox(page);
      if (!strip || !frame) return null;
      return [Math.round(frame.x) - Math.round(Math.max(6, strip.x - 6)), Math.round(frame.y) - Math.round(Math.max(6, strip.y - 6))];
    };
    await expect.poll(frameAroundStrip, { timeout: 3000 }).toEqual([0, 0]);
    await page.getByRole("button", { name: "Einführung beenden" }).click();
    await page.close();
  });

  /** Walks a contextual tour from its "Hilfe" button and checks that every step frames its target. */
  async function walkContextualTour(page: Page, label: string, steps: number, screenshotStep: number, screenshot: string): Promise<void> {
    await page.getByRole("button", { name: "Hilfe" }).click();
    await expect.poll(() => panel(page).getAttribute("aria-label")).toBe(label);
    for (let step = 1; step <= steps; step += 1) {
      await expect.poll(() => panel(page).textContent()).toContain(`Schritt ${step} von ${steps}`);
      await expect.poll(() => frameBox(page), { timeout: 3000 }).not.toBeNull();
      if (step === screenshotStep) await page.screenshot({ path: join(screenshotDir, screenshot) });
      if (step < steps) await page.getByRole("button", { name: "Weiter" }).click();
    }
  }

  it("the receipts tour finds every target on a page with receipts", async () => {
    const page = await newPage();
    await signUpAndSetUp(page, host.baseUrl, "Tour Fünf GmbH");
    const data = await readAccountData<{ activePeriodId: string; receipts: unknown[] }>(page);
    await writeAccountData(page, {
      ...data,
      receipts: [
        {
          id: "receipt-tour-1",
          periodId: data.activePeriodId,
          supplier: "Bürobedarf Lindner",
          invoiceDate: `${data.activePeriodId}-04`,
          grossAmount: 119,
          netAmount: 100,
          vatAmount: 19,
          vatRate: 19,
          status: "checked",
        },
      ],
    });
    await page.goto(url("/belege"));
    await page.getByText("Bürobedarf Lindner").first().waitFor();
    await walkContextualTour(page, "Belege Tour", 6, 4, "receipts-step-folder.png");
    await page.getByRole("button", { name: "Fertig" }).click();
    await page.close();
  });

  it("the statements tour finds every target on a page with bookings", async () => {
    const page = await newPage();
    await signUpAndSetUp(page, host.baseUrl, "Tour Sechs GmbH");
    const data = await readAccountData<{ activePeriodId: string; bankTransactions: unknown[] }>(page);
    await writeAccountData(page, {
      ...data,
      bankTransactions: [
        {
          id: "bank-tour-1",
          periodId: data.activePeriodId,
          date: `${data.activePeriodId}-05`,
          amount: -45.9,
          bookingText: "Lastschrift Stadtwerke Nord",
          status: "new",
        },
      ],
    });
    await page.goto(url("/kontoauszuege?status=all"));
    await page.getByText("Lastschrift Stadtwerke Nord").first().waitFor();
    await walkContextualTour(page, "Kontoauszüge Tour", 6, 2, "statements-step-import.png");
    await page.getByRole("button", { name: "Fertig" }).click();
    await page.close();
  });

  it("each Hilfe starts its tour, and every step of the sales tour finds its target", async () => {
    const page = await newPage();
    await signUpAndSetUp(page, host.baseUrl, "Tour Vier GmbH");
    await page.goto(url("/umsaetze"));
    await page.getByRole("button", { name: "Hilfe" }).click();
    await expect.poll(() => panel(page).getAttribute("aria-label")).toBe("Umsätze Tour");
    for (let step = 1; step <= 5; step += 1) {
      await expect.poll(() => panel(page).textContent()).toContain(`Schritt ${step} von 5`);
      await expect.poll(() => frameBox(page), { timeout: 3000 }).not.toBeNull();
      if (step === 3) await page.screenshot({ path: join(screenshotDir, "sales-step-rate.png") });
      if (step < 5) await page.getByRole("button", { name: "Weiter" }).click();
    }
    // The page under the tour stays usable: the amount field takes input while the panel is open.
    await page.getByLabel("Bruttobetrag").fill("119,00");
    expect(await page.getByLabel("Bruttobetrag").inputValue()).toBe("119,00");
    await page.getByRole("button", { name: "Fertig" }).click();
    const user = await sessionUser(page);
    expect((await storedDecision(page, `tolmek-contextual-tour-v1:${user}:sales`))?.status).toBe("completed");
    await page.close();
  });
});
