/*
 * Draws small A4 PDFs in memory with cairo, so that tests can compare extracted text with lines
 * they know. make_pdf() turns page descriptions into one file's bytes, which cairo hands to a
 * stream callback as it goes. invoice_pages() computes its descriptions from the page and row
 * numbers alone, so the same count gives the same pages on every run.
 */
#include "services/tests/pdf_fixtures.hpp"

#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <cstdio>

namespace tolmek::testing {

namespace {

cairo_status_t append_to_string(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// A photo-like picture: a gradient with a few blocks, so the page holds an image and no text.
void draw_picture(cairo_t* cr) {
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 160, 120);
  cairo_t* paint = cairo_create(image);
  cairo_pattern_t* gradient = cairo_pattern_create_linear(0, 0, 160, 120);
  cairo_pattern_add_color_stop_rgb(gradient, 0, 0.9, 0.9, 0.8);
  cairo_pattern_add_color_stop_rgb(gradient, 1, 0.3, 0.4, 0.6);
  cairo_set_source(paint, gradient);
  cairo_paint(paint);
  cairo_set_source_rgb(paint, 0.1, 0.1, 0.1);
  // With six rows, row * 17 stays at 85 or less, so the remainder never wraps: the widths run 40,
  // 57, 74 up to 125, inside the 160 pixels.
  for (int row = 0; row < 6; ++row) cairo_rectangle(paint, 12, 12 + row * 16, 40.0 + row * 17 % 90, 6);
  cairo_fill(paint);
  cairo_pattern_destroy(gradient);
  cairo_destroy(paint);
  cairo_surface_flush(image);

  cairo_save(cr);
  cairo_translate(cr, 60, 80);
  // 160 x 120 pixels become 480 x 360 points from (60, 80), which fits the 595 x 842 page.
  cairo_scale(cr, 3, 3);
  cairo_set_source_surface(cr, image, 0, 0);
  cairo_paint(cr);
  cairo_restore(cr);
  cairo_surface_destroy(image);
}

}  // namespace

std::string make_pdf(const std::vector<PdfPage>& pages) {
  std::string bytes;
  // The surface keeps the address of `bytes` and writes through it until it is finished, so the
  // string must outlive it.
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(append_to_string, &bytes, 595, 842);
  cairo_t* cr = cairo_create(surface);
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, 11);
  for (const PdfPage& page : pages) {
    if (page.image_only) draw_picture(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    // Chosen anew for each page, because a fixed-pitch page would otherwise pass its font on to
    // the next.
    cairo_select_font_face(cr, page.fixed_pitch ? "DejaVu Sans Mono" : "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                           CAIRO_FONT_WEIGHT_NORMAL);
    double y = 60;
    for (const std::string& line : page.lines) {
      cairo_move_to(cr, 56, y);
      cairo_show_text(cr, line.c_str());
      // Lines are neither wrapped nor carried over to a new page: the 53rd has its baseline at 60
      // + 52 * 15 = 840, the last above the lower edge at 842.
      y += 15;
    }
    if (!page.watermark.empty()) {
      cairo_save(cr);
      cairo_set_source_rgb(cr, 0.85, 0.85, 0.85);
      cairo_set_font_size(cr, 120);
      cairo_move_to(cr, 90, 300);
      // Turning after cairo_move_to keeps the start at (90, 300); turning first would move that
      // point too. The negative angle makes the text rise to the right.
      cairo_rotate(cr, -30 * 3.14159265358979 / 180);
      cairo_show_text(cr, page.watermark.c_str());
      cairo_restore(cr);
    }
    cairo_show_page(cr);
  }
  cairo_destroy(cr);
  // Finishing writes the rest of the file, so `bytes` is complete only from here on.
  cairo_surface_finish(surface);
  cairo_surface_destroy(surface);
  // Cairo and fontconfig keep caches for the process's life; the leak checker would take them
  // for leaks.
  cairo_debug_reset_static_data();
  FcFini();
  return bytes;
}

std::vector<PdfPage> invoice_pages(int count) {
  static const char* const kItems[] = {"Büromaterial", "Fahrtkosten", "Bewirtung", "Software-Lizenz",
                                       "Porto", "Weiterbildung", "Miete Lager", "Telefon"};
  std::vector<PdfPage> pages;
  for (int p = 0; p < count; ++p) {
    PdfPage page;
    char line[160];
    std::snprintf(line, sizeof line, "Müller & Söhne GmbH · Rechnung Nr. 2024-%04d", p + 1);
    page.lines.push_back(line);
    // Days stop at 28, so every month has them: p = 30 gives 03.07.2024.
    std::snprintf(line, sizeof line, "Rechnungsdatum: %02d.%02d.2024   Leistungszeitraum: März 2024", p % 28 + 1,
                  p % 12 + 1);
    page.lines.push_back(line);
    page.lines.push_back("");
    for (int i = 0; i < 40; ++i) {
      // Amounts stay below 2500 euros: p = 0, i = 3 gives 314187 % 250000 = 64187, printed as
      // 641,87.
      const int cents = (p * 7919 + i * 104729) % 250000;
      std::snprintf(line, sizeof line, "%3d  %-18s  Straße %d, Größe Ä/Ö/Ü  %d,%02d €  19 %% USt.", i + 1,
                    kItems[(p + i) % 8], i + 3, cents / 100, cents % 100);
      page.lines.push_back(line);
    }
    page.lines.push_back("Summe netto, Umsatzsteuer und Gesamtbetrag siehe Folgeseite.");
    pages.push_back(std::move(page));
  }
  return pages;
}

}  // namespace tolmek::testing
