// The fields of a business form: text inputs and rows of choice buttons, bound to one profile.

import type { CompanyProfile } from "../data/types";
import type { Choice, FormItem, ProfileField } from "./businessFields";

function ChoiceButtons({
  label,
  choices,
  value,
  onPick,
  descriptions,
}: {
  label: string;
  choices: Choice[];
  value: string | undefined;
  onPick: (value: string) => void;
  descriptions: "below" | "tooltip";
}) {
  return (
    <div className="field choice-field" role="group" aria-label={label}>
      <span className="field-label">{label}</span>
      <div className="choice-row">
        {choices.map((choice) => {
          const active = choice.value === value;
          return (
            <button
              key={choice.value}
              type="button"
              className={active ? "choice active" : "choice"}
              aria-pressed={active}
              title={descriptions === "tooltip" ? choice.description : undefined}
              onClick={() => onPick(choice.value)}
            >
              <span>{choice.label}</span>
              {descriptions === "below" && choice.description && <small>{choice.description}</small>}
            </button>
          );
        })}
      </div>
    </div>
  );
}

export function ProfileFields<T extends CompanyProfile>({
  items,
  value,
  onChange,
  descriptions,
}: {
  items: FormItem[];
  value: T;
  onChange: (next: T) => void;
  descriptions: "below" | "tooltip";
}) {
  const set = (field: ProfileField, fieldValue: string) => onChange({ ...value, [field]: fieldValue });
  return (
    <>
      {items.map((item) =>
        item.kind === "text" ? (
          <label className="field" key={item.field}>
            <span className="field-label">{item.label}</span>
            <input
              type={item.type ?? "text"}
              name={item.field}
              value={String(value[item.field] ?? "")}
              onChange={(event) => set(item.field, event.target.value)}
            />
          </label>
        ) : (
          <ChoiceButtons
            key={item.field}
            label={item.label}
            choices={item.choices}
            value={value[item.field] as string | undefined}
            onPick={(picked) => set(item.field, picked)}
            descriptions={descriptions}
          />
        ),
      )}
    </>
  );
}
