#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "common/json_reader.hpp"
#include "common/json_scan.hpp"
#include "common/json_writer.hpp"
#include "common/text.hpp"

namespace {

using tolmek::JsonReader;
using tolmek::JsonStyle;
using tolmek::JsonWriter;

TEST(JsonWriter, EscapesOnlyQuoteBackslashAndControlCharacters) {
  EXPECT_EQ(tolmek::json_string("a\"b\\c/d"), R"("a\"b\\c/d")");
  EXPECT_EQ(tolmek::json_string("\b\t\n\f\r\x01\x1f\x7f"), R"("\b\t\n\f\r\u0001\u001f)" "\x7f\"");
  EXPECT_EQ(tolmek::json_string(std::string("nul\0x", 5)), R"("nul\u0000x")");
  EXPECT_EQ(tolmek::json_string("Müller € 😀"), "\"Müller € 😀\"");
  EXPECT_EQ(tolmek::json_string("bad\xFF"), "\"bad\uFFFD\"");
  for (std::string text : {"", "plain text of some length", "a\"b\\c\n\x01\x1f", "Grüße €\xFF\xE2\x82", "\"\"\"\"\"\"\"\"\"\""})
    EXPECT_EQ(tolmek::json_string_size(text), tolmek::json_string(text).size()) << text;
}

TEST(JsonScan, FindsTheFirstByteThatNeedsALookAtEveryPosition) {
  const std::string specials[] = {"\"", "\\", "\n", std::string(1, '\0'), "\x1f", "\xC3\xA4", "\xFF"};
  for (size_t length = 0; length < 20; ++length) {
    for (size_t at = 0; at <= length; ++at) {
      for (const std::string& special : specials) {
        std::string text(length, 'a');
        text[length / 2] = (length % 3) ? ' ' : '~';  // plain bytes next to the lookup values
        if (at < length) text.replace(at, special.size(), special);
        const size_t expected = at < length ? at : text.size();
        EXPECT_EQ(tolmek::json_scan::next_special_byte(text, 0), expected) << length << " " << at;
        EXPECT_EQ(tolmek::json_scan::next_special_byte(text, std::min(at, text.size())), expected);
      }
    }
  }
}

// Random texts made of the pieces that matter to the fast paths, at every length around the
// 16- and 32-byte blocks.
std::string random_text(std::mt19937& random, size_t pieces) {
  static const std::string kPieces[] = {"a", "Z", " ", "/", "\"", "\\", "\n", std::string(1, '\0'), "\x1f", "\x7f",
                                        "ü", "€", "😀", "\xFF", "\xE2\x82", "\x80", "\\u00e4", "\\\""};
  std::uniform_int_distribution<size_t> pick(0, std::size(kPieces) - 1);
  std::string text;
  for (size_t i = 0; i < pieces; ++i) text += kPieces[pick(random)];
  return text;
}

