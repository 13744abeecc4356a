#include "common/json_reader.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <charconv>
#include <cstring>
#include <limits>
#include <type_traits>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/json_scan.hpp"
#include "common/large_buffer.hpp"
#include "common/json_writer.hpp"
#include "common/text.hpp"

namespace tolmek {

namespace {

bool is_json_white_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_integer_text(std::string_view number) {
  return number.find_first_of(".eE") == std::string_view::npos;
}

std::string describe_number(std::string_view number) {
  return std::string(is_integer_text(number) ? "integer `" : "floating point `") +
         std::string(number) + "`";
}

// The number's value when it is written as an integer within min..max (a "-" is no integer of
// an unsigned type); otherwise throws, naming what was found.
template <class Int>
Int integer_in_range(std::string_view number, Int min, Int max, std::string_view expected) {
  const std::string found = describe_number(number);
  if (!is_integer_text(number)) throw JsonReadError("invalid type: " + found + ", expected " + std::string(expected));
  Int value = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (error != std::errc() || end != number.data() + number.size() || value < min || value > max)
    throw JsonReadError("invalid value: " + found + ", expected " + std::string(expected));
  return value;
}

void append_utf8(std::string& out, uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

}  // namespace

void JsonReader::begin_document() {
  if (text_.substr(0, 3) == "\xEF\xBB\xBF") syntax_error("byte-order mark before the value");
}

void JsonReader::end_document() {
  skip_white_space();
  if (pos_ < text_.size()) syntax_error("trailing characters");
}

void JsonReader::skip_white_space() {
  while (pos_ < text_.size() && is_json_white_space(text_[pos_])) ++pos_;
}

char JsonReader::current() { return pos_ < text_.size() ? text_[pos_] : '\0'; }

void JsonReader::syntax_error(std::string_view what) {
  size_t line = 1, column = 1;
  for (size_t i = 0; i < pos_ && i < text_.size(); ++i) {
    if (text_[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  throw JsonReadError(std::string(what) + " at line " + std::to_string(line) + " column " +
                      std::to_string(column));
}

JsonKind JsonReader::peek() {
  skip_white_space();
  if (pos_ >= text_.size()) syntax_error("EOF while parsing a value");
  switch (text_[pos_]) {
    case '{': return JsonKind::object;
    case '[': return JsonKind::array;
    case '"': return JsonKind::string;
    case 't': case 'f': return JsonKind::boolean;
    case 'n': return JsonKind::null;
    default:
      if (text_[pos_] == '-' || is_digit(text_[pos_])) return JsonKind::number;
      syntax_error("expected value");
  }
}

void JsonReader::enter() {
  ++pos_;
  if (++depth_ > kMaxDepth) syntax_error("recursion limit exceeded");
  first_.push_back(true);
}

void JsonReader::begin_object(std::string_view expected) {
  if (peek() != JsonKind::object) type_error(expected);
  enter();
}

void JsonReader::begin_array(std::string_view expected) {
  if (peek() != JsonKind::array) type_error(expected);
  enter();
}

bool JsonReader::next_item(char close, std::string_view end_of_text) {
  skip_white_space();
  if (current() == close) {
    ++pos_;
    leave();
    return false;
  }
  if (!first_.back()) {
    if (current() != ',') {
      if (pos_ >= text_.size()) syntax_error(end_of_text);
      syntax_error(std::string("expected `,` or `") + close + "`");
    }
    ++pos_;
    skip_white_space();
    if (current() == close) syntax_error("trailing comma");
  }
  first_.back() = false;
  return true;
}

bool JsonReader::next_member(std::string& key) {
  if (!next_item('}', "EOF while parsing an object")) return false;
  if (current() != '"') {
    if (pos_ >= text_.size()) syntax_error("EOF while parsing an object");
    syntax_error("key must be a string");
  }
  key.clear();
  scan_string(&key);
  skip_white_space();
  if (current() != ':') {
    if (pos_ >= text_.size()) syntax_error("EOF while parsing an object");
    syntax_error("expected `:`");
  }
  ++pos_;
  return true;
}

bool JsonReader::next_element() { return next_item(']', "EOF while parsing a list"); }

std::string_view JsonReader::scan_number() {
  const size_t start = pos_;
  auto digits = [&] {
    const size_t from = pos_;
    while (pos_ < text_.size() && is_digit(text_[pos_])) ++pos_;
    return pos_ > from;
  };
  if (current() == '-') ++pos_;
  if (current() == '0') {
    ++pos_;
  } else if (!digits()) {
    syntax_error("invalid number");
  }
  if (current() == '.') {
    ++pos_;
    if (!digits()) syntax_error("invalid number");
  }
  if (current() == 'e' || current() == 'E') {
    ++pos_;
    if (current() == '+' || current() == '-') ++pos_;
    if (!digits()) syntax_error("invalid number");
  }
  return text_.substr(start, pos_ - start);
}

uint32_t JsonReader::scan_hex4() {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i, ++pos_) {
    const char c = current();
    value <<= 4;
    if (c >= '0' && c <= '9') value |= c - '0';
    else if (c >= 'a' && c <= 'f') value |= c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') value |= c - 'A' + 10;
    else if (pos_ >= text_.size()) syntax_error("EOF while parsing a string");
    else syntax_error("invalid escape");
  }
  return value;
}

void JsonReader::scan_string(std::string* out) {
  ++pos_;  // the opening quotation mark
  size_t run = pos_;
  const auto flush = [&] {
    if (out) out->append(text_.data() + run, pos_ - run);
  };
  while (true) {
    if (!out) pos_ = json_scan::skip_simple_string_content(text_, pos_);
    pos_ = json_scan::next_special_byte(text_, pos_);
    if (pos_ >= text_.size()) syntax_error("EOF while parsing a string");
    const auto c = static_cast<uint8_t>(text_[pos_]);
    if (c == '"') {
      flush();
      ++pos_;
      return;
    }
    if (c >= 0x80) {
      const Utf8Char decoded = decode_utf8(text_, pos_);
      if (!decoded.valid) syntax_error("invalid UTF-8 in string");
      pos_ += decoded.length;
      continue;
    }
    if (c < 0x20) syntax_error("control character (\\u0000-\\u001F) found while parsing a string");
    // a backslash
    flush();
    ++pos_;
    const char escape = current();
    ++pos_;
    if (escape == 'u') {
      uint32_t code = scan_hex4();
      if (code >= 0xDC00 && code <= 0xDFFF) syntax_error("lone trailing surrogate in hex escape");
      if (code >= 0xD800 && code <= 0xDBFF) {
        if (current() != '\\' || pos_ + 1 >= text_.size() || text_[pos_ + 1] != 'u')
          syntax_error("lone leading surrogate in hex escape");
        pos_ += 2;
        const uint32_t low = scan_hex4();
        if (low < 0xDC00 || low > 0xDFFF) syntax_error("lone leading surrogate in hex escape");
        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
      }
      if (out) append_utf8(*out, code);
      run = pos_;
      continue;
    }
    const char plain = json_scan::kEscapedCharacter[static_cast<uint8_t>(escape)];
    if (!plain) {
      --pos_;
      if (pos_ >= text_.size()) syntax_error("EOF while parsing a string");
      syntax_error("invalid escape");
    }
    if (out) *out += plain;
    run = pos_;
  }
}

std::string_view JsonReader::skip() {
  const JsonKind kind = peek();
  const size_t start = pos_;
  switch (kind) {
    case JsonKind::object: {
      enter();
      std::string key;
      while (next_member(key)) skip();
      break;
    }
    case JsonKind::array:
      enter();
      skip_plain_integers();
      while (next_element()) skip();
      break;
    case JsonKind::string:
      scan_string(nullptr);
      break;
    case JsonKind::number:
      scan_number();
      break;
    case JsonKind::boolean:
      read_bool();
      break;
    case JsonKind::null:
      read_null();
      break;
  }
  return text_.substr(start, pos_ - start);
}

void JsonReader::read_null() {
  if (peek() != JsonKind::null) type_error("null");
  if (text_.substr(pos_, 4) != "null") syntax_error("expected ident");
  pos_ += 4;
}

bool JsonReader::read_bool(std::string_view expected) {
  if (peek() != JsonKind::boolean) type_error(expected);
  if (text_.substr(pos_, 4) == "true") {
    pos_ += 4;
    return true;
  }
  if (text_.substr(pos_, 5) == "false") {
    pos_ += 5;
    return false;
  }
  syntax_error("expected ident");
}

std::string JsonReader::read_string(std::string_view expected) {
  if (peek() != JsonKind::string) type_error(expected);
  // A first pass finds the end, so that the text is built in one allocation: escapes only make
  // it shorter. Growing a string of tens of megabytes step by step costs more than the scan.
  const size_t start = pos_;
  scan_string(nullptr);
  const size_t raw_size = pos_ - start;
  pos_ = start;
  std::string text;
  reserve_large(text, raw_size);
  scan_string(&text);
  return text;
}

uint64_t JsonReader::read_unsigned(uint64_t max, std::string_view expected) {
  if (peek() != JsonKind::number) type_error(expected);
  return integer_in_range<uint64_t>(scan_number(), 0, max, expected);
}

int64_t JsonReader::read_signed(int64_t min, int64_t max, std::string_view expected) {
  if (peek() != JsonKind::number) type_error(expected);
  return integer_in_range<int64_t>(scan_number(), min, max, expected);
}

namespace {

// What one of the block readers below read: values written and where the caller goes on (after
// the last comma read, or where it began when it read none). `full` tells that it stopped for
// want of room, not at something that the caller must look at.
struct SmallRun {
  size_t next;
  size_t count;
  bool full;
};

// The block readers take the run of elements "d,", "dd," and "ddd," (no blank, no leading zero,
// at most `max`) from `at`, where the byte before `at` is no digit, and write their values to
// `out`, which has room for `room` of them. They stop before the first element that is anything
// else and leave it to the caller, which reads it, or describes what is wrong with it, as in a
// short list. This is where a byte array's time goes: random bytes take 3.6 characters each, and
// a 40 MB file is 140 MB of text.
using SmallRunReader = SmallRun (*)(std::string_view text, size_t at, uint64_t max, uint8_t* out, size_t room);

#if defined(__SSE2__)
// Sixteen bytes at a time, for any `max` below 1000: the commas of a block mark where its elements
// end, so no element waits for the one before it to be read. A block begins after the last comma
// that the block before it read.
SmallRun small_runs_sse2(std::string_view text, size_t at, uint64_t max, uint8_t* out, size_t room) {
  const char* const data = text.data();
  const size_t size = text.size();
  // Kept apart from the result, which the stores through `out` could overwrite as far as the
  // compiler knows: that would reload the count after every store.
  size_t next = at, count = 0;
  bool full = false;
  const auto load = [&](size_t from) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + from)); };
  const auto digits = [](__m128i bytes) {
    return _mm_andnot_si128(_mm_or_si128(_mm_cmplt_epi8(bytes, _mm_set1_epi8('0')), _mm_cmpgt_epi8(bytes, _mm_set1_epi8('9'))),
                            _mm_set1_epi8(-1));
  };
  const auto mask = [](__m128i lanes) { return static_cast<unsigned>(_mm_movemask_epi8(lanes)); };
  // Each comma's element is read from the four bytes before it, so they must be text too.
  if (at < 4) return {at, 0, false};
  while (at + 16 <= size) {
    if (count + 16 > room) {  // a block holds at most eight elements
      full = true;
      break;
    }
    // Per byte of the block, as if it were the comma that ends an element: the bytes one, two,
    // three and four before it.
    const __m128i block = load(at);
    const __m128i before1 = load(at - 1), before2 = load(at - 2), before3 = load(at - 3);
    const __m128i digit1 = digits(before1), digit2 = digits(before2), digit3 = digits(before3);
    const __m128i digit4 = digits(load(at - 4));
    const __m128i zero = _mm_set1_epi8('0');
    // The value: ones, tens and hundreds, each counted only while the digits run on.
    const __m128i ones = _mm_and_si128(_mm_sub_epi8(before1, zero), digit1);
    const __m128i tens = _mm_and_si128(_mm_sub_epi8(before2, zero), _mm_and_si128(digit1, digit2));
    const __m128i two_digits = _mm_and_si128(digit1, digit2);
    const __m128i hundreds = _mm_and_si128(_mm_sub_epi8(before3, zero), _mm_and_si128(two_digits, digit3));
    const auto widen_sum = [&](auto unpack) {
      const __m128i none = _mm_setzero_si128();
      return _mm_add_epi16(_mm_add_epi16(unpack(ones, none), _mm_mullo_epi16(unpack(tens, none), _mm_set1_epi16(10))),
                           _mm_mullo_epi16(unpack(hundreds, none), _mm_set1_epi16(100)));
    };
    const __m128i low = widen_sum([](__m128i a, __m128i b) { return _mm_unpacklo_epi8(a, b); });
    const __m128i high = widen_sum([](__m128i a, __m128i b) { return _mm_unpackhi_epi8(a, b); });
    const __m128i limit = _mm_set1_epi16(static_cast<short>(max));
    const unsigned too_large = mask(_mm_packs_epi16(_mm_cmpgt_epi16(low, limit), _mm_cmpgt_epi16(high, limit)));
    // No digit, more than three, or a leading zero.
    const unsigned malformed =
        ~mask(digit1) | mask(_mm_and_si128(_mm_and_si128(two_digits, digit3), digit4)) |
        mask(_mm_and_si128(_mm_andnot_si128(digit3, two_digits), _mm_cmpeq_epi8(before2, zero))) |
        mask(_mm_and_si128(_mm_and_si128(two_digits, digit3), _mm_cmpeq_epi8(before3, zero)));
    alignas(16) uint8_t values[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(values), _mm_packus_epi16(low, high));

    const unsigned commas = mask(_mm_cmpeq_epi8(block, _mm_set1_epi8(',')));
    // Elements that end before the first byte that is neither a digit nor a comma, and before
    // the first comma whose element the caller must look at.
    const unsigned stops = (~(mask(digits(block)) | commas) | (commas & (malformed | too_large))) & 0xFFFF;
    unsigned ends = commas & (stops ? (1u << std::countr_zero(stops)) - 1 : 0xFFFF);
    if (!ends) break;
    const auto last = static_cast<unsigned>(std::bit_width(ends)) - 1;
    for (; ends; ends &= ends - 1) out[count++] = values[std::countr_zero(ends)];
    at += last + 1;
    next = at;
    if (stops) break;  // the next element is the caller's
  }
  return {next, count, full};
}
#endif

#if defined(__x86_64__) || defined(__i386__)
#define TOLMEK_AVX2_RUNS 1

// By a set of up to eight positions (one bit each): the shuffle that moves their bytes to the
// front, in order.
constexpr auto kPackOrder = [] {
  std::array<uint64_t, 256> table{};
  for (unsigned set = 0; set < 256; ++set) {
    unsigned count = 0;
    for (unsigned bit = 0; bit < 8; ++bit)
      if ((set >> bit) & 1) table[set] |= uint64_t{bit} << (8 * count++);
  }
  return table;
}();

// Lookups by the low four bits of a byte's digit value plus 6 (see lift_digits); bytes that are no
// digit look up nothing and give 0.
alignas(16) constexpr uint8_t kOnesOf[16] = {0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
alignas(16) constexpr uint8_t kTensOf[16] = {0, 0, 0, 0, 0, 0, 0, 10, 20, 30, 40, 50, 60, 70, 80, 90};
alignas(16) constexpr uint8_t kHundredsOf[16] = {0, 0, 0, 0, 0, 0, 0, 100, 200, 0, 0, 0, 0, 0, 0, 0};
// The largest tens and ones that fit in a byte after the hundreds digit, as signed bytes: any
// after 0 or 1, up to 55 after 2, none after 3 and more (-1).
alignas(16) constexpr uint8_t kLargestAfter[16] = {0, 0, 0, 0, 0, 0, 127, 127, 55, 255, 255, 255, 255, 255, 255, 255};

__attribute__((target("avx2"))) inline __m256i lookup_table(const uint8_t (&table)[16]) {
  return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(table)));
}

// Per byte: a digit's value plus 0x76 (0x76..0x7F, so its low four bits are the value plus 6),
// anything else 0x80 or more, which the shuffles look up as 0 and the byte masks count as no digit.
__attribute__((target("avx2"))) inline __m256i lift_digits(const char* from) {
  const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
  return _mm256_adds_epu8(_mm256_sub_epi8(bytes, _mm256_set1_epi8('0')), _mm256_set1_epi8(0x76));
}

// Thirty-two bytes at a time, for `max` 255. The blocks follow each other without a gap, so the
// next block's loads never wait for this one's commas; an element that spans two blocks is read
// with the later one, whose loads reach back over it, and the digit and zero masks of the last
// four bytes of a block carry over to the next one.
__attribute__((target("avx2,popcnt"))) SmallRun small_runs_avx2(std::string_view text, size_t at, uint64_t max,
                                                                 uint8_t* out, size_t room) {
  const char* const data = text.data();
  const size_t size = text.size();
  if (max != 255 || at < 3 || is_digit(data[at - 1])) return {at, 0, false};
  // Kept apart from the result, which the stores through `out` could overwrite as far as the
  // compiler knows: that would reload the count after every store.
  size_t next = at, count = 0;
  bool full = false;
  const __m256i ones_of = lookup_table(kOnesOf), tens_of = lookup_table(kTensOf);
  const __m256i hundreds_of = lookup_table(kHundredsOf), largest_after = lookup_table(kLargestAfter);
  // Bit 4 + i stands for the byte at + i; bits 0..3 for the four bytes before the block. Before
  // the first block they count as no digit: the byte before `at` is none, which ends any run.
  uint64_t digits = 0, zeros = 0;
  const auto before = [](uint64_t bits, unsigned distance) { return static_cast<uint32_t>(bits >> (4 - distance)); };
  while (at + 32 <= size) {
    if (count + 32 > room) {
      full = true;
      break;
    }
    const __m256i block = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + at));
    const __m256i lifted = lift_digits(data + at);
    // Per byte of the block, as if it were the comma that ends an element: the bytes one, two and
    // three before it.
    const __m256i lifted1 = lift_digits(data + at - 1), lifted2 = lift_digits(data + at - 2);
    const __m256i lifted3 = lift_digits(data + at - 3);
    const auto digit = ~static_cast<uint32_t>(_mm256_movemask_epi8(lifted));
    const auto comma = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(block, _mm256_set1_epi8(','))));
    const auto zero = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(block, _mm256_set1_epi8('0'))));
    digits = (digits >> 32) | (uint64_t{digit} << 4);
    zeros = (zeros >> 32) | (uint64_t{zero} << 4);
    const uint32_t digit1 = before(digits, 1), digit2 = before(digits, 2), digit3 = before(digits, 3);
    const uint32_t two = digit1 & digit2, three = two & digit3;

    // The value: the hundreds only count after two digits, so the byte two before the comma
    // decides whether the one three before is looked up at all.
    const __m256i tens_and_ones = _mm256_add_epi8(_mm256_shuffle_epi8(ones_of, lifted1), _mm256_shuffle_epi8(tens_of, lifted2));
    const __m256i hundreds = _mm256_shuffle_epi8(hundreds_of, _mm256_blendv_epi8(lifted3, lifted2, lifted2));
    const __m256i value = _mm256_add_epi8(tens_and_ones, hundreds);
    const auto too_large = static_cast<uint32_t>(
        _mm256_movemask_epi8(_mm256_cmpgt_epi8(tens_and_ones, _mm256_shuffle_epi8(largest_after, lifted3))));
    // No digit, more than three, a leading zero or more than 255.
    const uint32_t malformed = ~digit1 | (three & before(digits, 4)) | (two & ~digit3 & before(zeros, 2)) |
                               (three & (before(zeros, 3) | too_large));
    const uint32_t stops = ~(digit | comma) | (comma & malformed);
    // The commas before the first stop (all of them when there is none).
    const uint32_t ends = comma & ((stops & (0u - stops)) - 1);

    // The values at those commas, eight bytes of the block at a time.
    const __m128i halves[2] = {_mm256_castsi256_si128(value), _mm256_extracti128_si256(value, 1)};
    for (unsigned part = 0; part < 4; ++part) {
      const unsigned set = (ends >> (8 * part)) & 0xFF;
      const __m128i bytes = part % 2 ? _mm_srli_si128(halves[part / 2], 8) : halves[part / 2];
      const __m128i order = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&kPackOrder[set]));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + count), _mm_shuffle_epi8(bytes, order));
      count += static_cast<size_t>(_mm_popcnt_u32(set));
    }
    if (ends) next = at + 32 - static_cast<size_t>(std::countl_zero(ends));
    if (stops) break;  // the next element is the caller's
    at += 32;
  }
  return {next, count, full};
}
#endif

