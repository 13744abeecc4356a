import { describe, expect, it } from "vitest";
import {
  germanMonthName,
  isPeriodLocked,
  lastDayOfMonth,
  lockPeriod,
  makePeriod,
  periodForDate,
  periodStatusLabel,
  unlockPeriod,
} from "./periods";

describe("months", () => {
  it.each([
    [1, "Januar"],
    [3, "März"],
    [12, "Dezember"],
    [13, "Monat 13"],
    [0, "Monat 0"],
  ])("germanMonthName(%s) = %s", (month, name) => {
    expect(germanMonthName(month)).toBe(name);
  });

  it("makes an open period with the id and label of its business", () => {
    expect(makePeriod(2026, 3, "Mein Betrieb")).toEqual({
      id: "2026-03",
      businessId: "business-default",
      businessName: "Mein Betrieb",
      label: "März 2026",
      year: 2026,
      month: 3,
      status: "open",
    });
    expect(makePeriod(2026, 3, "Café", "business-cafe")).toMatchObject({ id: "business-cafe-2026-03", businessId: "business-cafe", label: "März 2026" });
  });

  it.each([
    ["2026-03-15", "2026-03"],
    ["2026-12-31", "2026-12"],
    ["2026-13-01", undefined],
    ["2026-00-10", undefined],
    ["2026-02-30", undefined],
    ["15.03.2026", undefined],
    ["2026-3-15", undefined],
    ["", undefined],
  ])("periodForDate(%j) is the month %s", (date, id) => {
    expect(periodForDate(date, "Mein Betrieb")?.id).toBe(id);
  });

  it("files a date under the month of the given business", () => {
    expect(periodForDate("2026-04-02", "Café", "business-cafe")).toMatchObject({ id: "business-cafe-2026-04", businessName: "Café", status: "open" });
  });

  it.each([
    [2028, 2, "2028-02-29"],
    [2026, 2, "2026-02-28"],
    [2100, 2, "2100-02-28"],
    [2000, 2, "2000-02-29"],
    [2026, 4, "2026-04-30"],
    [2026, 12, "2026-12-31"],
  ])("lastDayOfMonth(%s, %s) = %s", (year, month, date) => {
    expect(lastDayOfMonth(year, month)).toBe(date);
  });
});

describe("status and lock", () => {
  it.each([
    ["open", "Offen"],
    ["in_review", "In Prüfung"],
    ["ready_for_elster", "Bereit für ELSTER"],
    ["submitted", "Abgeschlossen und gesperrt"],
    ["irgendwas", "Offen"],
    [undefined, "Offen"],
  ])("periodStatusLabel(%j) = %s", (status, label) => {
    expect(periodStatusLabel(status)).toBe(label);
  });

  it.each([
    [{ status: "submitted" }, true],
    [{ status: "open", lockedAt: "2026-04-01T08:00:00.000Z" }, true],
    [{ status: "ready_for_elster" }, false],
    [{ status: "open", lockedAt: "" }, false],
  ])("isPeriodLocked(%j) = %s", (period, locked) => {
    expect(isPeriodLocked(period)).toBe(locked);
  });
});

describe("locking and reopening a month", () => {
  const now = new Date("2026-04-02T08:00:00.000Z");

  it("locks with the time and the default note, keeping a note set before", () => {
    const locked = lockPeriod({ ...makePeriod(2026, 3, "Mein Betrieb"), status: "ready_for_elster" }, now);
    expect(locked).toMatchObject({
      status: "submitted",
      lockedAt: "2026-04-02T08:00:00.000Z",
      lockedNote: "Monat abgeschlossen. Spätere Änderungen müssen bewusst geprüft werden.",
    });
    expect(isPeriodLocked(locked)).toBe(true);
    expect(lockPeriod({ ...makePeriod(2026, 3, "Mein Betrieb"), lockedNote: "Vom Steuerbüro geprüft" }, now).lockedNote).toBe(
      "Vom Steuerbüro geprüft",
    );
  });

  it("reopens for review without the lock fields", () => {
    const reopened = unlockPeriod(lockPeriod(makePeriod(2026, 3, "Mein Betrieb"), now));
    expect(reopened).toEqual({ ...makePeriod(2026, 3, "Mein Betrieb"), status: "in_review" });
    expect(isPeriodLocked(reopened)).toBe(false);
  });
});
