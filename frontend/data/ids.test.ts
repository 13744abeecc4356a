import { describe, expect, it } from "vitest";
import { randomBase36, randomUuid } from "./ids";

describe("random id parts", () => {
  it("gives base-36 characters of the asked length and UUIDs", () => {
    expect(randomBase36(6)).toMatch(/^[0-9a-z]{6}$/);
    expect(randomBase36(0)).toBe("");
    expect(randomUuid()).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(new Set(Array.from({ length: 50 }, () => randomBase36(6))).size).toBe(50);
  });
});
