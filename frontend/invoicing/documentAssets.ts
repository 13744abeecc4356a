// The files the invoicing PDFs are drawn with, read from the front end's own assets: the two Inter
// fonts and the sRGB colour profile of the PDF/A-3 files. What arrives is checked before a PDF
// sees it: the host answers a missing file with an error page, and a wrong file must never be
// embedded. A font that is not a WOFF file counts as missing; a profile without the ICC signature
// counts as unreadable.

export const INTER_REGULAR_ASSET = "/fonts/inter/inter-latin-400-normal.woff";
export const INTER_BOLD_ASSET = "/fonts/inter/inter-latin-700-normal.woff";
export const COLOR_PROFILE_ASSET = "/color/sRGB2014.icc";

/** Reads one asset of the front end by its path; undefined when it cannot be read. */
export type DocumentAssetReader = (path: string) => Promise<Uint8Array | undefined>;

async function fetchAsset(path: string): Promise<Uint8Array | undefined> {
  try {
    const response = await fetch(path);
    if (!response.ok) return undefined;
    return new Uint8Array(await response.arrayBuffer());
  } catch {
    return undefined;
  }
}

let readAsset: DocumentAssetReader = fetchAsset;
const verified = new Map<string, Uint8Array>();

/** Replaces where the assets are read from (the tests read the package files); none restores the page's fetch. */
export function setDocumentAssetReader(reader?: DocumentAssetReader): void {
  readAsset = reader ?? fetchAsset;
  verified.clear();
}

function startsWith(bytes: Uint8Array, offset: number, signature: string): boolean {
  if (bytes.length < offset + signature.length) return false;
  for (let index = 0; index < signature.length; index += 1) {
    if (bytes[offset + index] !== signature.charCodeAt(index)) return false;
  }
  return true;
}

export function isWoffFont(bytes: Uint8Array): boolean {
  return startsWith(bytes, 0, "wOFF");
}

/** An ICC profile carries the signature "acsp" at byte 36 of its header. */
export function isIccProfile(bytes: Uint8Array): boolean {
  return bytes.length >= 128 && startsWith(bytes, 36, "acsp");
}

// A file that passed its check is kept for the session: every PDF of a series embeds the same bytes.
async function checkedAsset(path: string, check: (bytes: Uint8Array) => boolean): Promise<Uint8Array | undefined> {
  const known = verified.get(path);
  if (known) return known;
  const bytes = await readAsset(path);
  if (!bytes || !check(bytes)) return undefined;
  verified.set(path, bytes);
  return bytes;
}

export interface DocumentFontFiles {
  regular: Uint8Array;
  bold: Uint8Array;
}

/** Both Inter files, or undefined when either is missing (the PDFs then use the standard fonts). */
export async function loadDocumentFonts(): Promise<DocumentFontFiles | undefined> {
  const [regular, bold] = await Promise.all([checkedAsset(INTER_REGULAR_ASSET, isWoffFont), checkedAsset(INTER_BOLD_ASSET, isWoffFont)]);
  return regular && bold ? { regular, bold } : undefined;
}

export const COLOR_PROFILE_MESSAGE = "sRGB-Farbprofil für PDF/A-3 konnte nicht geladen werden.";

/** The bytes of the sRGB profile for the PDF/A-3 output intent; fails with a German message when unreadable. */
export async function loadPdfColorProfile(): Promise<Uint8Array> {
  const bytes = await checkedAsset(COLOR_PROFILE_ASSET, isIccProfile);
  if (!bytes) throw new Error(COLOR_PROFILE_MESSAGE);
  return bytes;
}