SmallRunReader small_run_reader(IntegerListScan scan, uint64_t max) {
  switch (scan) {
    case IntegerListScan::avx2:
#if defined(TOLMEK_AVX2_RUNS)
      if (max == 255) return small_runs_avx2;
#endif
      [[fallthrough]];
    case IntegerListScan::sse2:
#if defined(__SSE2__)
      return small_runs_sse2;
#endif
      [[fallthrough]];
    case IntegerListScan::by_element:
      break;
  }
  return nullptr;
}

bool scan_available(IntegerListScan scan) {
  switch (scan) {
    case IntegerListScan::by_element:
      return true;
    case IntegerListScan::sse2:
#if defined(__SSE2__)
      return true;
#else
      return false;
#endif
    case IntegerListScan::avx2:
#if defined(TOLMEK_AVX2_RUNS)
      __builtin_cpu_init();
      return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
#else
      return false;
#endif
  }
  return false;
}

std::atomic<IntegerListScan>& chosen_scan() {
  static std::atomic<IntegerListScan> scan{[] {
    for (const IntegerListScan best : {IntegerListScan::avx2, IntegerListScan::sse2})
      if (scan_available(best)) return best;
    return IntegerListScan::by_element;
  }()};
  return scan;
}

// The run of such elements from `at` through the chosen block reader; the values go to
// `each_run` in runs of up to 4 KiB. Gives where the run ends (the start of the element that it
// left to the caller) and sets `after_last` after the last number that it read.
template <class EachRun>
size_t plain_small_integers(std::string_view text, size_t at, uint64_t max, size_t& after_last, EachRun& each_run) {
  const SmallRunReader read = small_run_reader(chosen_scan().load(std::memory_order_relaxed), max);
  if (!read) return at;
  uint8_t values[4096];
  while (true) {
    const SmallRun run = read(text, at, max, values, sizeof values);
    if (run.count) {
      each_run(values, run.count);
      after_last = run.next - 1;
    }
    at = run.next;
    if (!run.full) return at;
  }
}

}  // namespace

