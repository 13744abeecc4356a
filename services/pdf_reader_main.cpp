// tolmek-pdf-text: reads the text layer of the PDF file on standard input and writes its page lines
// to standard output. The host starts it as a program of its own for every file it reads, with a
// time and a memory limit that bound this program alone: a hostile file can end it, never the host.
// Standard output carries one report: the kind byte 'T' and the text, or 'E' and the reason the
// file could not be read. Poppler's messages never reach standard error: they are collected and
// become the reason of a failure.
#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-page.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "services/pdf_page_lines.hpp"

namespace {

// Exit code of a reader that ran out of memory.
constexpr int kOutOfMemory = 3;

std::vector<std::string> poppler_messages;

void collect_poppler_message(const std::string& message, void*) {
  std::string_view text = message;
  if (text.starts_with("error: ")) text.remove_prefix(7);
  constexpr size_t kKept = 4;  // a damaged file can report thousands of times
  for (const std::string& seen : poppler_messages)
    if (seen == text) return;
  if (poppler_messages.size() < kKept) poppler_messages.emplace_back(text);
}

// The messages so far, or `otherwise` when there were none.
std::string reason(std::string_view otherwise) {
  if (poppler_messages.empty()) return std::string(otherwise);
  std::string joined;
  for (const std::string& message : poppler_messages) {
    if (!joined.empty()) joined += "; ";
    joined += message;
  }
  return joined;
}

bool read_all(int fd, std::vector<char>& bytes) {
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0)
    bytes.reserve(static_cast<size_t>(info.st_size));
  char buffer[1 << 16];
  while (true) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    bytes.insert(bytes.end(), buffer, buffer + got);
  }
}

void write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    text.remove_prefix(static_cast<size_t>(written));
  }
}

// A word with its box in the page's unturned space (y from the top) and its writing direction
// there in quarter turns clockwise (0: left to right, 1: downwards, 2: upside down, 3: upwards).
struct ShownWord {
  std::string text;
  double x0, x1, y0, y1;
  int direction;
  double font_size;
  bool space_after;
  size_t glyphs;
};

ShownWord unturn(const poppler::text_box& box, int turn, double width, double height) {
  const poppler::rectf shown = box.bbox();
  const double left = shown.left(), right = shown.right(), top = shown.top(), bottom = shown.bottom();
  ShownWord word{};
  const poppler::byte_array utf8 = box.text().to_utf8();
  word.text.assign(utf8.data(), utf8.size());
  word.x0 = left, word.x1 = right, word.y0 = top, word.y1 = bottom;
  switch (turn) {
    case 1:  // the page is shown turned a quarter clockwise
      word.x0 = top, word.x1 = bottom, word.y0 = width - right, word.y1 = width - left;
      break;
    case 2:
      word.x0 = width - right, word.x1 = width - left, word.y0 = height - bottom, word.y1 = height - top;
      break;
    case 3:
      word.x0 = height - bottom, word.x1 = height - top, word.y0 = left, word.y1 = right;
      break;
  }
  word.direction = ((box.rotation() - turn) % 4 + 4) % 4;
  word.font_size = box.has_font_info() ? box.get_font_size() : 0;
  word.space_after = box.has_space_after();
  word.glyphs = box.text().size();
  return word;
}

// The descent of the fonts of invoices and statements is about a fifth of a word box's height:
// the baseline lies that far inside the box from its foot.
constexpr double kDescentShare = 0.22;

