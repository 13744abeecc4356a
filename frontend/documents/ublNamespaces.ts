// The XML namespaces of UBL 2.1 invoices and credit notes. The format fixes these names word for
// word (one schema address, one name per document kind): the writer puts them on the root element,
// the reader recognises a document by them.
const UBL_SCHEMA = "urn:oasis:names:specification:ubl:schema:xsd:";
export const UBL_INVOICE_NAMESPACE = `${UBL_SCHEMA}Invoice-2`;
export const UBL_CREDIT_NOTE_NAMESPACE = `${UBL_SCHEMA}CreditNote-2`;
export const UBL_AGGREGATE_NAMESPACE = `${UBL_SCHEMA}CommonAggregateComponents-2`;
export const UBL_BASIC_NAMESPACE = `${UBL_SCHEMA}CommonBasicComponents-2`;

/** The namespace declarations of a root element of `namespace` whose own elements are unprefixed and whose parts are `cac:` and `cbc:`. */
export function ublRootDeclarations(namespace: string): string {
  return `xmlns="${namespace}" xmlns:cac="${UBL_AGGREGATE_NAMESPACE}" xmlns:cbc="${UBL_BASIC_NAMESPACE}"`;
}