IntegerListScan integer_list_scan() { return chosen_scan().load(); }

bool use_integer_list_scan(IntegerListScan scan) {
  if (!scan_available(scan)) return false;
  chosen_scan().store(scan);
  return true;
}

// Passes over the integers of an array as byte arrays send them: digits without sign, fraction
// or exponent, separated by commas. It stops after the last such element (the general loop then
// goes on from there) and at anything else; `each` gets every value that fits `max`.
template <class Each>
void JsonReader::plain_integers(uint64_t max, Each&& each) {
  // Runs of small values come in pieces; `each` takes them one by one unless it takes pieces too.
  const auto each_run = [&](const uint8_t* values, size_t count) {
    if constexpr (std::is_invocable_v<Each&, const uint8_t*, size_t>) {
      each(values, count);
    } else {
      for (size_t i = 0; i < count; ++i) each(uint64_t{values[i]});
    }
  };
  const char* const data = text_.data();
  const size_t size = text_.size();
  const auto skip_blanks = [&](size_t at) {
    while (at < size && is_json_white_space(data[at])) ++at;
    return at;
  };
  size_t at = skip_blanks(pos_);
  size_t after_last = 0;
  while (true) {
    if (max < 1000) at = skip_blanks(plain_small_integers(text_, at, max, after_last, each_run));
    if (at >= size || !is_digit(data[at])) break;
    size_t end = at + 1;
    uint64_t value = static_cast<uint64_t>(data[at] - '0');
    if (value != 0) {
      while (end < size && is_digit(data[end]) && value <= max) value = value * 10 + static_cast<uint64_t>(data[end++] - '0');
    }
    if (value > max || (end < size && (is_digit(data[end]) || data[end] == '.' || data[end] == 'e' || data[end] == 'E')))
      break;  // for the general readers, which take it or describe it
    each(value);
    after_last = end;
    at = skip_blanks(end);
    if (at >= size || data[at] != ',') break;
    at = skip_blanks(at + 1);
  }
  if (after_last) {
    pos_ = after_last;
    first_.back() = false;
  }
}