// A run of words in one direction as the renderer gives a text item: placed at the start of its
// baseline, y growing upwards, and as long as its words take along that baseline.
tolmek::PdfWord place_run(const std::vector<const ShownWord*>& run) {
  const ShownWord& first = *run.front();
  const ShownWord& last = *run.back();
  tolmek::PdfWord word;
  for (const ShownWord* part : run) {
    word.text += part->text;
    if (part != run.back() && part->space_after) word.text += ' ';
  }
  double x = first.x0, y = first.y1, length = last.x1 - first.x0;
  switch (first.direction) {
    case 0:
      y = first.y1 - kDescentShare * (first.y1 - first.y0);
      break;
    case 1:  // downwards: the letters' feet point left
      x = first.x0 + kDescentShare * (first.x1 - first.x0), y = first.y0, length = last.y1 - first.y0;
      break;
    case 2:
      x = first.x1, y = first.y0 + kDescentShare * (first.y1 - first.y0), length = first.x1 - last.x0;
      break;
    case 3:  // upwards: the letters' feet point right
      x = first.x1 - kDescentShare * (first.x1 - first.x0), y = first.y1, length = first.y1 - last.y0;
      break;
  }
  word.x = x;
  word.end = x + length;
  word.y = -y;
  word.font_size = first.font_size;
  word.space_after = last.space_after;
  return word;
}

// Whether `next` goes on the run that `last` ends: turned text in the same direction on the same
// baseline (upright words are items of their own: the line assembly joins them).
bool continues_run(const ShownWord& last, const ShownWord& next) {
  if (last.direction == 0 || next.direction != last.direction) return false;
  const double size = std::max(last.font_size, 1.0);
  if (last.direction == 2) return std::abs(next.y1 - last.y1) <= 1 && std::abs(last.x0 - next.x1) <= 3 * size;
  const double across = std::abs((next.x0 + next.x1) - (last.x0 + last.x1)) / 2;
  const double gap = last.direction == 1 ? next.y0 - last.y1 : last.y0 - next.y1;
  return across <= 1 && gap >= -1 && gap <= 3 * size;
}

// Text set at an angle (a watermark or a stamp across the page) lies on none of the page's lines.
// The text layer gives each of its glyphs as a word of its own, each starting where the one before
// ends, of one size, with its baseline a step higher (or each a step lower) but still overlapping
// the glyph before, as letters of one word do: chains of three or more such glyphs are left out,
// as the line assembly leaves out the renderer's items set at an angle. (Glyphs of a table's rows
// in a fixed-pitch font also start where others end, but one row below, not overlapping.)
void leave_out_angled_text(std::vector<ShownWord>& words) {
  constexpr double kLeastSlope = 0.176;  // tan 10°: flatter runs along the lines
  constexpr double kMostSlope = 5.67;    // tan 80°: steeper runs across them
  constexpr size_t kNone = SIZE_MAX;
  // The one-glyph words by where they start, to find the glyph that starts where another ends.
  std::vector<size_t> glyphs;
  for (size_t index = 0; index < words.size(); ++index)
    if (words[index].glyphs == 1 && words[index].direction == 0) glyphs.push_back(index);
  std::stable_sort(glyphs.begin(), glyphs.end(), [&](size_t a, size_t b) { return words[a].x0 < words[b].x0; });

  std::vector<size_t> next(words.size(), kNone);
  std::vector<bool> has_previous(words.size(), false);
  std::vector<bool> rising(words.size(), false);  // the step to the next glyph goes up the page
  for (size_t left : glyphs) {
    const ShownWord& from = words[left];
    const double size = std::max(from.font_size, 1.0);
    const double advance = from.x1 - from.x0;
    const double slack = 0.02 * size + 0.1;
    if (advance <= 0) continue;
    auto at = std::lower_bound(glyphs.begin(), glyphs.end(), from.x1 - slack,
                               [&](size_t glyph, double x) { return words[glyph].x0 < x; });
    for (; at != glyphs.end() && words[*at].x0 <= from.x1 + slack; ++at) {
      const ShownWord& to = words[*at];
      if (*at == left || has_previous[*at] || std::abs(to.font_size - from.font_size) > 0.01 * size) continue;
      const double step = std::abs(to.y1 - from.y1);
      if (step < kLeastSlope * advance || step > kMostSlope * advance || step >= from.y1 - from.y0) continue;
      next[left] = *at;
      has_previous[*at] = true;
      rising[left] = to.y1 < from.y1;
      break;
    }
  }

  // Each chain moves right with every glyph, so it ends.
  std::vector<bool> angled(words.size(), false);
  for (size_t first : glyphs) {
    if (has_previous[first]) continue;
    size_t length = 0;
    bool one_way = true;
    for (size_t at = first; at != kNone; at = next[at]) {
      ++length;
      if (next[at] != kNone && next[next[at]] != kNone && rising[at] != rising[next[at]]) one_way = false;
    }
    if (length < 3 || !one_way) continue;
    for (size_t at = first; at != kNone; at = next[at]) angled[at] = true;
  }
  std::vector<ShownWord> kept;
  kept.reserve(words.size());
  for (size_t index = 0; index < words.size(); ++index)
    if (!angled[index]) kept.push_back(std::move(words[index]));
  words = std::move(kept);
}

