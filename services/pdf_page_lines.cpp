#include "services/pdf_page_lines.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "common/text.hpp"

namespace tolmek {

namespace {

constexpr double kSameLine = 2;
// A gap narrower than this share of the font size is no word space.
constexpr double kTouchingGap = 0.15;

struct Line {
  double y;
  std::vector<const PdfWord*> words;
};

bool touches(const PdfWord& left, const PdfWord& right) {
  if (right.font_size <= 0 || left.space_after) return false;
  return right.x - left.end < kTouchingGap * right.font_size;
}

// The words' texts, a blank between two that do not touch, every run of white space one blank.
std::string join_line(const std::vector<const PdfWord*>& words) {
  std::string joined;
  for (size_t index = 0; index < words.size(); ++index) {
    if (index > 0 && !touches(*words[index - 1], *words[index])) joined += ' ';
    joined += words[index]->text;
  }
  std::string line;
  bool pending_blank = false;
  for (size_t pos = 0; pos < joined.size();) {
    const Utf8Char c = decode_utf8(joined, pos);
    if (c.valid && is_white_space(c.code)) {
      pending_blank = !line.empty();
    } else {
      if (pending_blank) line += ' ';
      pending_blank = false;
      line.append(joined, pos, c.length);
    }
    pos += c.length;
  }
  return line;
}

}  // namespace

void keep_space_marks_of_page_neighbours(std::vector<PdfWord>& words) {
  // The words by baseline, to find those of one page line quickly.
  std::vector<size_t> by_height(words.size());
  for (size_t index = 0; index < words.size(); ++index) by_height[index] = index;
  std::stable_sort(by_height.begin(), by_height.end(), [&](size_t a, size_t b) { return words[a].y < words[b].y; });

  for (size_t index = 0; index + 1 < words.size(); ++index) {
    PdfWord& word = words[index];
    const PdfWord& successor = words[index + 1];
    if (!word.space_after || std::abs(successor.y - word.y) > kSameLine || successor.x <= word.x) continue;
    auto from = std::lower_bound(by_height.begin(), by_height.end(), word.y - kSameLine,
                                 [&](size_t other, double y) { return words[other].y < y; });
    for (auto at = from; at != by_height.end() && words[*at].y <= word.y + kSameLine; ++at) {
      const PdfWord& other = words[*at];
      if (*at == index || *at == index + 1 || other.x <= word.x || other.x >= successor.x) continue;
      word.space_after = false;  // `other` follows on the page line: the gap to it decides
      break;
    }
  }
}

std::vector<std::string> assemble_pdf_page_lines(const std::vector<PdfWord>& words) {
  std::vector<PdfWord> placed;
  placed.reserve(words.size());
  for (const PdfWord& word : words) {
    const std::string_view text = trim_white_space(word.text);
    if (text.empty()) continue;
    PdfWord kept = word;
    kept.text = std::string(text);
    placed.push_back(std::move(kept));
  }

  // The front end's order: by baseline from the top, within 2 units from the left. Stable, as the
  // front end's sort is, so that words that compare alike keep the page's order.
  std::vector<const PdfWord*> sorted;
  sorted.reserve(placed.size());
  for (const PdfWord& word : placed) sorted.push_back(&word);
  std::stable_sort(sorted.begin(), sorted.end(), [](const PdfWord* a, const PdfWord* b) {
    return std::abs(a->y - b->y) > kSameLine ? a->y > b->y : a->x < b->x;
  });

  std::vector<Line> lines;
  for (const PdfWord* word : sorted) {
    auto line = std::find_if(lines.begin(), lines.end(),
                             [&](const Line& candidate) { return std::abs(candidate.y - word->y) <= kSameLine; });
    if (line != lines.end()) line->words.push_back(word);
    else lines.push_back({word->y, {word}});
  }
  std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) { return a.y > b.y; });

  std::vector<std::string> texts;
  for (Line& line : lines) {
    std::stable_sort(line.words.begin(), line.words.end(), [](const PdfWord* a, const PdfWord* b) { return a->x < b->x; });
    std::string text = join_line(line.words);
    if (!text.empty()) texts.push_back(std::move(text));
  }
  return texts;
}

std::string join_pdf_page_blocks(const std::vector<std::vector<std::string>>& pages) {
  std::string text;
  for (size_t index = 0; index < pages.size(); ++index) {
    if (pages[index].empty()) continue;
    if (!text.empty()) text += '\n';
    text += "--- Seite " + std::to_string(index + 1) + " ---";
    for (const std::string& line : pages[index]) {
      text += '\n';
      text += line;
    }
  }
  return text;
}

}  // namespace tolmek
