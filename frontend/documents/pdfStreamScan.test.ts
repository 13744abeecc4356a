import { zlibSync } from "fflate";
import { describe, expect, it } from "vitest";
import { scanPdfStreams, scanTextOperators } from "./pdfStreamScan";
import { handWrittenPdf, noisyScanPng, scanLikePdf, streamObject, textPdf } from "../receipts/test-support/pdfFixtures";

const INFLATE_WARNING = "Komprimierter PDF-Text konnte im Browser nicht entpackt werden.";

describe("text-operator scan", () => {
  it.each([
    ["an escaped octal closing parenthesis", "BT (a\\051b) Tj ET", "a)b"],
    ["a single character is dropped", "BT (x) Tj ET", ""],
    ["a hexadecimal string", "BT <48616C6C6F> Tj ET", "Hallo"],
    ["an odd hexadecimal digit is padded and the one character dropped", "BT <4> Tj ET", ""],
    ["hexadecimal digits with white space, NUL characters removed", "<00 48 00 69 00 21>", "Hi!"],
    ["invalid UTF-8 becomes the replacement character", "<4FE4>", "O\uFFFD"],
    ["named escapes", "(Zeile\\nzwei\\tTab) Tj", "Zeile\nzwei\tTab"],
    ["escaped parentheses and backslash", "(\\(5\\) C:\\\\x) Tj", "(5) C:\\x"],
    ["a backslash before another character gives that character", "(Ab\\qc) Tj", "Abqc"],
    ["three octal digits at most", "(\\1011) Tj", "A1"],
    ["strings without letters or digits are dropped", "(--) Tj (. .) Tj <2D2D> Tj", ""],
    ["strings count without a text operator", "[(Gesamt) -250 (12,50)] TJ (frei stehend)", "Gesamt\n12,50\nfrei stehend"],
    ["literal strings first, then hexadecimal ones, each in file order", "<4869> Tj (Welt) Tj <3132> Tj (Ende) Tj", "Welt\nEnde\nHi\n12"],
    ["umlauts of a single-byte string count as letters", "(\\344\\366) Tj", "äö"],
  ])("%s", (_name, content, expected) => {
    expect(scanTextOperators(content)).toBe(expected);
  });
});

const latin1 = (text: string) => Uint8Array.from(text, (c) => c.charCodeAt(0));

