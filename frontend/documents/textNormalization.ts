// The one clean-up that every reader applies to the text it hands on, so that the parsers see
// line feeds only, single blanks and at most one empty line in a row.

/**
 * Carriage returns become line feeds, runs of blanks and tabs one blank, runs of three or more
 * line feeds two; the result is trimmed.
 */
export function normalizeExtractedText(text: string): string {
  return text
    .replace(/\r/g, "\n")
    .replace(/[ \t]+/g, " ")
    .replace(/\n{3,}/g, "\n\n")
    .trim();
}
