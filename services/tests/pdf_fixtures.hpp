// PDF files for the tests and the benchmark, drawn with cairo in DejaVu Sans: real embedded
// fonts with their Unicode maps, as the PDFs of invoices and bank statements have them.
#pragma once

#include <string>
#include <vector>

namespace tolmek::testing {

// One page of a fixture: its lines of text, drawn from the top down; no lines and `image_only`
// give a page that holds only a picture. A `watermark` is drawn large across the lines, turned
// 30 degrees; `fixed_pitch` draws the lines in a font whose glyphs are all of one width.
struct PdfPage {
  std::vector<std::string> lines;
  bool image_only = false;
  std::string watermark = {};
  bool fixed_pitch = false;
};

// The PDF file's bytes.
std::string make_pdf(const std::vector<PdfPage>& pages);

// `count` pages of invoice-like lines (umlauts, euro amounts, dates), different on every page.
std::vector<PdfPage> invoice_pages(int count);

}  // namespace tolmek::testing