// The escaping rule written the slow way.
std::string escaped_slowly(const std::string& text) {
  const std::string valid = tolmek::valid_utf8(text);
  std::string out;
  for (unsigned char c : valid) {
    if (c == '"') out += "\\\"";
    else if (c == '\\') out += "\\\\";
    else if (c == '\b') out += "\\b";
    else if (c == '\t') out += "\\t";
    else if (c == '\n') out += "\\n";
    else if (c == '\f') out += "\\f";
    else if (c == '\r') out += "\\r";
    else if (c < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

TEST(JsonWriter, FastEscapingAgreesWithTheRule) {
  std::mt19937 random(7);
  for (int round = 0; round < 3000; ++round) {
    const std::string text = random_text(random, static_cast<size_t>(round % 80));
    std::string fast;
    tolmek::append_json_string_content(fast, text);
    ASSERT_EQ(fast, escaped_slowly(text)) << round;
    ASSERT_EQ(tolmek::json_string_size(text), fast.size() + 2) << round;
  }
}

TEST(JsonReader, FastCheckingAgreesWithAFullParser) {
  std::mt19937 random(11);
  for (int round = 0; round < 6000; ++round) {
    std::string literal = "\"" + random_text(random, static_cast<size_t>(round % 160)) + "\"";
    std::replace(literal.begin(), literal.end(), '\0', '\x01');  // the reference parser stops at a NUL
    bool valid = true;
    try {
      valid = !nlohmann::json::parse(literal).is_discarded();
    } catch (const nlohmann::json::exception&) {
      valid = false;
    }
    auto skip = [](JsonReader& r) { return std::string(r.skip()); };
    auto read = [](JsonReader& r) { return r.read_string(); };
    ASSERT_EQ((tolmek::read_json_document<std::string>(literal, skip).ok()), valid) << ::testing::PrintToString(literal);
    auto text = tolmek::read_json_document<std::string>(literal, read);
    ASSERT_EQ(text.ok(), valid) << literal;
    if (valid) {
      ASSERT_EQ(*text, nlohmann::json::parse(literal).get<std::string>()) << literal;
    }
  }
}

TEST(JsonReader, LongStringsAreCheckedAcrossBlocks) {
  // Valid string content, in pieces of every length from one to six bytes, then one flaw at a
  // random place (or none).
  static const std::string kGood[] = {"a", " ", "/", "\\\"", "\\\\", "\\n", "\\/", "ü", "€", "😀", "\\u00e4", "\\ud83d\\ude00"};
  static const std::string kFlaws[] = {"\"", "\x01", "\xFF", "\xE2\x82", "\\x", "\\\xC3\xA4", "\\u12", "\\"};
  std::mt19937 random(5);
  std::uniform_int_distribution<size_t> good(0, std::size(kGood) - 1), flaw(0, std::size(kFlaws));
  for (int round = 0; round < 4000; ++round) {
    std::vector<std::string> pieces;
    for (int i = 0; i < round % 300; ++i) pieces.push_back(kGood[good(random)]);
    const size_t which = flaw(random);
    if (which < std::size(kFlaws)) {
      std::uniform_int_distribution<size_t> where(0, pieces.size());
      pieces.insert(pieces.begin() + static_cast<std::ptrdiff_t>(where(random)), kFlaws[which]);
    }
    std::string literal = "\"";
    for (const auto& piece : pieces) literal += piece;
    literal += "\"";
    const auto reference = nlohmann::json::parse(literal, nullptr, false);
    auto skip = [](JsonReader& r) { return std::string(r.skip()); };
    auto read = [](JsonReader& r) { return r.read_string(); };
    ASSERT_EQ((tolmek::read_json_document<std::string>(literal, skip).ok()), !reference.is_discarded())
        << ::testing::PrintToString(literal);
    auto text = tolmek::read_json_document<std::string>(literal, read);
    ASSERT_EQ(text.ok(), !reference.is_discarded());
    if (text.ok()) {
      ASSERT_EQ(*text, reference.get<std::string>());
    }
  }
}

TEST(JsonWriter, CompactAndPrettyForms) {
  auto write = [](JsonStyle style) {
    JsonWriter out(style);
    out.begin_array();
    out.begin_object().key("a").number(1).key("b").begin_array().end_array().key("c").begin_object().end_object();
    out.key("d").begin_array().string("x").null().end_array().end_object();
    out.begin_object().end_object();
    out.end_array();
    return out.take();
  };
  EXPECT_EQ(write(JsonStyle::compact), R"([{"a":1,"b":[],"c":{},"d":["x",null]},{}])");
  EXPECT_EQ(write(JsonStyle::pretty),
            "[\n  {\n    \"a\": 1,\n    \"b\": [],\n    \"c\": {},\n    \"d\": [\n      \"x\",\n      null\n    ]\n  },\n  {}\n]");
  JsonWriter empty(JsonStyle::pretty);
  empty.begin_array().end_array();
  EXPECT_EQ(empty.text(), "[]");
}

TEST(JsonWriter, AnyValueWritesObjectKeysInByteOrder) {
  JsonWriter out;
  out.value(nlohmann::json::parse(R"({"z":1,"a":[true,null,-2,1.5,"ü"],"Z":{"y":0,"b":1},"é":2})"));
  EXPECT_EQ(out.text(), R"({"Z":{"b":1,"y":0},"a":[true,null,-2,1.5,"ü"],"z":1,"é":2})");
  JsonWriter bytes;
  bytes.bytes({0, 7, 255});
  EXPECT_EQ(bytes.text(), "[0,7,255]");
}

// Reads a whole document with `read`, giving the reader's message on failure.
template <class T, class Read>
std::string error_of(std::string_view text, Read read) {
  auto outcome = tolmek::read_json_document<T>(text, read);
  return outcome ? std::string("(no error)") : outcome.message();
}

TEST(JsonReader, DocumentFraming) {
  auto skip = [](JsonReader& r) { return std::string(r.skip()); };
  struct Case {
    std::string text;
    bool readable;
  };
  const Case cases[] = {
      {"{}", true},
      {" \t\r\n{} \r\n\t", true},
      {"{}\n", true},
      {"\xEF\xBB\xBF{}", false},  // byte-order mark
      {"{} x", false},
      {"{}{}", false},
      {"", false},
      {"  ", false},
      {"\f{}", false},  // form feed is no JSON white space
      {"[1,]", false},
      {"{\"a\":1,}", false},
      {"[01]", false},
      {"[1.]", false},
      {"[-]", false},
      {"[.5]", false},
      {"[1e]", false},
      {"[tru]", false},
      {"{'a':1}", false},
      {"[\"\t\"]", false},  // a raw control character inside a string
      {"[\"\xC3\"]", false},  // invalid UTF-8 inside a string
      {"[\"\\x\"]", false},
      {"[\"\\ud800\"]", false},  // lone surrogates
      {"[\"\\udc00\"]", false},
      {"[\"\\ud83d\\ude00\"]", true},
      {"[-0, 0.5e+3, 1E-2, 123456789012345678901234567890]", true},
  };
  for (const auto& c : cases) {
    auto outcome = tolmek::read_json_document<std::string>(c.text, skip);
    EXPECT_EQ(outcome.ok(), c.readable) << c.text;
  }
  EXPECT_EQ(error_of<std::string>("{} x", skip), "trailing characters at line 1 column 4");
}

TEST(JsonReader, DeepNestingIsAnErrorNotACrash) {
  auto skip = [](JsonReader& r) { return std::string(r.skip()); };
  auto any = [](JsonReader& r) { return r.read_any(); };
  const std::string fine = std::string(128, '[') + std::string(128, ']');
  const std::string deep = std::string(129, '[') + std::string(129, ']');
  const std::string very_deep = std::string(1'000'000, '[');
  EXPECT_TRUE((tolmek::read_json_document<std::string>(fine, skip).ok()));
  EXPECT_EQ(error_of<std::string>(deep, skip), "recursion limit exceeded at line 1 column 130");
  EXPECT_EQ(error_of<nlohmann::json>(very_deep, any), "recursion limit exceeded at line 1 column 130");
  EXPECT_EQ(error_of<std::string>(std::string(200, '[') , skip), "recursion limit exceeded at line 1 column 130");
}

TEST(JsonReader, StringsDecodeEscapesAndKeepUtf8) {
  auto text = [](JsonReader& r) { return r.read_string(); };
  auto outcome = tolmek::read_json_document<std::string>(
      R"("a\"b\\c\/d\b\f\n\r\t\u0000\u00fc\u20ac\ud83d\ude00 Grüße")", text);
  ASSERT_TRUE(outcome.ok()) << outcome.message();
  using namespace std::string_literals;
  EXPECT_EQ(*outcome, "a\"b\\c/d\b\f\n\r\t\0ü€😀 Grüße"s);
}

TEST(JsonReader, TextMapKeepsTheLaterValueOfAKeyGivenTwice) {
  auto map = [](JsonReader& r) {
    tolmek::TextMap values;
    r.read_text_map(values);
    return values;
  };
  auto outcome = tolmek::read_json_document<tolmek::TextMap>(R"({"a":"1","b":"","a":"2"})", map);
  ASSERT_TRUE(outcome.ok());
  EXPECT_EQ(*outcome, (tolmek::TextMap{{"a", "2"}, {"b", ""}}));
  EXPECT_EQ(error_of<tolmek::TextMap>(R"({"a":1})", map), "invalid type: integer `1`, expected a string");
  EXPECT_EQ(error_of<tolmek::TextMap>(R"(["a"])", map), "invalid type: sequence, expected a map");
  EXPECT_EQ(error_of<tolmek::TextMap>(R"(null)", map), "invalid type: null, expected a map");
}

TEST(JsonReader, AnyValueKeepsTheLaterMemberAndIntegerKinds) {
  auto any = [](JsonReader& r) { return r.read_any(); };
  auto outcome = tolmek::read_json_document<nlohmann::json>(
      R"({"b":1,"a":{"x":1,"x":2},"b":[-3,18446744073709551615,1.0,1e400]})", any);
  EXPECT_FALSE(outcome.ok());  // 1e400 is out of range
  outcome = tolmek::read_json_document<nlohmann::json>(
      R"({"b":1,"a":{"x":1,"x":2},"b":[-3,18446744073709551615,1.0,null]})", any);
  ASSERT_TRUE(outcome.ok()) << outcome.message();
  JsonWriter out;
  out.value(*outcome);
  EXPECT_EQ(out.text(), R"({"a":{"x":2},"b":[-3,18446744073709551615,1.0,null]})");
}

TEST(JsonReader, BytesAreReadWithoutAValuePerElement) {
  auto bytes = [](JsonReader& r) {
    std::vector<uint8_t> out;
    r.read_bytes(out);
    return out;
  };
  struct Case {
    std::string text;
    std::vector<uint8_t> bytes;
    std::string error;
  };
  const Case cases[] = {
      {"[]", {}, ""},
      {"[ ]", {}, ""},
      {"[0,1,255]", {0, 1, 255}, ""},
      {" [ 10 , 20\n,30 ] ", {10, 20, 30}, ""},
      {"[256]", {}, "invalid value: integer `256`, expected u8"},
      {"[1,1000]", {}, "invalid value: integer `1000`, expected u8"},
      {"[-1]", {}, "invalid value: integer `-1`, expected u8"},
      {"[1.5]", {}, "invalid type: floating point `1.5`, expected u8"},
      {"[1e2]", {}, "invalid type: floating point `1e2`, expected u8"},
      {"[1.0]", {}, "invalid type: floating point `1.0`, expected u8"},
      {"[\"1\"]", {}, "invalid type: string \"1\", expected u8"},
      {"[null]", {}, "invalid type: null, expected u8"},
      {"[[1]]", {}, "invalid type: sequence, expected u8"},
      {"\"AQID\"", {}, "invalid type: string \"AQID\", expected a sequence"},
      {"{}", {}, "invalid type: map, expected a sequence"},
      {"[01]", {}, "expected `,` or `]` at line 1 column 3"},
      {"[1,]", {}, "trailing comma at line 1 column 4"},
      {"[1 2]", {}, "expected `,` or `]` at line 1 column 4"},
      {"[1", {}, "EOF while parsing a list at line 1 column 3"},
  };
  for (const auto& c : cases) {
    auto outcome = tolmek::read_json_document<std::vector<uint8_t>>(c.text, bytes);
    if (c.error.empty()) {
      ASSERT_TRUE(outcome.ok()) << c.text << ": " << outcome.message();
      EXPECT_EQ(*outcome, c.bytes) << c.text;
    } else {
      ASSERT_FALSE(outcome.ok()) << c.text;
      EXPECT_EQ(outcome.message(), c.error) << c.text;
    }
  }
  std::string big = "[";
  std::vector<uint8_t> expected;
  for (int i = 0; i < 100000; ++i) {
    big += (i ? "," : "") + std::to_string(i % 256);
    expected.push_back(static_cast<uint8_t>(i % 256));
  }
  big += "]";
  auto outcome = tolmek::read_json_document<std::vector<uint8_t>>(big, bytes);
  ASSERT_TRUE(outcome.ok());
  EXPECT_EQ(*outcome, expected);
}

// Puts back the way of reading long integer lists that was chosen before the test.
struct KeepIntegerListScan {
  const tolmek::IntegerListScan chosen = tolmek::integer_list_scan();
  ~KeepIntegerListScan() { tolmek::use_integer_list_scan(chosen); }
};

// Runs `check` once with each way of reading long integer lists that this processor offers.
template <class Check>
void with_each_integer_list_scan(Check&& check) {
  using tolmek::IntegerListScan;
  const std::pair<IntegerListScan, const char*> scans[] = {
      {IntegerListScan::by_element, "element by element"}, {IntegerListScan::sse2, "sse2"}, {IntegerListScan::avx2, "avx2"}};
  for (const auto& [scan, name] : scans) {
    if (!tolmek::use_integer_list_scan(scan)) {
      std::printf("note: this processor cannot read lists with %s\n", name);
      continue;
    }
    SCOPED_TRACE(name);
    check();
  }
}

std::vector<uint8_t> read_byte_list(JsonReader& r) {
  std::vector<uint8_t> out;
  r.read_bytes(out);
  return out;
}

// Long lists go through the reader in blocks of 16 or 32 bytes: every flaw and every value must
// come out as it does in a short list read element by element, wherever in a block it falls, also
// across two blocks. The blanks after the list let the blocks reach over the flaw.
TEST(JsonReader, BytesInLongListsReadAsInShortOnes) {
  const std::string tails[] = {"0,1,9,10,99,100,199,200,255]", "256]", "1000,1]", "-1]", "1.0]", "1e2]",
                               "01]", "00,1]", "012,1]", "099]", "300,1]", "260]", "2550]", "255,256]", "256,1]", "1199,1]",
                               "1,,2]", "1,]", "1 ,2]", "1, 2]", "\"1\"]", "null]", "[1]]", "1,a]", "1"};
  const std::pair<std::string, std::vector<uint8_t>> leads[] = {{"7,", {7}}, {"17,", {17}}, {"117,", {117}}, {"17,7,", {17, 7}}};
  const std::string blanks(40, ' ');
  const KeepIntegerListScan keep;
  ASSERT_TRUE(tolmek::use_integer_list_scan(tolmek::IntegerListScan::by_element));
  std::vector<tolmek::Outcome<std::vector<uint8_t>>> expected;
  for (const std::string& tail : tails)
    expected.push_back(tolmek::read_json_document<std::vector<uint8_t>>("[" + tail + blanks, read_byte_list));
  with_each_integer_list_scan([&] {
    std::mt19937 random(7);
    for (size_t t = 0; t < std::size(tails); ++t) {
      for (size_t count = 0; count < 40; ++count) {
        // First elements of two to five characters, which move the rest against the blocks.
        for (const auto& [lead, lead_values] : leads) {
          std::string prefix = lead;
          std::vector<uint8_t> values = lead_values;
          for (size_t i = 0; i < count; ++i) {
            const auto value = static_cast<uint8_t>(i % 3 == 0 ? random() % 10 : random() % 256);
            prefix += std::to_string(value) + ",";
            values.push_back(value);
          }
          const std::string text = "[" + prefix + tails[t] + blanks;
          const auto outcome = tolmek::read_json_document<std::vector<uint8_t>>(text, read_byte_list);
          ASSERT_EQ(outcome.ok(), expected[t].ok()) << text;
          if (expected[t].ok()) {
            values.insert(values.end(), expected[t]->begin(), expected[t]->end());
            EXPECT_EQ(*outcome, values) << text;
            continue;
          }
          // The same message, its column moved by the prefix.
          std::string message = expected[t].message();
          if (const size_t at = message.find(" column "); at != std::string::npos)
            message = message.substr(0, at + 8) + std::to_string(std::stoul(message.substr(at + 8)) + prefix.size());
          EXPECT_EQ(outcome.message(), message) << text;
        }
      }
    }
  });
}

// Long random lists, now and then with a blank or a flaw, read alike by every scan: the same
// values, or the same message.
TEST(JsonReader, BytesReadAlikeByEveryScan) {
  const char* const odd[] = {" ", "\n", "256", "01", "00", "-1", "1.5", "1e2", "300", "2550", "", "0001", "9999", "1199"};
  std::mt19937 random(11);
  std::vector<std::string> texts;
  for (int n = 0; n < 300; ++n) {
    std::string text = "[";
    const size_t count = 20 + random() % 200;
    for (size_t i = 0; i < count; ++i) {
      if (i) text += ',';
      text += random() % 150 ? std::to_string(random() % (random() % 2 ? 256 : 10)) : odd[random() % std::size(odd)];
    }
    texts.push_back(text + "]");
  }
  const KeepIntegerListScan keep;
  ASSERT_TRUE(tolmek::use_integer_list_scan(tolmek::IntegerListScan::by_element));
  std::vector<tolmek::Outcome<std::vector<uint8_t>>> expected;
  for (const std::string& text : texts) expected.push_back(tolmek::read_json_document<std::vector<uint8_t>>(text, read_byte_list));
  with_each_integer_list_scan([&] {
    for (size_t i = 0; i < texts.size(); ++i) {
      const auto outcome = tolmek::read_json_document<std::vector<uint8_t>>(texts[i], read_byte_list);
      ASSERT_EQ(outcome.ok(), expected[i].ok()) << texts[i];
      if (outcome.ok())
        EXPECT_EQ(*outcome, *expected[i]) << texts[i];
      else
        EXPECT_EQ(outcome.message(), expected[i].message()) << texts[i];
    }
  });
}

TEST(JsonWriter, TellsAMapOfTextsInItsOwnForm) {
  const std::pair<std::string, bool> cases[] = {
      {"{}", true},
      {R"({"a":"1"})", true},
      {R"({"a":"1","b":""})", true},
      {R"({"":"\"\\\b\f\n\r\t\u0000\u001f\u000b/é€😀"})", true},
      // not compact, not a map of texts, not whole
      {R"({ "a":"1"})", false},
      {R"({"a" :"1"})", false},
      {R"({"a":"1" })", false},
      {R"({"a":"1"} )", false},
      {R"({"a":"1",})", false},
      {R"({"a":1})", false},
      {R"({"a":null})", false},
      {R"({"a":"1")", false},
      {R"({"a":"1)", false},
      {R"({"a"})", false},
      {R"([])", false},
      {R"()", false},
      {R"({"a":"1"}{})", false},
      // the same key twice
      {R"({"a":"1","a":"2"})", false},
      {R"({"a":"1","b":"2","a":"1"})", false},
      // escapes that the writer does not make
      {R"({"a":"\/"})", false},
      {R"({"a":"\u0041"})", false},
      {R"({"a":"\u001F"})", false},
      {R"({"a":"\u0008"})", false},
      {R"({"a":"\u000a"})", false},
      {R"({"a":"\u00e9"})", false},
      {R"({"a":"\ud83d\ude00"})", false},
      {R"({"a":"\x"})", false},
      {R"({"a":"\u00"})", false},
      // characters that the writer does not leave as they are
      {"{\"a\":\"\n\"}", false},
      {"{\"a\":\"\x7f\"}", true},
      {"{\"a\":\"\xff\"}", false},
      {"{\"a\":\"\xc3\"}", false},
      {"{\"a\":\"\xed\xa0\x80\"}", false},  // an encoded surrogate
  };
  for (const auto& [text, compact] : cases) EXPECT_EQ(tolmek::is_compact_text_map(text), compact) << text;
  // The same inside long values, where the check goes a block of bytes at a time: each case's
  // text lands at every place in a block, and one block ahead of the value's end.
  for (const auto& [text, compact] : cases) {
    const size_t value = text.find(":\"");
    if (value == std::string::npos) continue;
    for (size_t before = 0; before <= 130; ++before) {
      for (const size_t after : {size_t{0}, size_t{70}}) {
        std::string longer = text.substr(0, value + 2) + std::string(before, 'x') + text.substr(value + 2);
        const size_t end = longer.rfind('"');
        if (after > 0 && end > value + 1 + before) longer.insert(end, std::string(after, 'y'));
        EXPECT_EQ(tolmek::is_compact_text_map(longer), compact) << longer;
      }
    }
  }
  // At the start of a longer text, its size.
  EXPECT_EQ(tolmek::compact_text_map_size(R"({"a":"1"},"b":2})"), 9u);
  EXPECT_EQ(tolmek::compact_text_map_size(R"({}})"), 2u);
  EXPECT_EQ(tolmek::compact_text_map_size(R"({"a":1},"b":2})"), std::string_view::npos);
  // What it accepts reads back to a map that the writer writes as the same members.
  const std::string long_text = std::string(100, 'x') + "\"\\\n" + "äöü" + std::string(100, '"');
  JsonWriter map;
  map.begin_object().key("k").string(long_text).key("\u0001").string("").end_object();
  ASSERT_TRUE(tolmek::is_compact_text_map(map.text())) << map.text();
}

// A JSON text kept as a string is checked as it stands escaped: the same answer as reading the
// unescaped text would give, for texts and for the ways a text can be damaged.
TEST(JsonWriter, TellsWhetherAnEscapedStringHoldsAJsonText) {
  const auto escaped = [](std::string_view text) {
    const std::string quoted = tolmek::json_string(text);
    return quoted.substr(1, quoted.size() - 2);
  };
  const std::pair<std::string, bool> cases[] = {
      {R"({"a":[1,-2.5e+3,0,0.25,1E9,true,false,null,"x\"y\\z\n\u00e9"],"b":{}})", true},
      {"\n [ {\"Müller\" :\t\"€ 😀\"} ]\r\n", true},
      {"12", true},
      {"-0", true},
      {R"("Text")", true},
      {"[[[[[]]]]]", true},
      {"", false},
      {" ", false},
      {"[1,]", false},
      {"[,1]", false},
      {R"({"a":1,})", false},
      {R"({"a" 1})", false},
      {R"({1:2})", false},
      {"[1 2]", false},
      {"[1}", false},
      {"{]", false},
      {"[", false},
      {"]", false},
      {"[]]", false},
      {"[] []", false},
      {"01", false},
      {"-", false},
      {"1.", false},
      {".5", false},
      {"1e", false},
      {"1e+", false},
      {"+1", false},
      {"tru", false},
      {"nulls", false},
      {"[True]", false},
      {R"("a)", false},
      {"\"a\nb\"", false},  // a line break inside a text
      {"\"a\x01\"", false},
      {R"("\x")", false},
      {R"("\u12")", false},
      {R"("\u12g4")", false},
      {"[\"ä\"]ä", false},
      {"[\x7f]", false},
  };
  for (const auto& [text, valid] : cases) {
    EXPECT_EQ(tolmek::is_escaped_json_text(escaped(text)), valid) << text;
    EXPECT_EQ(nlohmann::json::accept(text), valid) << "case itself: " << text;
  }
  // Escapes the writer does not make are no such text.
  EXPECT_FALSE(tolmek::is_escaped_json_text(R"(\"a\/b\")"));
  EXPECT_FALSE(tolmek::is_escaped_json_text(R"(\u0041)"));
  EXPECT_FALSE(tolmek::is_escaped_json_text(R"([\)"));
  EXPECT_TRUE(tolmek::is_escaped_json_text(R"(\u000a[1]\u000d)"));  // line breaks around: blanks

  // A document damaged at random places (ASCII only, so that the damage leaves well-formed UTF-8):
  // whatever the damage, the same answer as reading it.
  std::string document = R"({"buchungen":[)";
  for (int i = 0; i < 40; ++i) {
    if (i > 0) document += ',';
    document += R"({"id":"b-)" + std::to_string(i) + R"(","text":"Miete \"Buero\" \\ Maerz\n","betrag":-1234.5e-2,"ok":true,"x":null})";
  }
  document += "],\"n\":[0,1,[2,{}]]}";
  ASSERT_TRUE(tolmek::is_escaped_json_text(escaped(document)));
  std::mt19937 random(7);
  const std::string bytes = "{}[],:\"\\ \n0123456789-+.eEtrufalsn\x01x";
  int still_valid = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string damaged = document;
    for (unsigned n = 1 + random() % 3; n > 0; --n) {
      const size_t at = random() % damaged.size();
      switch (random() % 3) {
        case 0: damaged[at] = bytes[random() % bytes.size()]; break;
        case 1: damaged.erase(at, 1 + random() % 4); break;
        default: damaged.insert(at, 1, bytes[random() % bytes.size()]);
      }
    }
    const bool valid = nlohmann::json::accept(damaged);
    still_valid += valid ? 1 : 0;
    EXPECT_EQ(tolmek::is_escaped_json_text(escaped(damaged)), valid) << damaged;
  }
  // Damage inside the texts leaves a valid document: both answers came up often.
  EXPECT_GT(still_valid, 300);
  EXPECT_LT(still_valid, 2700);
}

