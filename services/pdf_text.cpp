// The command extract_pdf_text: the text layer of a PDF file handed over as bytes, read by
// poppler in memory (nothing is written or sent), then tidied into clean lines. Poppler's own
// messages never reach standard error: they are collected and become the reason of a failure.
#include "services/pdf_text.hpp"

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-page.h>

#include <climits>
#include <memory>
#include <mutex>
#include <vector>

#include "common/text.hpp"
#include "services/services_commands.hpp"

namespace tolmek {

namespace {

bool is_line_break(char c) { return c == '\n' || c == '\r' || c == '\f'; }

// Poppler reports through one process-wide function. While a call of ours reads a file, its
// messages land in that call's list (poppler reports on the thread that does the work);
// messages at any other time are dropped.
thread_local std::vector<std::string>* poppler_messages = nullptr;

void collect_poppler_message(const std::string& message, void*) {
  if (!poppler_messages) return;
  std::string_view text = message;
  if (text.starts_with("error: ")) text.remove_prefix(7);
  constexpr size_t kKept = 4;  // a damaged file can report thousands of times
  for (const std::string& seen : *poppler_messages)
    if (seen == text) return;
  if (poppler_messages->size() < kKept) poppler_messages->emplace_back(text);
}

// Routes poppler's messages away from standard error, for the whole process.
void route_poppler_messages() {
  static std::once_flag once;
  std::call_once(once, [] { poppler::set_debug_error_function(collect_poppler_message, nullptr); });
}

class PopplerMessages {
 public:
  PopplerMessages() {
    route_poppler_messages();
    poppler_messages = &messages_;
  }
  ~PopplerMessages() { poppler_messages = nullptr; }
  PopplerMessages(const PopplerMessages&) = delete;
  PopplerMessages& operator=(const PopplerMessages&) = delete;

  // The messages so far, or `otherwise` when there were none.
  std::string reason(std::string_view otherwise) const {
    if (messages_.empty()) return std::string(otherwise);
    std::string joined;
    for (const std::string& message : messages_) {
      if (!joined.empty()) joined += "; ";
      joined += message;
    }
    return joined;
  }

 private:
  std::vector<std::string> messages_;
};

// The whole text layer, page after page in reading order; poppler ends every page with a form
// feed.
Outcome<std::string> read_text_layer(std::span<const uint8_t> bytes) {
  if (bytes.size() > static_cast<size_t>(INT_MAX)) return Failure{"the file is larger than 2 GiB"};
  PopplerMessages messages;
  std::unique_ptr<poppler::document> document(poppler::document::load_from_raw_data(
      reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size())));
  if (!document) return Failure{messages.reason("not a readable PDF file")};
  if (document->is_locked()) return Failure{"the file is encrypted: " + messages.reason("a password is needed")};
  std::string text;
  const int pages = document->pages();
  for (int index = 0; index < pages; ++index) {
    std::unique_ptr<poppler::page> page(document->create_page(index));
    if (!page) continue;
    const poppler::byte_array utf8 =
        page->text(poppler::rectf(), poppler::page::non_raw_non_physical_layout).to_utf8();
    text.append(utf8.data(), utf8.size());
  }
  return text;
}

}  // namespace

std::optional<std::string> next_normalized_pdf_line(PdfLineCursor& cursor) {
  const std::string_view text = cursor.text;
  if (cursor.pos >= text.size()) return std::nullopt;
  std::string line;
  bool pending_blank = false;
  size_t pos = cursor.pos;
  while (pos < text.size() && !is_line_break(text[pos])) {
    const Utf8Char c = decode_utf8(text, pos);
    if (c.valid && is_white_space(c.code)) {
      pending_blank = !line.empty();
    } else {
      if (pending_blank) line += ' ';
      pending_blank = false;
      line.append(text, pos, c.length);
    }
    pos += c.length;
  }
  cursor.pos = pos + 1;  // past the line break, or past the end
  return line;
}

std::string collect_pdf_text_lines(std::string_view text) {
  std::string joined;
  joined.reserve(text.size());
  PdfLineCursor cursor{text};
  bool first = true;
  while (auto line = next_normalized_pdf_line(cursor)) {
    if (!first) joined += '\n';
    joined += *line;
    first = false;
  }
  // Every line is already trimmed, so only the empty lines at both ends are left to go.
  const size_t begin = joined.find_first_not_of('\n');
  if (begin == std::string::npos) return {};
  const size_t end = joined.find_last_not_of('\n');
  return joined.substr(begin, end - begin + 1);
}

Outcome<PdfTextResult> extract_pdf_text(std::span<const uint8_t> bytes) {
  if (bytes.empty()) return PdfTextResult{"", {"PDF-Datei ist leer."}};
  auto layer = read_text_layer(bytes);
  if (!layer) return Failure{"PDF-Text konnte lokal nicht gelesen werden: " + layer.message()};
  PdfTextResult result;
  result.text = collect_pdf_text_lines(*layer);
  if (result.text.empty()) result.warnings.push_back("PDF enthaelt keine lesbare Textschicht.");
  return result;
}

}  // namespace tolmek
