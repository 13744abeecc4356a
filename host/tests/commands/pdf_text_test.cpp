/*
 * Tests how text is taken from PDF files, from the small rules up to the whole command. The first
 * tests feed strings and positioned words straight into the functions that tidy lines and assemble
 * pages. The later ones generate PDF files, pass their bytes to the extraction and compare text,
 * warnings or the exact failure message. Files are also turned and encrypted with qpdf, and
 * unreadable ones are cross-checked with pdftotext. The last tests cover time and memory limits, a
 * large address reservation and a very large request through the router.
 */
#include "services/pdf_text.hpp"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/json_writer.hpp"
#include "host/router.hpp"
#include "services/pdf_page_lines.hpp"
#include "services/services_commands.hpp"
#include "services/tests/pdf_fixtures.hpp"
#include "services/tests/test_env.hpp"

namespace {

using tolmek::testing::PdfPage;
using tolmek::testing::StderrCapture;
using tolmek::testing::TempDir;

// Only a view: the string must live as long as the span is used. A temporary passed within a call,
// as in as_bytes("Hallo"), lasts until that call has returned.
std::span<const uint8_t> as_bytes(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

TEST(PdfTextLines, TidiesLinesAsTheTextLayerRuleSays) {
  struct Case {
    std::string extracted;
    std::string text;
  };
  // CR, LF and form feed each end a line, so CR LF leaves an empty line between two texts, whereas
  // a vertical tab or U+0085 counts as a blank. Empty lines inside the text stay; those at its
  // start and end are dropped.
  const Case cases[] = {
      {"", ""},
      {"  Rechnung \t Nr.  4711  ", "Rechnung Nr. 4711"},
      {"Zeile eins\r\nZeile zwei", "Zeile eins\n\nZeile zwei"},
      {"Seite eins\fSeite zwei", "Seite eins\nSeite zwei"},
      {"Seite eins\n\fSeite zwei\n\f", "Seite eins\n\nSeite zwei"},
      {"\n\nerste\n\n\nzweite\n\n", "erste\n\n\nzweite"},
      {"1.234,56\u00A0€", "1.234,56 €"},
      {"a\vb\u0085c\u2003d\u3000e\u202Ff", "a b c d e f"},
      {"ohne\u200Bbreite", "ohne\u200Bbreite"},  // a zero-width space is no white space
      {" \n \r\n\t\f \u00A0\n", ""},
      {"nur eine Zeile\n", "nur eine Zeile"},
      {"  \n  eingerückt\n", "eingerückt"},
  };
  for (const Case& c : cases) EXPECT_EQ(tolmek::collect_pdf_text_lines(c.extracted), c.text) << c.extracted;
}

// Tests the step beneath the joined text: the cursor still hands out empty lines at the edges. CR
// LF alone gives two empty lines, one ended by each character, while a closing line feed adds
// nothing, so a followed by LF is one line.
TEST(PdfTextLines, AFinalLineFeedOpensNoFurtherLine) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\n", {"a"}},
      {"a\n\n", {"a", ""}},
      {"\r\n", {"", ""}},
      {" x  y \fz", {"x y", "z"}},
  };
  for (const Case& c : cases) {
    tolmek::PdfLineCursor cursor{c.text};
    std::vector<std::string> lines;
    while (auto line = tolmek::next_normalized_pdf_line(cursor)) lines.push_back(*line);
    EXPECT_EQ(lines, c.lines) << c.text;
  }
}