TEST(JsonReader, RecordsInObjectAndArrayForm) {
  constexpr std::string_view kFields[] = {"a", "b"};
  auto pair = [&](JsonReader& r) {
    std::pair<std::string, uint64_t> value;
    tolmek::read_record(r, {"Pair", kFields}, [&](size_t field, JsonReader& f) {
      if (field == 0) value.first = f.read_string();
      else value.second = f.read_unsigned(255, "u8");
    });
    return value;
  };
  using Pair = std::pair<std::string, uint64_t>;
  EXPECT_EQ(*tolmek::read_json_document<Pair>(R"({"b":2,"x":{"a":[]},"a":"s","x":0})", pair), Pair("s", 2));
  EXPECT_EQ(*tolmek::read_json_document<Pair>(R"(["s",2])", pair), Pair("s", 2));
  EXPECT_EQ(error_of<Pair>(R"({"a":"s","b":2,"a":"t"})", pair), "duplicate field `a`");
  EXPECT_EQ(error_of<Pair>(R"({"a":"s","b":2,"b":null})", pair), "duplicate field `b`");
  EXPECT_EQ(error_of<Pair>(R"({"b":2})", pair), "missing field `a`");
  EXPECT_EQ(error_of<Pair>(R"({"A":"s","b":2})", pair), "missing field `a`");
  EXPECT_EQ(error_of<Pair>(R"(["s"])", pair), "invalid length 1, expected struct Pair with 2 elements");
  EXPECT_EQ(error_of<Pair>(R"(["s",2,3])", pair), "invalid length 3, expected struct Pair with 2 elements");
  EXPECT_EQ(error_of<Pair>(R"("s")", pair), "invalid type: string \"s\", expected struct Pair");
}

}  // namespace
