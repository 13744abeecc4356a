// What a PDF text may hold: every writer of the invoicing module prints only characters its font
// can draw. A letter the font lacks is brought down to its base letter ("ő" prints "o", "Ł" "L"),
// and what has no drawable base is left out, so no text throws and no letter turns into a box.

/** Codes 128 to 159 of the WinAnsi encoding (code page 1252), by the character they stand for. */
const WIN_ANSI_UPPER: ReadonlyMap<number, number> = new Map([
  [0x20ac, 128], [0x201a, 130], [0x0192, 131], [0x201e, 132], [0x2026, 133], [0x2020, 134],
  [0x2021, 135], [0x02c6, 136], [0x2030, 137], [0x0160, 138], [0x2039, 139], [0x0152, 140],
  [0x017d, 142], [0x2018, 145], [0x2019, 146], [0x201c, 147], [0x201d, 148], [0x2022, 149],
  [0x2013, 150], [0x2014, 151], [0x02dc, 152], [0x2122, 153], [0x0161, 154], [0x203a, 155],
  [0x0153, 156], [0x017e, 158], [0x0178, 159],
]);

/** The WinAnsi code of a character (a code point), or undefined when the encoding lacks it. */
export function winAnsiCode(codePoint: number): number | undefined {
  if (codePoint >= 0x20 && codePoint <= 0x7e) return codePoint;
  if (codePoint >= 0xa0 && codePoint <= 0xff) return codePoint;
  return WIN_ANSI_UPPER.get(codePoint);
}

/** Whether the standard fonts (Helvetica in WinAnsi) can draw a character. */
export function isWinAnsi(codePoint: number): boolean {
  return winAnsiCode(codePoint) !== undefined;
}

export function isPrintableAscii(codePoint: number): boolean {
  return codePoint >= 0x20 && codePoint <= 0x7e;
}

// Letters with a stroke or without a dot are single characters that decomposition leaves whole;
// they stand for their base letter, as a reader would write them on a plain keyboard.
const UNSPLIT_BASE: ReadonlyMap<string, string> = new Map([
  ["Ł", "L"], ["ł", "l"], ["Đ", "D"], ["đ", "d"], ["Ħ", "H"], ["ħ", "h"], ["ı", "i"],
]);

const COMBINING_MARK = /[\u0300-\u036f]/g;

/**
 * The text with every character the font cannot draw reduced: composed form first; a character
 * the font has stays; else it is decomposed, its combining marks are dropped and of the rest only
 * what `keepAfterDecomposing` accepts remains (by default what the font has).
 */
export function reduceToFont(
  text: string,
  canDraw: (codePoint: number) => boolean,
  keepAfterDecomposing: (codePoint: number) => boolean = canDraw,
): string {
  let result = "";
  for (const character of text.normalize("NFC")) {
    const codePoint = character.codePointAt(0) ?? 0;
    if (canDraw(codePoint)) {
      result += character;
      continue;
    }
    const base = (UNSPLIT_BASE.get(character) ?? character).normalize("NFD").replace(COMBINING_MARK, "");
    for (const part of base) {
      if (keepAfterDecomposing(part.codePointAt(0) ?? 0)) result += part;
    }
  }
  return result;
}

/**
 * The WinAnsi codes of a text for a hand-written PDF string: characters of the encoding keep
 * their code, anything else is reduced to printable ASCII or dropped (a line feed too).
 */
export function pdfStringBytes(text: string): number[] {
  const codes: number[] = [];
  for (const character of reduceToFont(text, isWinAnsi, isPrintableAscii)) {
    codes.push(winAnsiCode(character.codePointAt(0) ?? 0) ?? 0x3f);
  }
  return codes;
}

/** A text as the inside of a PDF literal string: brackets and backslash escaped, codes outside 32..126 in octal. */
export function pdfLiteral(text: string): string {
  let result = "";
  for (const code of pdfStringBytes(text)) {
    if (code === 0x28 || code === 0x29 || code === 0x5c) result += `\\${String.fromCharCode(code)}`;
    else if (code < 32 || code > 126) result += `\\${code.toString(8).padStart(3, "0")}`;
    else result += String.fromCharCode(code);
  }
  return result;
}

/**
 * The text broken into lines that each fit: white space collapsed, the characters reduced to the
 * font, broken between words, a word wider than a line between its characters. Nothing is left
 * out; an empty text gives no line.
 */
export function wrapToFit(text: string, canDraw: (codePoint: number) => boolean, fits: (line: string) => boolean): string[] {
  const collapse = (value: string) => value.replace(/\s+/g, " ").trim();
  const collapsed = collapse(reduceToFont(collapse(text), canDraw));
  if (!collapsed) return [];
  const lines: string[] = [];
  let line = "";
  for (const word of collapsed.split(" ")) {
    const joined = line ? `${line} ${word}` : word;
    if (fits(joined)) {
      line = joined;
      continue;
    }
    if (line) lines.push(line);
    let rest = Array.from(word);
    while (!fits(rest.join(""))) {
      let cut = 1;
      while (cut < rest.length && fits(rest.slice(0, cut + 1).join(""))) cut += 1;
      lines.push(rest.slice(0, cut).join(""));
      rest = rest.slice(cut);
    }
    line = rest.join("");
  }
  if (line) lines.push(line);
  return lines;
}