std::vector<std::string> page_lines(const poppler::page& page) {
  int turn = 0;  // quarter turns clockwise
  switch (page.orientation()) {
    case poppler::page::portrait: turn = 0; break;
    case poppler::page::landscape: turn = 1; break;
    case poppler::page::upside_down: turn = 2; break;
    case poppler::page::seascape: turn = 3; break;
  }
  const poppler::rectf shown = page.page_rect(poppler::crop_box);
  // The page's unturned size (turned a quarter, width and height swap places).
  const bool sideways = turn == 1 || turn == 3;
  const double width = sideways ? shown.height() : shown.width();
  const double height = sideways ? shown.width() : shown.height();
  std::vector<ShownWord> shown_words;
  for (const poppler::text_box& box : page.text_list(poppler::page::text_list_include_font))
    shown_words.push_back(unturn(box, turn, width, height));
  leave_out_angled_text(shown_words);

  std::vector<tolmek::PdfWord> words;
  std::vector<const ShownWord*> run;
  for (const ShownWord& word : shown_words) {
    if (!run.empty() && !continues_run(*run.back(), word)) {
      words.push_back(place_run(run));
      run.clear();
    }
    run.push_back(&word);
  }
  if (!run.empty()) words.push_back(place_run(run));
  tolmek::keep_space_marks_of_page_neighbours(words);
  return tolmek::assemble_pdf_page_lines(words);
}

// 'T' and the page lines, or 'E' and the reason.
std::string read_report(std::vector<char>& bytes) {
  if (bytes.size() > static_cast<size_t>(INT_MAX)) return "Ethe file is larger than 2 GiB";
  std::unique_ptr<poppler::document> document(
      poppler::document::load_from_raw_data(bytes.data(), static_cast<int>(bytes.size())));
  if (!document) return "E" + reason("not a readable PDF file");
  if (document->is_locked()) return "Ethe file is encrypted: " + reason("a password is needed");
  std::vector<std::vector<std::string>> pages;
  const int count = document->pages();
  for (int index = 0; index < count; ++index) {
    std::unique_ptr<poppler::page> page(document->create_page(index));
    pages.push_back(page ? page_lines(*page) : std::vector<std::string>{});
  }
  return "T" + tolmek::join_pdf_page_blocks(pages);
}

#ifdef TOLMEK_TEST_SEAMS
// Tests only: a reader that never ends, or one that grows without end.
void misbehave(std::string_view how) {
  if (how == "--hang")
    while (true) ::pause();
  if (how == "--grow") {
    std::vector<std::unique_ptr<char[]>> held;
    while (true) {
      held.emplace_back(new char[1 << 20]);
      std::memset(held.back().get(), 1, 1 << 20);
    }
  }
}
#endif

}  // namespace

int main(int argc, char** argv) {
  poppler::set_debug_error_function(collect_poppler_message, nullptr);
  try {
#ifdef TOLMEK_TEST_SEAMS
    if (argc > 1) misbehave(argv[1]);
#else
    (void)argc;
    (void)argv;
#endif
    std::vector<char> bytes;
    if (!read_all(STDIN_FILENO, bytes)) {
      write_all(STDOUT_FILENO, std::string("Ethe file could not be read: ") + std::strerror(errno));
      return 0;
    }
    write_all(STDOUT_FILENO, read_report(bytes));
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  } catch (...) {
    write_all(STDOUT_FILENO, "Eunknown error");
  }
  return 0;
}
