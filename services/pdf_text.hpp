// The tidying of an extracted PDF text layer into clean lines: carriage returns and form feeds
// become line feeds, each line's runs of white space one blank, inner empty lines stay, and the
// whole is trimmed.
#pragma once

#include <optional>
#include <string>
#include <string_view>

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

}  // namespace tolmek
