// The lines of a PDF page built from its words and their places, by the same rule the front end
// applies to the renderer's text items, so that the window and the browser read one PDF alike:
// words whose baselines lie within 2 units of each other form one line, read left to right; lines
// run top to bottom; words set next to each other without a gap ("01.0" "1.2024") join without a
// blank. Each page that holds text becomes a block opened by its marker line "--- Seite N ---".
#pragma once

#include <string>
#include <vector>

namespace tolmek {

// One word of a page in the page's own space (y grows upwards), as a text item of the renderer.
struct PdfWord {
  std::string text;
  double x = 0;    // where the word starts on its baseline
  double end = 0;  // where it ends on its baseline
  double y = 0;    // its baseline
  double font_size = 0;  // 0: unknown, the word then never joins its neighbour without a blank
  bool space_after = false;  // the text layer sets a word space after it
};

// Clears the space marks that a text layer's reader (which marks a space after a word whose
// successor on its own line stands apart) set towards a successor that another word of the page
// line comes before: `words` in the reader's order, each word's successor the one after it.
void keep_space_marks_of_page_neighbours(std::vector<PdfWord>& words);

// The page's lines in reading order, empty lines dropped.
std::vector<std::string> assemble_pdf_page_lines(const std::vector<PdfWord>& words);

// The pages' lines as one text: every page with text as a block "--- Seite N ---" and its lines
// (N counts all pages, those without text too); pages without text are left out.
std::string join_pdf_page_blocks(const std::vector<std::vector<std::string>>& pages);

}  // namespace tolmek