namespace {

// Where the byte readers put their values: one at a time, or a run at once.
struct ByteSink {
  std::vector<uint8_t>& out;
  void operator()(uint64_t value) const { out.push_back(static_cast<uint8_t>(value)); }
  void operator()(const uint8_t* values, size_t count) const { out.insert(out.end(), values, values + count); }
};

}  // namespace

void JsonReader::skip_plain_integers() {
  plain_integers(std::numeric_limits<uint64_t>::max() / 10, [](uint64_t) {});
}

void JsonReader::read_bytes(std::vector<uint8_t>& out) {
  begin_array("a sequence");
  // Random bytes take about 3.6 characters each: room for such a list without counting first.
  reserve_large(out, out.size() + (text_.size() - pos_) / 3 + 16);
  plain_integers(255, ByteSink{out});
  while (next_element()) out.push_back(static_cast<uint8_t>(read_unsigned(255, "u8")));
}

std::optional<std::string_view> JsonReader::read_plain_byte_list(std::vector<uint8_t>& out) {
  if (peek() != JsonKind::array) return std::nullopt;
  JsonReader attempt = *this;
  const size_t start = pos_;
  const size_t before = out.size();
  try {
    attempt.begin_array("a sequence");
    // Random bytes take about 3.6 characters each: room for such a list without a count first.
    reserve_large(out, before + (text_.size() - start) / 3 + 16);
    attempt.plain_integers(255, ByteSink{out});
    if (attempt.next_element()) {  // an element that the plain reader left: not a plain list
      out.resize(before);
      return std::nullopt;
    }
  } catch (const JsonReadError&) {
    out.resize(before);
    return std::nullopt;
  }
  *this = std::move(attempt);
  return text_.substr(start, pos_ - start);
}

