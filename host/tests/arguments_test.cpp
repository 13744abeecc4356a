#include "host/arguments.hpp"

#include <gtest/gtest.h>

namespace {

using tolmek::ArgumentReader;
using tolmek::CommandRequest;

TEST(ArgumentReader, OptionalValuesAreAbsentOnlyWhenMissingOrNull) {
  CommandRequest request{"c", R"({"a":null,"b":"","c":[],"d":" x "})", false};
  ArgumentReader args("c", request);
  EXPECT_EQ(args.optional_text("a"), std::nullopt);
  EXPECT_EQ(args.optional_text("b"), std::string());
  EXPECT_EQ(args.optional_text_list("c"), std::vector<std::string>());
  EXPECT_EQ(args.optional_text("d"), " x ");  // nothing is trimmed here
  EXPECT_EQ(args.optional_text_list("missing"), std::nullopt);
  EXPECT_EQ(args.optional_receipt_context("missing"), std::nullopt);
  EXPECT_TRUE(args.ok());
}

TEST(ArgumentReader, ALaterKeyWinsAndReadingStopsAtTheFirstFailure) {
  CommandRequest request{"c", R"({"m":{"k":"1"},"m":{"k":"2","k":"3"},"t":5,"u":"ok"})", false};
  ArgumentReader args("c", request);
  EXPECT_EQ(args.text_map("m"), (tolmek::TextMap{{"k", "3"}}));
  EXPECT_EQ(args.text("t"), "");
  EXPECT_EQ(args.text("u"), "");  // not read after the failure
  ASSERT_FALSE(args.ok());
  EXPECT_EQ(args.error(), "invalid args `t` for command `c`: invalid type: integer `5`, expected a string");
}

// A map of texts in the writer's own form is found while the arguments are checked, and is the
// same map that text_map reads; the later of two values of a key counts.
TEST(ArgumentReader, MapsOfTextsInTheWritersFormAreKnownAsSuch) {
  CommandRequest request{"c", R"({"a":{"k":"1\n"},"b":{ "k":"1"},"c":{"k":"1"},"c":{"k":2},"d":"{}","e":{}})", false};
  ArgumentReader args("c", request);
  EXPECT_EQ(args.compact_text_map("a"), R"({"k":"1\n"})");
  EXPECT_EQ(args.compact_text_map("b"), std::nullopt);
  EXPECT_EQ(args.compact_text_map("c"), std::nullopt);
  EXPECT_EQ(args.compact_text_map("d"), std::nullopt);
  EXPECT_EQ(args.compact_text_map("e"), "{}");
  EXPECT_EQ(args.compact_text_map("missing"), std::nullopt);
  EXPECT_EQ(args.text_map("a"), (tolmek::TextMap{{"k", "1\n"}}));
  EXPECT_TRUE(args.ok());
  // A text that is no JSON at all has no such map either.
  CommandRequest broken{"c", R"({"a":{"k":"1"},"b":})", false};
  EXPECT_EQ(ArgumentReader("c", broken).compact_text_map("a"), std::nullopt);
}

TEST(ArgumentReader, ByteArraysAndRequests) {
  CommandRequest request{"c", R"({"bytes":[37,80,68,70],"request":{"endpointUrl":"u","payload":{"z":1,"a":2}}})",
                         false};
  ArgumentReader args("c", request);
  EXPECT_EQ(args.byte_array("bytes"), (std::vector<uint8_t>{37, 80, 68, 70}));
  EXPECT_EQ(args.provider_request("request").payload, nlohmann::json::parse(R"({"a":2,"z":1})"));
  EXPECT_TRUE(args.ok());
}

// Byte arrays that came beside the JSON text read as the plain JSON would: taken as they are
// where a byte array is read, as lists of numbers everywhere else (with the same errors).
TEST(ArgumentReader, ByteArraysBesideTheJsonTextReadAsTheirLists) {
  const std::string json = R"({"bytes":"\u0000n:0","name":"\u0000n:1","list":["\u0000n:2"],"again":"\u0000n:3"})";
  auto split = tolmek::ByteParts::split(json + std::string("\x00\xff", 2) + "\x01" + "\x02\x03" + "\x04", "n;" +
                                        std::to_string(json.size()) + ";2,1,2,1");
  ASSERT_TRUE(split);
  CommandRequest request{"c", split->first, false, false, std::move(split->second)};
  ArgumentReader args("c", request);
  EXPECT_EQ(args.byte_array("bytes"), (std::vector<uint8_t>{0, 255}));
  EXPECT_EQ(args.optional_text_list("list"), std::nullopt);
  EXPECT_EQ(args.error(), "invalid args `list` for command `c`: invalid type: sequence, expected a string");

  CommandRequest plain{"c", R"({"list":[[2,3]]})", false};
  ArgumentReader plain_args("c", plain);
  EXPECT_EQ(plain_args.optional_text_list("list"), std::nullopt);
  EXPECT_EQ(plain_args.error(), args.error());

  ArgumentReader text_args("c", request);
  EXPECT_EQ(text_args.text("name"), "");
  EXPECT_EQ(text_args.error(), "invalid args `name` for command `c`: invalid type: sequence, expected a string");
}

}  // namespace
