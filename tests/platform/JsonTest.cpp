// The JSON reader: a reply shaped like sway's read member by member, strings and numbers as the
// grammar defines them, and every kind of malformed text refused, nesting included.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Json.h"
#include "tests/support/JsonText.h"

namespace snapdeck {
namespace {

using test::JsonText;

TEST(Json, ReadsATreeMemberByMemberAndChainsThroughMissingOnes) {
  const auto tree = TJsonValue::Parse(R"( {
    "id": 1, "type": "root", "focused": false, "rect": {"x": 0, "y": -20, "width": 640},
    "nodes": [ {"id": 7, "name": "w\u00e9b", "pid": 4242, "scale": 1.5, "app_id": null,
                "nodes": [], "floating_nodes": [] } ],
    "floating_nodes": []
  } )");
  ASSERT_TRUE(tree);
  EXPECT_EQ(tree->Kind(), jkObject);
  EXPECT_EQ(std::vector<std::string>(tree->Names().begin(), tree->Names().end()),
            (std::vector<std::string>{"id", "type", "focused", "rect", "nodes", "floating_nodes"}));
  EXPECT_EQ((*tree)["type"].String(), "root");
  EXPECT_EQ((*tree)["focused"].Bool(), false);
  EXPECT_EQ((*tree)["rect"]["y"].Integer(), -20);
  ASSERT_EQ((*tree)["nodes"].Items().size(), 1u);
  const TJsonValue& node = (*tree)["nodes"].Items()[0];
  EXPECT_EQ(node["name"].String(),
            "w\xc3\xa9"
            "b");
  EXPECT_EQ(node["pid"].Integer(), 4242);
  EXPECT_EQ(node["scale"].Number(), 1.5);
  EXPECT_EQ(node["scale"].Integer(), std::nullopt);
  EXPECT_TRUE(node["app_id"].IsNull());
  EXPECT_NE(node.Member("app_id"), nullptr);
  // What is missing, or of another kind, reads as nothing.
  EXPECT_EQ(node.Member("title"), nullptr);
  EXPECT_TRUE((*tree)["rect"]["height"].IsNull());
  EXPECT_EQ((*tree)["missing"]["deeper"]["x"].Integer(), std::nullopt);
  EXPECT_EQ((*tree)["type"].Integer(), std::nullopt);
  EXPECT_EQ((*tree)["id"].String(), std::nullopt);
  EXPECT_TRUE((*tree)["rect"].Items().empty());
  EXPECT_TRUE((*tree)["nodes"].Names().empty());
  EXPECT_EQ(JsonText(*tree),
            R"({"id":1,"type":"root","focused":false,"rect":{"x":0,"y":-20,"width":640},)"
            R"("nodes":[{"id":7,"name":"w)"
            "\xc3\xa9"
            R"(b","pid":4242,"scale":1.5,"app_id":null,"nodes":[],"floating_nodes":[]}],)"
            R"("floating_nodes":[]})");
}

