/*
 * Tests the reading of text from PDF bytes in three stages: the tidying of lines on plain strings,
 * then whole files, then a reader that has to be stopped. For generated and encrypted files the
 * expected text comes from pdftotext as well, passed through the same tidying, so the two readers
 * are compared and not the layout of their output. Most extractions run under a StderrCapture,
 * because messages belong in the result and not on standard error. The programs pdftotext and qpdf
 * must be on PATH.
 */
#include "services/pdf_text.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/json_writer.hpp"
#include "host/router.hpp"
#include "services/services_commands.hpp"
#include "services/tests/pdf_fixtures.hpp"
#include "services/tests/test_env.hpp"

namespace {

using tolmek::testing::PdfPage;
using tolmek::testing::StderrCapture;
using tolmek::testing::TempDir;

// Views the string without copying it. A temporary, as in as_bytes("Hallo"), lives until the end
// of the full expression, which covers the call it is passed to but not a span kept for later.
std::span<const uint8_t> as_bytes(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

TEST(PdfTextLines, TidiesLinesAsTheTextLayerRuleSays) {
  struct Case {
    std::string extracted;
    std::string text;
  };
  // The cases expect runs of white space to become one space and the ends of lines to be trimmed.
  // Carriage return, line feed and form feed each end a line by themselves, so "\r\n" leaves an
  // empty line between its neighbours. Vertical tab and U+0085 count as mere spaces. Empty lines
  // are dropped at the start and end of the text but kept inside it: three line feeds between two
  // words stay three.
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

TEST(PdfTextLines, AFinalLineFeedOpensNoFurtherLine) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  };
  // The cursor reports the empty lines that collect_pdf_text_lines() drops at the ends. In "\r\n"
  // the carriage return ends one empty line and the line feed a second, while "a\n" gives just
  // "a", as nothing follows its line feed.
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

TEST(ExtractPdfText, EmptyBytesAndBytesThatAreNoPdf) {
  // Goes through the router to check the JSON as well: an empty file is a success with a warning,
  // not an error.
  tolmek::AppHandle app;
  std::string envelope;
  tolmek::invoke_router(app, {"extract_pdf_text", R"({"bytes":[]})", false},
                        [&](tolmek::CommandAnswer answer) { envelope = tolmek::answer_envelope(answer); });
  // The answer arrives through a callback that writes to `envelope`, so the tasks must be done
  // before it is read.
  tolmek::wait_for_router_tasks();
  EXPECT_EQ(envelope, R"({"ok":true,"value":{"text":"","warnings":["PDF-Datei ist leer."]}})");

  StderrCapture stderr_output;
  // Two inputs that are no PDF, with different reasons: the five bytes of "Hallo" get one general
  // message, while the longer text gets several messages joined by "; ".
  const auto plain = tolmek::extract_pdf_text(as_bytes("Hallo"));
  ASSERT_FALSE(plain);
  EXPECT_EQ(plain.message(), "PDF-Text konnte lokal nicht gelesen werden: not a readable PDF file");
  const auto text = tolmek::extract_pdf_text(as_bytes("Dies ist eine Textdatei.\n"));
  ASSERT_FALSE(text);
  EXPECT_EQ(text.message(), "PDF-Text konnte lokal nicht gelesen werden: May not be a PDF file (continuing anyway); "
                            "Couldn't find trailer dictionary; Couldn't read xref table");
  // One capture spans both calls, so output from either of them fails here.
  EXPECT_EQ(stderr_output.finish(), "");
}

// The PDF's text as pdftotext reads it, tidied by the same rule; nullopt when pdftotext fails.
std::optional<std::string> pdftotext(const TempDir& folder, const std::string& pdf) {
  const auto input = folder.path() / "in.pdf";
  const auto output = folder.path() / "out.txt";
  tolmek::testing::write_file(input, pdf);
  // The "-" sends the text to standard output, which run_program() writes to out.txt. That file is
  // truncated on each run, so cases can share a folder without seeing each other's text.
  if (tolmek::testing::run_program({"pdftotext", "-enc", "UTF-8", input.string(), "-"}, &output) != 0)
    return std::nullopt;
  return tolmek::collect_pdf_text_lines(tolmek::testing::read_file(output));
}

TEST(ExtractPdfText, GeneratedFilesGiveTheTextThatPdftotextReads) {
  struct Case {
    std::string name;
    std::vector<PdfPage> pages;
    std::string contains;  // a piece that must be in the text; empty: the text must be empty
  };
  // The inner braces fill PdfPage in the order of its fields, so {{}, true} is a page without
  // lines and with image_only set. The invoice case looks for number 0003, which stands on the
  // third page only and so shows that reading goes on past the first.
  const std::vector<Case> cases = {
      {"one page", {{{"Rechnung Nr. 2024-017", "  Gesamtbetrag   119,00 EUR"}}}, "Gesamtbetrag 119,00 EUR"},
      {"two pages with umlauts and euro",
       {{{"Müller & Söhne GmbH", "Größe: ÄÖÜ äöü ß", "Betrag: 1.234,56 €"}}, {{"Seite 2", "Zahlbar bis 31.03.2024"}}},
       "Betrag: 1.234,56 €"},
      {"invoice pages", tolmek::testing::invoice_pages(3), "Rechnung Nr. 2024-0003"},
      {"image only", {{{}, true}}, ""},
      {"text, then an image-only page", {{{"Kontoauszug 03/2024"}}, {{}, true}}, "Kontoauszug 03/2024"},
  };
  TempDir folder;
  for (const Case& c : cases) {
    const std::string pdf = tolmek::testing::make_pdf(c.pages);
    // Started after make_pdf() and finished before pdftotext runs, so it catches the output of the
    // extraction alone, and a failure names its case.
    StderrCapture stderr_output;
    const auto result = tolmek::extract_pdf_text(as_bytes(pdf));
    EXPECT_EQ(stderr_output.finish(), "") << c.name;
    // ASSERT and not EXPECT: the lines below read result->text, which exists only on success.
    ASSERT_TRUE(result) << c.name << ": " << result.message();
    EXPECT_EQ(std::optional<std::string>(result->text), pdftotext(folder, pdf)) << c.name;
    if (c.contains.empty()) {
      EXPECT_EQ(result->text, "") << c.name;
      // A file without text is still a success. The warning is for the file as a whole: the case
      // with text on page one and a picture on page two expects none.
      EXPECT_EQ(result->warnings, std::vector<std::string>{"PDF enthaelt keine lesbare Textschicht."}) << c.name;
    } else {
      EXPECT_NE(result->text.find(c.contains), std::string::npos) << c.name << ": " << result->text;
      EXPECT_TRUE(result->warnings.empty()) << c.name;
    }
  }
}

TEST(ExtractPdfText, EncryptedAndDamagedFilesFailWithTheReason) {
  TempDir folder;
  const std::string pdf = tolmek::testing::make_pdf({{{"Vertraulich: Gehaltsabrechnung März"}}});
  const auto plain_file = folder.path() / "plain.pdf";
  tolmek::testing::write_file(plain_file, pdf);
  // Each call overwrites encrypted.pdf, which works because the bytes are read back before the
  // next call. The checks inside use EXPECT, since ASSERT needs a function that returns void.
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
    std::string message;  // empty: the file opens and reads like pdftotext reads it
  };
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
    // pdftotext gets the same bytes, so the cases also show that both readers agree on which files
    // can be read.
    const auto expected = pdftotext(folder, c.bytes);
    if (c.message.empty()) {
      ASSERT_TRUE(result) << c.name << ": " << result.message();
      EXPECT_EQ(result->text, "Vertraulich: Gehaltsabrechnung März") << c.name;
      EXPECT_EQ(std::optional<std::string>(result->text), expected) << c.name;
    } else {
      ASSERT_FALSE(result) << c.name;
      EXPECT_EQ(result.message(), c.message) << c.name;
      EXPECT_EQ(expected, std::nullopt) << c.name;  // pdftotext cannot read it either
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
  // Each case sets one tight limit and leaves the other wide, so that only the intended one can
  // strike: 700 ms beside 1 GiB, then 64 MiB (64 << 20 bytes) beside 20 seconds. The third value
  // is the code that misbehaves.
  const Case cases[] = {
      {"endless", {std::chrono::milliseconds(700), size_t{1} << 30, [] { while (true) ::pause(); }},
       "PDF-Text konnte lokal nicht gelesen werden: Das Lesen dauerte länger als 700 Millisekunden."},
      {"growing",
       {std::chrono::milliseconds(20'000), size_t{64} << 20,
        [] {
          // Holding the blocks keeps them from being freed, so each round adds 1 MiB.
          std::vector<std::unique_ptr<char[]>> held;
          while (true) {
            held.emplace_back(new char[1 << 20]);
            // Writing to the block makes the system back it with real memory; untouched pages may
            // take up none.
            std::memset(held.back().get(), 1, 1 << 20);
          }
        }},
       "PDF-Text konnte lokal nicht gelesen werden: Das Lesen brauchte mehr als 64 MiB Arbeitsspeicher."},
  };
  for (const Case& c : cases) {
    const auto started = std::chrono::steady_clock::now();
    auto result = tolmek::extract_pdf_text_within(as_bytes(pdf), c.limits);
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_FALSE(result.ok()) << c.name;
    EXPECT_EQ(result.message(), c.message) << c.name;
    // Two seconds of slack for ending the reader: the endless case must be over within 2.7
    // seconds. Without this check a late stop with the right message would pass.
    EXPECT_LT(took, c.limits.time + std::chrono::seconds(2)) << c.name;
  }
  // The same bytes are read once more under the usual limits, to show that an ended reader leaves
  // nothing behind that disturbs the next.
  auto read = tolmek::extract_pdf_text(as_bytes(pdf));
  ASSERT_TRUE(read.ok()) << read.message();
  EXPECT_EQ(read->text, "Rechnung 4711");
}

}  // namespace
