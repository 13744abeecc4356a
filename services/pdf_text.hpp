// The tidying of an extracted PDF text layer into clean lines: carriage returns and form feeds
// become line feeds, each line's runs of white space one blank, inner empty lines stay, and the
// whole is trimmed.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/outcome.hpp"
#include "common/records.hpp"

namespace tolmek {

// Walks a text line by line. A line feed at the very end opens no further line; a text without
// line feeds is one line; an empty text has none. Carriage returns and form feeds count as line
// feeds, one for one.
struct PdfLineCursor {
  std::string_view text;
  size_t pos = 0;
};

// The next line with its words joined by one blank (nothing before the first or after the last),
// or nothing after the last line. White space is the Unicode White_Space set.
std::optional<std::string> next_normalized_pdf_line(PdfLineCursor& cursor);

// The lines joined by line feeds, trimmed at both ends.
std::string collect_pdf_text_lines(std::string_view text);

// A PDF is read by a program of its own, "tolmek-pdf-text" beside the host's executable, started
// afresh for every file, so that a file built to never end, or to take gigabytes, costs only that
// program: past either limit it is ended and the command answers with the reason while every other
// command goes on. The limits bound the reader alone, whatever the host has reserved.
struct PdfReadLimits {
  std::chrono::milliseconds time{30'000};
  // What the reading may take besides the file itself; the reader may hold the file twice over.
  size_t memory = size_t{1} << 30;
  // Tests only: the reader to start (empty: the installed one) and arguments for it (a test
  // build's reader takes "--hang" and "--grow").
  std::filesystem::path program = {};
  std::vector<std::string> arguments = {};
};

// The reader program as the host starts it: beside the running executable.
std::filesystem::path pdf_reader_program();

// extract_pdf_text with other limits than the command's.
Outcome<PdfTextResult> extract_pdf_text_within(std::span<const uint8_t> bytes, const PdfReadLimits& limits);

}  // namespace tolmek