TEST(Json, StringsUndoTheirEscapesAndKeepTheirUtf8) {
  const struct {
    const char* Text;
    std::string Bytes;
  } cases[] = {
      {R"("")", ""},
      {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
      {R"("\u0041\u00e9\u20AC")", "A\xc3\xa9\xe2\x82\xac"},
      {R"("\ud83d\ude00")", "\xf0\x9f\x98\x80"},  // a surrogate pair: one code point
      {R"("\u0000x")", std::string("\0x", 2)},
      {"\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\xf4\x8f\xbf\xbf\"",
       "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\xf4\x8f\xbf\xbf"},
      {"\"\x7f\"", "\x7f"},
  };
  for (const auto& c : cases) {
    const auto value = TJsonValue::Parse(c.Text);
    ASSERT_TRUE(value) << c.Text;
    EXPECT_EQ(value->String(), c.Bytes) << c.Text;
  }
}

TEST(Json, NumbersKeepTheirExactIntegers) {
  const struct {
    const char* Text;
    double Number;
    std::optional<std::int64_t> Integer;
  } cases[] = {
      {"0", 0, 0},
      {"-0", 0, 0},
      {"-12", -12, -12},
      {"9223372036854775807", 9223372036854775807.0, INT64_MAX},
      {"-9223372036854775808", -9223372036854775808.0, INT64_MIN},
      {"9223372036854775808", 9223372036854775808.0, std::nullopt},  // beyond an int64
      {"1.5", 1.5, std::nullopt},
      {"5.0", 5, std::nullopt},
      {"1e2", 100, std::nullopt},
      {"-2.5E-3", -0.0025, std::nullopt},
      {"1E+2", 100, std::nullopt},
      {"1.7976931348623157e308", 1.7976931348623157e308, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto value = TJsonValue::Parse(c.Text);
    ASSERT_TRUE(value) << c.Text;
    EXPECT_EQ(value->Number(), c.Number) << c.Text;
    EXPECT_EQ(value->Integer(), c.Integer) << c.Text;
  }
}

TEST(Json, RefusesWhatTheGrammarDoesNotAllow) {
  std::string manyNames = "{";
  for (int i = 0; i < 40; ++i) manyNames += "\"n" + std::to_string(i) + "\":0,";
  const std::string duplicateAmongMany = manyNames + "\"n17\":1}";
  const std::string texts[] = {// Values and what follows them.
                               "", " ", "nul", "tru", "nulls", "True", "[1] 2", "[1]x", "{} {}",
                               std::string("1\0", 2), "/*c*/1", "1 // c", "'a'", "undefined",
                               // Arrays and objects.
                               "[", "[1", "[1,]", "[,1]", "[1 2]", "]", "{", "{\"a\"}", "{\"a\":}",
                               "{\"a\" 1}", "{\"a\":1,}", "{,}", "{a:1}", "{1:1}",
                               "{\"a\":1 \"b\":2}", "{\"a\":1,\"a\":2}", duplicateAmongMany,
                               // Numbers.
                               "-", "01", "-01", "1.", ".5", "1e", "1e+", "+1", "0x10", "1.5.2",
                               "NaN", "Infinity", "-Infinity", "1e400", "-1e400", "1e-400",
                               // Strings: escapes, control characters, surrogates, malformed UTF-8.
                               "\"abc", "\"\\x\"", "\"\\u12\"", "\"\\u12g4\"", "\"\\\"", "\"a\nb\"",
                               "\"a\tb\"", std::string("\"\0\"", 3), "\"\\ud800\"", "\"\\udc00\"",
                               "\"\\ud800\\u0041\"", "\"\\ud800x\"", "\"\xc0\xaf\"", "\"\xc1\xbf\"",
                               "\"\xe0\x9f\xbf\"", "\"\xed\xa0\x80\"", "\"\xf0\x8f\xbf\xbf\"",
                               "\"\xf4\x90\x80\x80\"", "\"\xf5\x80\x80\x80\"", "\"\xe2\x82\"",
                               "\"\x80\"", "\"\xff\"", "\"\xc3\""};
  for (const std::string& text : texts) EXPECT_FALSE(TJsonValue::Parse(text)) << text;
  EXPECT_TRUE(TJsonValue::Parse(manyNames + "\"n40\":1}")) << "forty distinct names";
}

TEST(Json, NestingStopsAtItsLimit) {
  const auto nested = [](int Depth, const char* Open, const char* Close) {
    std::string text;
    for (int i = 0; i < Depth; ++i) text += Open;
    text += "0";
    for (int i = 0; i < Depth; ++i) text += Close;
    return text;
  };
  for (const auto& [open, close] : {std::pair{"[", "]"}, std::pair{"{\"a\":", "}"}}) {
    EXPECT_TRUE(TJsonValue::Parse(nested(kMaxJsonDepth, open, close))) << open;
    EXPECT_FALSE(TJsonValue::Parse(nested(kMaxJsonDepth + 1, open, close))) << open;
  }
  // Far deeper than the limit is refused as quickly, without running out of stack.
  EXPECT_FALSE(TJsonValue::Parse(std::string(1 << 20, '[')));
}

TEST(Json, WhiteSpaceIsTheFourOfTheGrammar) {
  EXPECT_TRUE(TJsonValue::Parse(" \t\r\n[ 1 , \t2\r\n] \n"));
  for (const char* text : {"\v1", "1\f",
                           "[1,\xc2\xa0"
                           "2]"})
    EXPECT_FALSE(TJsonValue::Parse(text)) << text;
}

}  // namespace
}  // namespace snapdeck