std::optional<std::string_view> JsonReader::read_compact_text_map(std::vector<std::string_view>* keys) {
  // Too deep, it is the general reader's to refuse.
  if (peek() != JsonKind::object || depth_ + 1 > kMaxDepth) return std::nullopt;
  const size_t size = compact_text_map_size(text_.substr(pos_), keys);
  if (size == std::string_view::npos) return std::nullopt;
  const std::string_view map = text_.substr(pos_, size);
  pos_ += size;
  return map;
}

void JsonReader::read_text_map(TextMap& out) {
  begin_object("a map");
  std::string key;
  while (next_member(key)) out.insert_or_assign(key, read_string());
}

void JsonReader::skip_text_map() {
  begin_object("a map");
  std::string key;
  while (next_member(key)) {
    if (peek() != JsonKind::string) type_error("a string");
    skip();
  }
}

std::vector<std::string> JsonReader::read_text_list() {
  std::vector<std::string> list;
  begin_array("a sequence");
  while (next_element()) list.push_back(read_string());
  return list;
}

nlohmann::json JsonReader::read_any() {
  switch (peek()) {
    case JsonKind::object: {
      nlohmann::json object = nlohmann::json::object();
      enter();
      std::string key;
      while (next_member(key)) object[key] = read_any();  // a later member wins
      return object;
    }
    case JsonKind::array: {
      nlohmann::json array = nlohmann::json::array();
      enter();
      while (next_element()) array.push_back(read_any());
      return array;
    }
    case JsonKind::string:
      return read_string();
    case JsonKind::boolean:
      return read_bool();
    case JsonKind::null:
      read_null();
      return nullptr;
    case JsonKind::number: {
      const std::string_view number = scan_number();
      const char* first = number.data();
      const char* last = first + number.size();
      if (is_integer_text(number)) {
        if (number[0] == '-') {
          int64_t value = 0;
          if (std::from_chars(first, last, value).ec == std::errc()) return value;
        } else {
          uint64_t value = 0;
          if (std::from_chars(first, last, value).ec == std::errc()) return value;
        }
      }
      double value = 0;
      const auto result = std::from_chars(first, last, value);
      if (result.ec != std::errc() || value == std::numeric_limits<double>::infinity() ||
          value == -std::numeric_limits<double>::infinity())
        syntax_error("number out of range");
      return value;
    }
  }
  return nullptr;
}