describe("stream scan", () => {
  it("reads compressed and plain content streams in file order, normalised", () => {
    const pdf = handWrittenPdf([
      "<< /Type /Catalog >>",
      streamObject("/Filter /FlateDecode", zlibSync(latin1("BT (Bäckerei   Korn) Tj ET\r\nBT (Summe 4,20) Tj ET"))),
      streamObject("", "BT <44616E6B65> Tj ET"),
    ]);
    expect(scanPdfStreams(pdf)).toEqual({ text: "Bäckerei Korn\nSumme 4,20\nDanke", warnings: [] });
  });

  it("warns once for each stream that cannot be inflated and still scans its raw text", () => {
    const pdf = handWrittenPdf([
      "<< /Type /Catalog >>",
      streamObject("/Filter /FlateDecode", "BT (Rohtext eins) Tj ET"),
      streamObject("/Filter /FlateDecode", "\x00\x01kein zlib"),
    ]);
    expect(scanPdfStreams(pdf)).toEqual({ text: "Rohtext eins", warnings: [INFLATE_WARNING, INFLATE_WARNING] });
  });

  it("falls back to the whole file when the streams hold only binary data, without the document information", () => {
    const binary = Uint8Array.from({ length: 64 }, (_, i) => (i * 37) % 7);
    const pdf = handWrittenPdf(
      [
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Annot /Subtype /Text /Contents (Rechnung 2024-117 bezahlt) >>",
        streamObject("", binary),
        "<< /Producer (ScanWerk Pro) /Creator <53636E> /Title (Scan 0915) /CreationDate (D:20240314) >>",
      ],
      "/Info 4 0 R ",
    );
    expect(scanPdfStreams(pdf)).toEqual({ text: "Rechnung 2024-117 bezahlt", warnings: [] });
  });

  it("gives nothing for a scanned page whose file names its document information by reference and draws in an indexed colour space", () => {
    // How a scanned page comes out of a desktop PDF export: the scan, a colour table of binary
    // bytes written as a hexadecimal string, the document information in objects of their own and
    // a file identifier of random bytes.
    const pdf = handWrittenPdf(
      [
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /Resources << /XObject << /Im1 5 0 R >> >> /Contents 4 0 R >>",
        streamObject("", "q 595 0 0 842 0 0 cm /Im1 Do Q"),
        streamObject("/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace 6 0 R /BitsPerComponent 8", "\x00\x01\x02\x03"),
        "[ /Indexed [ /ICCBased 7 0 R ] 3 <ffffff0000003434411c1c1c> ]",
        streamObject("/N 3 /Alternate /DeviceRGB", "\x02(\x17Ab1\x05)"),
        "(Rechnung-Scan.png)",
        "(Mac OS X 10.13.6 Quartz PDFContext)",
        "<< /Title 8 0 R /Producer 9 0 R >>",
      ],
      "/Info 10 0 R /ID [ <e9aa5e7dd2af9403764acfdb5786854c>\n<e9aa5e7dd2af9403764acfdb5786854c> ] ",
    );
    expect(scanPdfStreams(pdf)).toEqual({ text: "", warnings: [] });
  });

  it("leaves the bytes of streams already read out of the whole-file pass", () => {
    // These compressed drawing commands happen to hold a "(" without a ")" after it.
    const drawing = zlibSync(latin1("q 595 0 0 842 0 0 cm /Im484 Do Q"));
    expect(String.fromCharCode(...drawing)).toContain("(");
    const pdf = handWrittenPdf([
      "<< /Type /Catalog >>",
      streamObject("/Filter /FlateDecode", drawing),
      "<< /Type /Annot /Subtype /Text /Contents (Rechnung 42) >>",
    ]);
    expect(scanPdfStreams(pdf)).toEqual({ text: "Rechnung 42", warnings: [] });
  });

  it("skips image, font, colour profile, attached file, metadata, cross-reference and object streams", () => {
    const pdf = handWrittenPdf([
      "<< /Type /Catalog >>",
      streamObject("/Type /XObject /Subtype /Image /Width 2 /Height 2", "(Bild 12)"),
      streamObject("/Length1 40", "(Schrift 34)"),
      streamObject("/Subtype /Type1C", "(Schrift 56)"),
      // A scanner's colour profile: binary bytes in which parentheses enclose letters.
      streamObject("/N 3 /Alternate /DeviceRGB", "\x02(\x17Ab1\x05)\x00(Zq9)"),
      streamObject("/Type /EmbeddedFile /Subtype /text#2Fxml", "<Note>(Anhang 34)</Note>"),
      streamObject("/Type /Metadata /Subtype /XML", "<dc:title>(Titel 78)</dc:title>"),
      streamObject("/Type /XRef /W [1 2 1]", "(Verweis 90)"),
      streamObject("/Type /ObjStm /N 1 /First 4", "4 0 (Objekt 12)"),
      streamObject("", "BT (Seitentext) Tj ET"),
    ]);
    expect(scanPdfStreams(pdf).text).toBe("Seitentext");
  });

  it("gives nothing for a scan-like PDF, so that recognition can run", async () => {
    const pdf = await scanLikePdf([noisyScanPng(320, 452, 7), noisyScanPng(320, 452, 11)]);
    expect(new TextDecoder("latin1").decode(pdf)).toContain("/ObjStm");
    expect(scanPdfStreams(pdf)).toEqual({ text: "", warnings: [] });
  });

  it("reads the text of a PDF written with compressed object streams", async () => {
    const pdf = await textPdf([["Tischlerei Abendrot", "Rechnung Nr. 2024-0815"], ["Seite zwei"]]);
    expect(scanPdfStreams(pdf).text).toBe("Tischlerei Abendrot\nRechnung Nr. 2024-0815\nSeite zwei");
  });
});
