// @vitest-environment jsdom
import { act, type ReactNode } from "react";
import { createRoot, type Root } from "react-dom/client";
import { MemoryRouter } from "react-router-dom";
import { afterEach, describe, expect, it } from "vitest";
import { profileCompleteness, summaryInView, vatDonutSegments } from "../figures";
import { monthDocument, sale } from "../test-support/documents";
import { workAreaScope } from "../scope";
import { ClampedText, VatRateButtons } from "./basics";
import { donutGradient, easeOut, formatKpiNumber, KpiDonut } from "./kpi";
import { companyBlockRows, ProfileCompletenessRing } from "./overview";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root | null = null;

function show(element: ReactNode): HTMLElement {
  const container = document.createElement("div");
  document.body.appendChild(container);
  root = createRoot(container);
  act(() => root!.render(<MemoryRouter>{element}</MemoryRouter>));
  return container;
}

afterEach(() => {
  act(() => root?.unmount());
  root = null;
  document.body.innerHTML = "";
});

describe("small widgets", () => {
  it("offers the profile's rates and Mix, with the chosen one pressed", () => {
    let chosen = "";
    const container = show(<VatRateButtons label="Steuersatz" value="7" options={[19, 7, 0]} onChange={(value) => (chosen = value)} />);
    const buttons = [...container.querySelectorAll("button")];
    expect(buttons.map((button) => button.textContent)).toEqual(["19 %", "7 %", "0 %", "Mix"]);
    expect(buttons.map((button) => button.getAttribute("aria-pressed"))).toEqual(["false", "true", "false", "false"]);
    act(() => buttons[3].click());
    expect(chosen).toBe("mixed");
  });

  it("clamps a text to three lines unless told otherwise, with the whole text as tooltip", () => {
    const container = show(<ClampedText text="Ein langer Hinweis" />);
    const span = container.querySelector<HTMLElement>(".wa-clamped")!;
    expect(span.title).toBe("Ein langer Hinweis");
    expect(span.style.webkitLineClamp).toBe("3");
  });

  it("writes key figures as money or whole numbers, counting along an ease-out curve", () => {
    expect(formatKpiNumber(1234.5)).toBe("1.234,50\u00a0€");
    expect(formatKpiNumber(2.6, "integer")).toBe("3");
    expect([0, 0.5, 1, 2].map(easeOut)).toEqual([0, 0.875, 1, 1]);
  });
});

describe("donut", () => {
  const segments = (gross7: number, gross19: number) =>
    vatDonutSegments(summaryInView(workAreaScope(monthDocument({ sales: [sale("2026-03", { 7: gross7, 19: gross19 })] }))));

  it("shares the ring by VAT from the top, with labels only for more than one segment", () => {
    const both = segments(1070, 1190);
    expect(donutGradient(both)).toEqual({
      background: "conic-gradient(#061426 0deg 263.08deg, #10a99a 263.08deg 360deg)",
      shares: [190 / 260, 70 / 260],
    });
    const container = show(<KpiDonut label="Umsatzsteuer gesamt" value="260,00 €" segments={both} />);
    expect([...container.querySelectorAll(".wa-donut-bubble")].map((bubble) => bubble.textContent)).toEqual(["19 % USt 73%", "7 % USt 27%"]);
  });

  it("is plain grey without VAT and unlabelled with one rate", () => {
    expect(donutGradient([]).background).toBe("#e2e8f0");
    const container = show(<KpiDonut label="Umsatzsteuer gesamt" value="19,00 €" segments={segments(0, 119)} />);
    expect(container.querySelectorAll(".wa-donut-bubble")).toHaveLength(0);
  });
});

describe("profile ring and company block", () => {
  it("shows four missing items as chips and counts the rest", () => {
    const container = show(<ProfileCompletenessRing profile={profileCompleteness({ name: "Café Nord" })} businessName="Café Nord" />);
    expect(container.querySelector("h2")?.textContent).toBe("Profil 11% vollständig");
    expect([...container.querySelectorAll(".wa-chip")].map((chip) => chip.textContent)).toEqual([
      "Kontaktperson",
      "E-Mail",
      "Telefon",
      "Adresse",
      "+4 weitere",
    ]);
    expect(container.querySelector(".wa-chip")?.getAttribute("title")).toBe("Hilft bei Rechnungen, E-Mails und späteren Kontoangaben.");
    expect(container.querySelector("a")?.getAttribute("href")).toBe("/konto");
  });

  it("lists only the company's filled fields, in their order", () => {
    expect(
      companyBlockRows({ name: "Café Nord", ownerName: "", businessType: "Gastronomie", postalCode: "20095", city: "Hamburg", vatId: "DE123" }, "März 2026"),
    ).toEqual([
      ["Unternehmen", "Café Nord"],
      ["Branche", "Gastronomie"],
      ["Adresse", "20095 Hamburg"],
      ["Zeitraum", "März 2026"],
      ["USt-ID", "DE123"],
    ]);
  });
});