std::string JsonReader::describe_here() {
  const size_t saved_pos = pos_;
  const size_t saved_depth = depth_;
  const size_t saved_levels = first_.size();
  std::string found;
  switch (peek()) {
    case JsonKind::object: found = "map"; break;
    case JsonKind::array: found = "sequence"; break;
    case JsonKind::null: found = "null"; break;
    case JsonKind::boolean: found = std::string("boolean `") + (read_bool() ? "true" : "false") + "`"; break;
    case JsonKind::number: found = describe_number(scan_number()); break;
    case JsonKind::string: {
      std::string text;
      scan_string(&text);
      constexpr size_t kShown = 80;
      if (text.size() > kShown) {
        size_t cut = kShown;
        while (cut > 0 && (static_cast<uint8_t>(text[cut]) & 0xC0) == 0x80) --cut;
        text = text.substr(0, cut) + "...";
      }
      found = "string " + json_string(text);
      break;
    }
  }
  pos_ = saved_pos;
  depth_ = saved_depth;
  first_.resize(saved_levels);
  return found;
}

void JsonReader::type_error(std::string_view expected) {
  throw JsonReadError("invalid type: " + describe_here() + ", expected " + std::string(expected));
}

void JsonReader::value_error(std::string_view expected) {
  throw JsonReadError("invalid value: " + describe_here() + ", expected " + std::string(expected));
}

