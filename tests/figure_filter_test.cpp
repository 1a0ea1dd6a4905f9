// The --where language: what passes, and one clear line for each kind of
// malformed expression.
#include "search/figure_filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vormap {
namespace {

// Concatenates piece times times, giving an empty string when times is 0 or less; it builds the
// deeply nested and long-chained expressions below.
std::string repeat(const std::string& piece, int times) {
  std::string out;
  for (int k = 0; k < times; ++k) out += piece;
  return out;
}

// The filter of `text`, which must parse.
figure_filter parsed(const std::string& text) {
  // Uses EXPECT and not ASSERT because ASSERT cannot return from a function that returns a value;
  // a parse failure is still recorded and the empty filter is returned.
  figure_filter filter;
  std::string error;
  EXPECT_TRUE(filter.parse(text, error)) << text << ": " << error;
  return filter;
}

// Names with a side prefix reach nested fields, so blue_cover reads f.blue.cover. "and" binds
// tighter: "fairness > 0.5 or trees > 299 and blue_cover > 0" is false or (true and false), which
// is false. "=" and "==" are the same comparison.
TEST(FigureFilter, EvaluatesComparisonsAndLogic) {
  map_figures f;
  f.water_percent = 12.5;
  f.fairness = 0.4;
  f.trees = 300;
  f.blue.cover = 0;
  f.height_advantage = -3.25;
  const std::vector<std::pair<const char*, bool>> cases = {
      {"water_percent < 13", true},
      {"water_percent <= 12.5 and water_percent >= 12.5", true},
      {"water_percent = 12.5", true},
      {"water_percent == 12.5", true},
      {"water_percent != 12.5", false},
      {"12.5 < water_percent", false},
      {"trees > 299 and fairness > 0.5", false},
      {"trees > 299 or fairness > 0.5", true},
      {"not trees > 299", false},
      {"not not trees > 299", true},
      {"fairness > 0.5 or trees > 299 and blue_cover > 0", false},  // and before or
      {"(fairness > 0.5 or trees > 299) and blue_cover == 0", true},
      {"not (fairness > 0.5) and trees<=300", true},
      {"height_advantage < -3", true},
      {"height_advantage > -.5", false},
      {"height_advantage < +1", true},
      {"fairness < water_percent", true},
      {"  trees\t>\n1  ", true},
      {"trees > 2.99e2 and trees < 3.01E+2 and fairness > 4e-1", false},
      {"trees > 2.99e2 and trees < 3.01E+2 and fairness < 41e-2", true},
  };
  // Each expression is parsed on its own and tested against the same figures.
  for (const auto& [text, expected] : cases) EXPECT_EQ(parsed(text).passes(f), expected) << text;
}

// The stored 12.49996 is not 12.5, yet the comparison passes, because values are compared as
// written in records, where this one reads 12.5.
TEST(FigureFilter, ComparesTheValuesAsRecordsShowThem) {
  map_figures f;
  f.mean_height = 12.49996;  // written as 12.5
  figure_filter filter;
  std::string error;
  ASSERT_TRUE(filter.parse("mean_height == 12.5", error)) << error;
  EXPECT_TRUE(filter.passes(f));
}

// Over ranges of figures a filter says false only when no figures in them
// pass: fairness in [0, 0.3], blue's mean height in [20, 30] and green's
// exactly 8, green's cover exactly 0, everything else unknown.
TEST(FigureFilter, MayPassIsFalseOnlyWhenNoFiguresInTheBoundsPass) {
  // A bound is tight at its edge: fairness reaches 0.3, so "fairness >= 0.3" may pass while ">
  // 0.3" may not. Blue's height, at least 20, can never be below green's 8. "not fairness <= 0.3"
  // is false because the inner test always holds.
  figure_bounds b = unknown_figures();
  b.low.fairness = 0;
  b.high.fairness = 0.3;
  b.low.blue.mean_height = 20;
  b.high.blue.mean_height = 30;
  b.low.green.mean_height = b.high.green.mean_height = 8;
  b.low.green.cover = b.high.green.cover = 0;
  const std::vector<std::pair<const char*, bool>> cases = {
      {"fairness > 0.5", false},
      {"fairness > 0.3", false},
      {"fairness >= 0.3", true},
      {"fairness > 0.29", true},
      {"0.5 < fairness", false},
      {"fairness < 0", false},
      {"fairness <= 0", true},
      {"fairness == 0.4", false},
      {"fairness != 0.4", true},
      {"green_mean_height == 8", true},
      {"green_mean_height != 8", false},
      {"blue_mean_height < green_mean_height", false},
      {"blue_mean_height > green_mean_height", true},
      {"blue_mean_height > 25", true},
      {"fairness > 0.5 or water_percent < 10", true},   // unknown figure: may pass
      {"fairness > 0.5 and water_percent < 10", false},
      {"not fairness <= 0.3", false},
      {"not (fairness > 0.5 or green_cover > 0)", true},
      {"green_cover > 0 or fairness > 0.4", false},
      {"not water_percent < 10", true},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(parsed(text).may_pass(b), expected) << text;
  // A filter that was never parsed may pass any bounds.
  EXPECT_TRUE(figure_filter{}.may_pass(b));
}

// Columns count from 1. In "trees => 5", '=' at column 7 is taken as the comparison, so the '>' at
// column 8 is unexpected. Three hundred "(" fail at the 257th, column 257, and three hundred "not
// " fail at the 257th not, 256 * 4 + 1 = 1025. A 1101-term "and" chain fails the separate
// 1024-level depth limit.
TEST(FigureFilter, MalformedExpressionsNameTheBadToken) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "the expression is empty"},
      {"   ", "the expression is empty"},
      {"water < 10", "unknown figure 'water' at column 1"},
      {"trees >", "the expression ends too early"},
      {"trees > 1 and", "the expression ends too early"},
      {"trees 5", "expected a comparison (< <= > >= == !=) but found '5' at column 7"},
      {"trees > > 5", "unexpected '>' at column 9"},
      {"trees => 5", "unexpected '>' at column 8"},
      {"trees ! 5", "unexpected '!' at column 7"},
      {"(trees > 5", "expected ')' but found the end of the expression"},
      {"trees > 5)", "unexpected ')' at column 10"},
      {"trees > 5 fairness < 1", "unexpected 'fairness' at column 11"},
      {"trees > 1.2.3", "bad number '1.2.3' at column 9"},
      {"trees > 5 & fairness < 1", "unexpected '&' at column 11"},
      {"and trees > 5", "unexpected 'and' at column 1"},
      {"not", "the expression ends too early"},
      {"trees > 5 or or", "unexpected 'or' at column 14"},
      // Numbers a user may try: out of range, or not decimal.
      {"trees > 1e999", "number '1e999' at column 9 is out of range"},
      {"trees > -1e999", "number '-1e999' at column 9 is out of range"},
      {"trees > 0x10", "bad number '0x10' at column 9: numbers are decimal"},
      {"trees > 12abc", "bad number '12abc' at column 9"},
      {"trees > 1e", "bad number '1e' at column 9"},
      // Quoted input: whole characters, control bytes and broken UTF-8 by
      // their code, long tokens cut.
      {"fairness \u2264 1", "unexpected '\u2264' at column 10"},
      {"\x1b]0;x\a", "unexpected '\\x1b' at column 1"},
      {"trees > 5 and \xff", "unexpected '\\xff' at column 15"},
      {"trees > 5 and \xc2\x9b", "unexpected '\\xc2\\x9b' at column 15"},
      {std::string(300, 'w') + " > 1", "unknown figure '" + std::string(40, 'w') + "...' at column 1"},
      // Nesting past what the parser and the evaluation may recurse.
      {std::string(300, '(') + "trees > 1" + std::string(300, ')'),
       "parentheses and 'not' nest deeper than 256 levels at column 257"},
      {std::string(100000, '(') + "trees > 1" + std::string(100000, ')'),
       "parentheses and 'not' nest deeper than 256 levels at column 257"},
      {repeat("not ", 300) + "trees > 1", "parentheses and 'not' nest deeper than 256 levels at column 1025"},
      {"trees > 1" + repeat(" and trees > 1", 1100), "the expression is deeper than 1024 levels"},
  };
  // Only the start of each message is fixed, so extra detail after it may change without breaking
  // the test.
  for (const auto& [text, message] : cases) {
    figure_filter filter;
    std::string error;
    EXPECT_FALSE(filter.parse(text, error)) << text;
    // The text is cut to 80 characters so that failures on the 100000-parenthesis input stay
    // readable.
    EXPECT_EQ(error.substr(0, message.size()), message) << text.substr(0, 80) << " gave: " << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << text.substr(0, 80);
    // Messages must stay short even for huge inputs, so long tokens have to be cut rather than
    // quoted whole.
    EXPECT_LT(error.size(), 500u) << text.substr(0, 80);
  }
}

}  // namespace
}  // namespace vormap
