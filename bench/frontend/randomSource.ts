// The seeded random source of the front-end benchmarks, so that every run builds the same data:
// the tests' own.
export { seededRandom as randomSource } from "../../frontend/rules/test-support/seededRandom";