void read_record(JsonReader& reader, const RecordShape& shape,
                 const std::function<void(size_t, JsonReader&)>& read_field) {
  const std::string expected = "struct " + std::string(shape.name);
  const size_t count = shape.fields.size();
  const JsonKind kind = reader.peek();
  if (kind == JsonKind::object) {
    std::vector<bool> seen(count, false);
    reader.begin_object(expected);
    std::string key;
    while (reader.next_member(key)) {
      size_t index = 0;
      while (index < count && shape.fields[index] != key) ++index;
      if (index == count) {
        reader.skip();
        continue;
      }
      if (seen[index]) throw JsonReadError("duplicate field `" + key + "`");
      seen[index] = true;
      read_field(index, reader);
    }
    for (size_t index = 0; index < count; ++index) {
      if (!seen[index] && !(shape.may_be_missing && shape.may_be_missing(index)))
        throw JsonReadError("missing field `" + std::string(shape.fields[index]) + "`");
    }
    return;
  }
  if (kind == JsonKind::array) {
    reader.begin_array(expected);
    size_t index = 0;
    while (reader.next_element()) {
      if (index < count) read_field(index, reader);
      else reader.skip();
      ++index;
    }
    if (index != count)
      throw JsonReadError("invalid length " + std::to_string(index) + ", expected " + expected +
                          " with " + std::to_string(count) + " elements");
    return;
  }
  reader.type_error(expected);
}

}  // namespace tolmek
