// The contact person edited as first and last name; every change stores the joined text. The two
// fields keep what was typed (a blank between two first names included) as long as the stored
// text is their joined form; a text changed elsewhere is split afresh.

import { useState } from "react";
import { joinContactName, splitContactName, type ContactNameParts } from "../customerForm";
import { TextInput } from "./widgets";

export function ContactNameFields({ contactName, onChange }: { contactName: string; onChange: (contactName: string) => void }) {
  const [typed, setTyped] = useState<ContactNameParts>(() => splitContactName(contactName));
  const shown = joinContactName(typed.firstName, typed.lastName) === (contactName ?? "") ? typed : splitContactName(contactName);
  const change = (parts: ContactNameParts) => {
    setTyped(parts);
    onChange(joinContactName(parts.firstName, parts.lastName));
  };
  return (
    <>
      <TextInput label="Vorname Kontaktperson" value={shown.firstName} onChange={(firstName) => change({ ...shown, firstName })} />
      <TextInput label="Nachname Kontaktperson" value={shown.lastName} onChange={(lastName) => change({ ...shown, lastName })} />
    </>
  );
}
