import { describe, expect, it } from "vitest";
import { applyCustomerExtraction, EMPTY_CITY_MEMORY, joinContactName, postcodeCity, splitContactName, withPostcode, withTypedCity } from "./customerForm";
import { makeCustomer } from "./invoicingRules";

describe("postcode lookup", () => {
  it.each([
    ["80331", "München"],
    ["80331-1234", "München"],
    ["D-80331", "München"],
    [" 50 667 ", "Köln"],
    ["8033", undefined],
    ["12345", undefined],
    ["", undefined],
  ])("%j gives %j", (postcode, city) => {
    expect(postcodeCity(postcode)).toBe(city);
  });
});

describe("contact name", () => {
  it.each([
    ["", "", ""],
    ["  Jana ", "Jana", ""],
    ["Jana Luise Roth", "Jana Luise", "Roth"],
    ["Jana   Luise  Roth", "Jana Luise", "Roth"],
  ])("%j splits into %j and %j", (text, firstName, lastName) => {
    expect(splitContactName(text)).toEqual({ firstName, lastName });
  });

  it("joins the trimmed, non-empty parts", () => {
    expect(joinContactName("Jana Luise", "")).toBe("Jana Luise");
    expect(joinContactName(" Jana ", " Roth ")).toBe("Jana Roth");
    expect(joinContactName("", "Roth")).toBe("Roth");
  });
});

describe("the dialog's city memory", () => {
  it("fills and replaces its own city, and never a city the user typed", () => {
    let state = { customer: makeCustomer(), memory: EMPTY_CITY_MEMORY };
    state = withPostcode(state.customer, "80331", state.memory);
    expect([state.customer.city, state.memory.note]).toEqual(["München", "Ort erkannt: München"]);
    state = withPostcode(state.customer, "50667", state.memory);
    expect([state.customer.city, state.memory.note]).toEqual(["Köln", "Ort erkannt: Köln"]);
    state = withPostcode(state.customer, "5066", state.memory);
    expect([state.customer.city, state.memory.note]).toEqual(["Köln", ""]);
    state = withTypedCity(state.customer, "Hürth", state.memory);
    state = withPostcode(state.customer, "80331", state.memory);
    expect([state.customer.city, state.customer.postalCode, state.memory.note]).toEqual(["Hürth", "80331", "Ort erkannt: München"]);
  });
});

describe("a customer read from a document", () => {
  const before = { ...makeCustomer(), companyName: "Alt", city: "Bonn", buyerReference: "LW-1", paymentTermsDays: 30 };

  it("takes the texts it has (empty ones too), proposes the city of a postcode, keeps reference and term", () => {
    const intake = applyCustomerExtraction(before, { companyName: "Neu GmbH", contactName: "", postalCode: "10115", email: 7, warnings: ["Straße unsicher", 3] });
    expect(intake.customer).toMatchObject({ companyName: "Neu GmbH", contactName: "", postalCode: "10115", city: "Berlin", email: "", buyerReference: "LW-1", paymentTermsDays: 30 });
    expect(intake.recognisedCity).toBe("Berlin");
    expect(intake.warnings).toEqual(["Straße unsicher"]);
  });

  it("takes a read city as it is and leaves the city without city and postcode", () => {
    expect(applyCustomerExtraction(before, { city: "", postalCode: "80331" }).customer.city).toBe("");
    expect(applyCustomerExtraction(before, { street: "Weg 1" }).customer.city).toBe("Bonn");
  });
});
