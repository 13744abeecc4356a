// The fields of a business form: text inputs and rows of choice buttons, bound to one profile.

import { useId } from "react";
import type { CompanyProfile } from "../data/types";
import { fieldWarning, type Choice, type FormItem, type ProfileField } from "./businessFields";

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

function TextItem({
  label,
  field,
  type,
  profile,
  onChange,
}: {
  label: string;
  field: ProfileField;
  type?: string;
  profile: CompanyProfile;
  onChange: (field: ProfileField, value: string) => void;
}) {
  const warning = fieldWarning(field, profile);
  const warningId = useId();
  return (
    <label className="field">
      <span className="field-label">{label}</span>
      <input
        type={type ?? "text"}
        name={field}
        value={String(profile[field] ?? "")}
        aria-describedby={warning ? warningId : undefined}
        onChange={(event) => onChange(field, event.target.value)}
      />
      {warning && (
        <small className="field-warning" id={warningId}>
          {warning}
        </small>
      )}
    </label>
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
          <TextItem key={item.field} label={item.label} field={item.field} type={item.type} profile={value} onChange={set} />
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