// Empty input is a success with a warning, whereas bytes that are no PDF are a failure with a
// reason.
TEST(ExtractPdfText, EmptyBytesAndBytesThatAreNoPdf) {
  tolmek::AppHandle app;
  std::string envelope;
  tolmek::invoke_router(app, {"extract_pdf_text", R"({"bytes":[]})", false},
                        [&](tolmek::CommandAnswer answer) { envelope = tolmek::answer_envelope(answer); });
  // This command answers from a router task, so the envelope may be read only after the wait; the
  // callback holds a reference to it until then.
  tolmek::wait_for_router_tasks();
  EXPECT_EQ(envelope, R"({"ok":true,"value":{"text":"","warnings":["PDF-Datei ist leer."]}})");

  // The parser's complaints belong in the returned message, joined by semicolons, and must not
  // reach the process's error output as well.
  StderrCapture stderr_output;
  const auto plain = tolmek::extract_pdf_text(as_bytes("Hallo"));
  ASSERT_FALSE(plain);
  EXPECT_EQ(plain.message(), "PDF-Text konnte lokal nicht gelesen werden: not a readable PDF file");
  const auto text = tolmek::extract_pdf_text(as_bytes("Dies ist eine Textdatei.\n"));
  ASSERT_FALSE(text);
  EXPECT_EQ(text.message(), "PDF-Text konnte lokal nicht gelesen werden: May not be a PDF file (continuing anyway); "
                            "Couldn't find trailer dictionary; Couldn't read xref table");
  EXPECT_EQ(stderr_output.finish(), "");
}

// The PDF's text as pdftotext reads it, tidied by the same rule; nullopt when pdftotext fails.
std::optional<std::string> pdftotext(const TempDir& folder, const std::string& pdf) {
  const auto input = folder.path() / "in.pdf";
  const auto output = folder.path() / "out.txt";
  tolmek::testing::write_file(input, pdf);
  // The final dash sends the text to standard output, which run_program stores in out.txt. Any
  // exit code other than 0 counts as unreadable.
  if (tolmek::testing::run_program({"pdftotext", "-enc", "UTF-8", input.string(), "-"}, &output) != 0)
    return std::nullopt;
  return tolmek::collect_pdf_text_lines(tolmek::testing::read_file(output));
}

// Takes a width where the structure wants a right edge: x 50 and width 20 span 50 to 70. The tests
// below compute gaps between words from these edges.
tolmek::PdfWord word(std::string text, double x, double y, double width = 30, double font_size = 10,
                     bool space_after = false) {
  return {std::move(text), x, x + width, y, font_size, space_after};
}

