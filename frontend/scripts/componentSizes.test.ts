import { describe, expect, it } from "vitest";
import { componentsOf } from "./componentSizes";

const source = `import { useState } from "react";

function helper(value: number) {
  return value * 2;
}

export function Table({ rows }: { rows: string[] }) {
  return (
    <ul>
      {rows.map((row) => <li key={row}>{row}</li>)}
    </ul>
  );
}

export const Row = ({ text }: { text: string }) => <li>{text}</li>;

const Counter = function () {
  const [count] = useState(0);
  return <span>{count}</span>;
};

const LIMIT = 250;
`;

describe("component sizes", () => {
  it("measures function and arrow components from first to last line and leaves helpers and constants out", () => {
    expect(componentsOf("rows.tsx", source)).toEqual([
      { file: "rows.tsx", name: "Table", lines: 7 },
      { file: "rows.tsx", name: "Row", lines: 1 },
      { file: "rows.tsx", name: "Counter", lines: 4 },
    ]);
  });
});