// The rule the front end applies to the renderer's text items, case by case.
TEST(PdfPageLines, BuildsLinesAsTheFrontEndDoes) {
  struct Case {
    const char* name;
    std::vector<tolmek::PdfWord> words;
    std::vector<std::string> lines;
  };
  // With size 10 a blank needs a gap of 1.5: 3.2024 starts 0.5 after its neighbour and joins it,
  // while ,56 starts exactly 1.5 after and is separated. In the first case 119,00 and EUR lie 3.5
  // apart in height but still share a line, each being within 2 of Summe.
  const Case cases[] = {
      {"baselines within 2 units form one line, left to right",
       {word("Summe", 50, 700), word("119,00", 200, 701.5), word("EUR", 250, 698)},
       {"Summe 119,00 EUR"}},
      {"2.5 units apart: two lines, the higher first", {word("unten", 50, 700), word("oben", 200, 702.5)},
       {"oben", "unten"}},
      {"lines run top to bottom whatever the words' order",
       {word("3", 50, 100), word("1", 50, 500), word("2", 50, 300)},
       {"1", "2", "3"}},
      {"pieces set without a gap join without a blank",
       {word("01.0", 50, 700, 20), word("3.2024", 70.5, 700, 30), word("Datum:", 10, 700, 35)},
       {"Datum: 01.03.2024"}},
      {"a gap of 0.15 font sizes or more is a word space",
       {word("1.234", 50, 700, 20), word(",56", 71.5, 700, 20)},
       {"1.234 ,56"}},
      {"a word space set by the text layer counts whatever the gap",
       {word("Bruttopreis", 10, 700, 50, 10, true), word("9,90", 60.5, 700)},
       {"Bruttopreis 9,90"}},
      {"a word of unknown size never joins", {word("A", 10, 700, 10, 0), word("B", 20, 700, 10, 0)}, {"A B"}},
      {"white space is trimmed and collapsed, empty words dropped",
       {word("  Netto\u00A0\t 100,00 ", 10, 700, 80), word(" \t", 95, 700), word("", 0, 500)},
       {"Netto 100,00"}},
      {"no words, no lines", {}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(tolmek::assemble_pdf_page_lines(c.words), c.lines) << c.name;

  // A reader's space mark concerns the word it read next; where another word of the page line
  // stands between the two (a small dash between a label and its value), the gap to that one decides.
  std::vector<tolmek::PdfWord> marked = {word("Rechnung", 10, 700, 40, 9, true), word("#", 52, 700, 6, 9, true),
                                          word("3189846", 64, 700, 36, 9), word("—", 58.2, 701, 3.5, 3.5)};
  // The mark on # was meant for 3189846, but the dash at 58.2 stands between them. Its gap of 0.2
  // after # is too small for a blank, so they join; from the dash's end at 61.7 to 64 the gap is
  // 2.3, which gives one.
  tolmek::keep_space_marks_of_page_neighbours(marked);
  EXPECT_EQ(tolmek::assemble_pdf_page_lines(marked), std::vector<std::string>{"Rechnung #— 3189846"});
  // Marks towards the word that does follow, and those across lines, stay.
  std::vector<tolmek::PdfWord> kept = {word("Bruttopreis", 10, 700, 50, 10, true), word(":", 60.3, 700, 3, 10, true),
                                       word("9,90", 63.5, 700, 20), word("Seite", 10, 680, 20, 10, true)};
  // The gaps here are only 0.3 and 0.2, so without their marks the three words would join into
  // one.
  tolmek::keep_space_marks_of_page_neighbours(kept);
  EXPECT_EQ(tolmek::assemble_pdf_page_lines(kept), (std::vector<std::string>{"Bruttopreis : 9,90", "Seite"}));

  // Pages without lines get no block but still count, so the third page keeps the number 3.
  EXPECT_EQ(tolmek::join_pdf_page_blocks({{"Rechnung", "Summe 5,00"}, {}, {"Danke"}}),
            "--- Seite 1 ---\nRechnung\nSumme 5,00\n--- Seite 3 ---\nDanke");
  EXPECT_EQ(tolmek::join_pdf_page_blocks({{}, {}}), "");
}

TEST(ExtractPdfText, GeneratedFilesGiveTheirPageLines) {
  struct Case {
    std::string name;
    std::vector<PdfPage> pages;
    std::string text;
  };
  // The expected texts show that page numbers follow the file and not the blocks: an image-only
  // page 2 leaves a step from 1 to 3. The watermark must vanish without taking any of the lines it
  // crosses along.
  const std::vector<Case> cases = {
      {"one page", {{{"Rechnung Nr. 2024-017", "  Gesamtbetrag   119,00 EUR"}}},
       "--- Seite 1 ---\nRechnung Nr. 2024-017\nGesamtbetrag 119,00 EUR"},
      {"two pages with umlauts and euro",
       {{{"Müller & Söhne GmbH", "Größe: ÄÖÜ äöü ß", "Betrag: 1.234,56 €"}}, {{"Seite 2", "Zahlbar bis 31.03.2024"}}},
       "--- Seite 1 ---\nMüller & Söhne GmbH\nGröße: ÄÖÜ äöü ß\nBetrag: 1.234,56 €\n"
       "--- Seite 2 ---\nSeite 2\nZahlbar bis 31.03.2024"},
      {"image only", {{{}, true}}, ""},
      {"text, then an image-only page, then text", {{{"Kontoauszug 03/2024"}}, {{}, true}, {{"Saldo 10,00"}}},
       "--- Seite 1 ---\nKontoauszug 03/2024\n--- Seite 3 ---\nSaldo 10,00"},
      {"a watermark across the lines is left out",
       {{{"19.01. Gutschrift SEPA + 154,00", "Referenz T1505626335515118F", "ARBEITSAMT BONN",
          "19.01. SDD Lastschrift - 580,06", "STROMKOSTEN JAHRESABRECHNUNG", "STADTWERKE MUSTERSTADT"},
         false, "Muster"}},
       "--- Seite 1 ---\n19.01. Gutschrift SEPA + 154,00\nReferenz T1505626335515118F\nARBEITSAMT BONN\n"
       "19.01. SDD Lastschrift - 580,06\nSTROMKOSTEN JAHRESABRECHNUNG\nSTADTWERKE MUSTERSTADT"},
      // Single glyphs of two rows that start where the other ends, as a fixed-pitch table sets
      // them, are no text set at an angle.
      {"a heading in spaced letters over a table in a fixed-pitch font",
       {{{"W A R E N R E C H N U N G", "Kunde    : 4711", "Datum    : 06.08.2013"}, false, "", true}},
       "--- Seite 1 ---\nW A R E N R E C H N U N G\nKunde : 4711\nDatum : 06.08.2013"},
  };
  for (const Case& c : cases) {
    const std::string pdf = tolmek::testing::make_pdf(c.pages);
    // Started anew for each file and finished before the result is asserted, so stray output is
    // reported under the name of the file that caused it.
    StderrCapture stderr_output;
    const auto result = tolmek::extract_pdf_text(as_bytes(pdf));
    EXPECT_EQ(stderr_output.finish(), "") << c.name;
    ASSERT_TRUE(result) << c.name << ": " << result.message();
    EXPECT_EQ(result->text, c.text) << c.name;
    // A file without text is no failure; it succeeds with empty text and this single warning.
    // Files with text must carry no warning.
    if (c.text.empty()) EXPECT_EQ(result->warnings, std::vector<std::string>{"PDF enthaelt keine lesbare Textschicht."});
    else EXPECT_TRUE(result->warnings.empty()) << c.name;
  }
}

// A page shown turned (the page's /Rotate) holds the same lines as the page unturned.
TEST(ExtractPdfText, TurnedPagesGiveTheLinesOfTheUnturnedPage) {
  TempDir folder;
  const std::vector<PdfPage> pages = tolmek::testing::invoice_pages(1);
  const auto plain_file = folder.path() / "plain.pdf";
  tolmek::testing::write_file(plain_file, tolmek::testing::make_pdf(pages));
  const auto plain = tolmek::extract_pdf_text(as_bytes(tolmek::testing::read_file(plain_file)));
  ASSERT_TRUE(plain) << plain.message();
  // Makes sure that the reference holds real text, since the comparisons below would also pass if
  // both sides were empty.
  EXPECT_NE(plain->text.find("Müller & Söhne GmbH · Rechnung Nr. 2024-0001"), std::string::npos) << plain->text;
  for (const char* turn : {"+90", "+180", "+270"}) {
    const auto file = folder.path() / "turned.pdf";
    // The turn is applied to the plain file each time, not to the last result, so the angles do
    // not add up; turned.pdf is simply overwritten.
    ASSERT_EQ(tolmek::testing::run_program({"qpdf", std::string("--rotate=") + turn, "--", plain_file.string(),
                                            file.string()}),
              0);
    const auto turned = tolmek::extract_pdf_text(as_bytes(tolmek::testing::read_file(file)));
    ASSERT_TRUE(turned) << turn << ": " << turned.message();
    EXPECT_EQ(turned->text, plain->text) << turn;
  }
}

TEST(ExtractPdfText, EncryptedAndDamagedFilesFailWithTheReason) {
  TempDir folder;
  const std::string pdf = tolmek::testing::make_pdf({{{"Vertraulich: Gehaltsabrechnung März"}}});
  const auto plain_file = folder.path() / "plain.pdf";
  tolmek::testing::write_file(plain_file, pdf);
  // Later calls overwrite the same file, which does no harm because the bytes are returned and
  // kept in the case. EXPECT is used since ASSERT cannot leave a lambda that returns a value.
  auto encrypt = [&](const std::string& user_password) {
    const auto file = folder.path() / "encrypted.pdf";
    EXPECT_EQ(tolmek::testing::run_program({"qpdf", "--encrypt", user_password, "eigentuemer", "256", "--",
                                            plain_file.string(), file.string()}),
              0);
    return tolmek::testing::read_file(file);
  };

  struct Case {
    std::string name;
    std::string bytes;
    std::string message;  // empty: the file opens and reads
  };
  // A user password of geheim blocks reading, while an empty one lets the file open although it is
  // encrypted. The damaged files show that several parser complaints are joined in the order they
  // arise.
  const std::vector<Case> cases = {
      {"password to open", encrypt("geheim"),
       "PDF-Text konnte lokal nicht gelesen werden: the file is encrypted: Incorrect password"},
      {"owner password only", encrypt(""), ""},
      {"cut in half", pdf.substr(0, pdf.size() / 2),
       "PDF-Text konnte lokal nicht gelesen werden: Couldn't find trailer dictionary; Couldn't read xref table"},
      {"head only", "%PDF-1.7\n1 0 obj\n<<",
       "PDF-Text konnte lokal nicht gelesen werden: End of file inside dictionary; Couldn't find trailer dictionary; "
       "Couldn't read xref table"},
  };
  for (const Case& c : cases) {
    StderrCapture stderr_output;
    const auto result = tolmek::extract_pdf_text(as_bytes(c.bytes));
    EXPECT_EQ(stderr_output.finish(), "") << c.name;
    if (c.message.empty()) {
      ASSERT_TRUE(result) << c.name << ": " << result.message();
      EXPECT_EQ(result->text, "--- Seite 1 ---\nVertraulich: Gehaltsabrechnung März") << c.name;
    } else {
      ASSERT_FALSE(result) << c.name;
      EXPECT_EQ(result.message(), c.message) << c.name;
      // Confirms that the failure lies in the file itself and not in how this reader is set up.
      EXPECT_EQ(pdftotext(folder, c.bytes), std::nullopt) << c.name;  // pdftotext cannot read it either
    }
  }
}

}  // namespace

namespace {

// A reader that never ends and one that grows without end are ended at their limits; the reason
// follows the command's message, and the next file is read as usual.
TEST(ExtractPdfText, AReaderPastItsTimeOrMemoryIsEndedWithTheReason) {
  const std::string pdf = tolmek::testing::make_pdf({{{"Rechnung 4711"}}});
  struct Case {
    const char* name;
    tolmek::PdfReadLimits limits;
    std::string message;
  };
  // The limits are a time, a memory size, a reader program and extra arguments for it. The first
  // two cases keep the other limit generous, 1 GiB next to 700 ms and 20 s next to 64 MiB, so the
  // message shows which one was hit.
  const Case cases[] = {
      {"endless", {std::chrono::milliseconds(700), size_t{1} << 30, {}, {"--hang"}},
       "PDF-Text konnte lokal nicht gelesen werden: Das Lesen dauerte länger als 700 Millisekunden."},
      {"growing", {std::chrono::milliseconds(20'000), size_t{64} << 20, {}, {"--grow"}},
       "PDF-Text konnte lokal nicht gelesen werden: Das Lesen brauchte mehr als 64 MiB Arbeitsspeicher."},
      {"no reader", {std::chrono::milliseconds(20'000), size_t{1} << 30, "/nicht/da/tolmek-pdf-text", {}},
       "PDF-Text konnte lokal nicht gelesen werden: Der PDF-Leser konnte nicht gestartet werden: "
       "/nicht/da/tolmek-pdf-text: No such file or directory"},
  };
  for (const Case& c : cases) {
    // A steady clock is used because changes to the system time must not alter the measured span.
    const auto started = std::chrono::steady_clock::now();
    auto result = tolmek::extract_pdf_text_within(as_bytes(pdf), c.limits);
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_FALSE(result.ok()) << c.name;
    EXPECT_EQ(result.message(), c.message) << c.name;
    // Allows 2 s for starting and ending the reader, so the endless one must be over within 2.7 s.
    EXPECT_LT(took, c.limits.time + std::chrono::seconds(2)) << c.name;
  }
  // Uses the default limits and the regular reader, to show that the readers ended before leave
  // nothing behind that disturbs the next call.
  auto read = tolmek::extract_pdf_text(as_bytes(pdf));
  ASSERT_TRUE(read.ok()) << read.message();
  EXPECT_EQ(read->text, "--- Seite 1 ---\nRechnung 4711");
}

// The window's process reserves tens of GiB of address space (the web view does); the reader's
// limits must not count them. A reservation of 70 GiB is held while a file is read.
TEST(ExtractPdfText, ReadsWhileTheHostHoldsAHugeReservation) {
  constexpr size_t kReserved = size_t{70} << 30;
  // PROT_NONE with MAP_NORESERVE claims addresses only, so 70 GiB can be mapped on a machine with
  // far less memory. A limit on address space that counted the host's mappings would already be
  // exceeded by this.
  void* reserved = ::mmap(nullptr, kReserved, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(reserved, MAP_FAILED) << std::strerror(errno);
  const std::string pdf = tolmek::testing::make_pdf({{{"Bäckerei Schmidt GmbH", "Summe 119,00 €"}}});
  // The result is kept and checked only after the mapping is released, so a failed assertion
  // cannot leave it in place for later tests.
  const auto result = tolmek::extract_pdf_text(as_bytes(pdf));
  ::munmap(reserved, kReserved);
  ASSERT_TRUE(result) << result.message();
  EXPECT_EQ(result->text, "--- Seite 1 ---\nBäckerei Schmidt GmbH\nSumme 119,00 €");
}

// A PDF padded to 100 MB by a picture, sent the way the bridge of a plain page sends it: the JSON
// argument object with the bytes as a list of numbers.
TEST(ExtractPdfText, ReadsLargeFilesSentAsAJsonByteList) {
  // The padding below fills the file up to 100 MiB, plus 3 bytes for the two line feeds and the
  // percent sign that makes it a PDF comment.
  std::string pdf = tolmek::testing::make_pdf({{{"Rechnung 4711", "Gesamt 119,00 EUR"}}});
  // An unreferenced object before the cross-reference table would shift its offsets; one appended
  // after the end marker is ignored by readers and keeps the file valid.
  pdf += "\n%" + std::string((size_t{100} << 20) - pdf.size(), 'x') + "\n";
  std::string args = "{\"bytes\":[";
  // A byte takes at most three digits and a comma, hence 4 characters each; the 16 extra cover the
  // 12 of the surrounding object. Reserving once avoids repeatedly copying a string of some 400 MB
  // as it grows.
  args.reserve(pdf.size() * 4 + 16);
  for (size_t index = 0; index < pdf.size(); ++index) {
    if (index) args += ',';
    // The cast is needed where char is signed: the byte 0xFF would otherwise be written as -1
    // instead of 255.
    args += std::to_string(static_cast<unsigned char>(pdf[index]));
  }
  args += "]}";
  tolmek::AppHandle app;
  std::string envelope;
  // The arguments are moved because they are several hundred megabytes long; args must not be used
  // afterwards.
  tolmek::invoke_router(app, {"extract_pdf_text", std::move(args), false},
                        [&](tolmek::CommandAnswer answer) { envelope = tolmek::answer_envelope(answer); });
  // The answer comes from a task, and envelope must stay alive and unread until that task is done.
  tolmek::wait_for_router_tasks();
  EXPECT_EQ(envelope, R"({"ok":true,"value":{"text":"--- Seite 1 ---\nRechnung 4711\nGesamt 119,00 EUR","warnings":[]}})");
}

}  // namespace
