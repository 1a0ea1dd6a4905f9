/*
 * Turns a filter expression over named figures, such as `area > 10 and not (ratio < 0.5)`, into a
 * tree that can be evaluated against a map's figures. `tokenize` splits the text into tokens and
 * always closes the list with an end token. `filter_parser` reads those tokens by recursive
 * descent into the filter's flat `nodes_` vector and sets `root_` only when the whole parse
 * succeeds. `passes` evaluates the tree on exact figure values. `may_pass` evaluates it on
 * low/high bounds with three-valued truth, so a map can be rejected only when no value inside its
 * bounds could pass.
 */
#include "search/figure_filter.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "util/quoted_text.h"

namespace vormap {

// A token has linkage of its own: filter_parser, a friend of figure_filter, keeps a list of them.
struct token {
  enum kind_t { name, number, op, open, close, end } kind;
  std::string text;
  size_t column = 0;  // 1-based position in the expression
  // Index into `operators`; it has meaning only for `op` tokens.
  int op_index = 0;
  double value = 0;
};

namespace {

// The order is relied on: both `evaluate` overloads switch on these indices 0 to 5, and index 5
// (`!=`) falls to their `default` case.
constexpr const char* operators[] = {"<", "<=", ">", ">=", "==", "!="};

// Parentheses and `not`s inside one another, and levels of the finished
// tree (a chain of `and`s is as deep as it is long): both are walked
// recursively, so both are bounded well inside any thread's stack.
constexpr int max_nesting = 256;
constexpr int max_depth = 1024;

std::string quoted(const token& t) {
  // The end token has empty text, so it is named by a phrase instead of being quoted.
  return t.kind == token::end ? "the end of the expression" : quote_text(t.text) + " at column " + std::to_string(t.column);
}

bool is_word_character(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Returns false with a message at the first bad character. On success the list ends with one `end`
// token, so the parser can always look at `t_[pos_]` without a bounds check.
bool tokenize(const std::string& text, std::vector<token>& out, std::string& error) {
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
      continue;
    }
    token t;
    t.column = i + 1;
    const size_t start = i;
    // The keywords and, or and not come out as `name` tokens; only the parser tells them apart
    // from figure names.
    if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      while (i < text.size() && is_word_character(text[i])) ++i;
      t.kind = token::name;
    } else if (std::isdigit(static_cast<unsigned char>(c)) || c == '.' ||
               ((c == '-' || c == '+') && i + 1 < text.size() &&
                (std::isdigit(static_cast<unsigned char>(text[i + 1])) || text[i + 1] == '.'))) {
      // A sign starts a number only when a digit or dot follows it, so `a<-0.5` gives `<` and then
      // `-0.5`.
      ++i;
      while (i < text.size() && (std::isdigit(static_cast<unsigned char>(text[i])) || text[i] == '.')) ++i;
      // An exponent: 1e3, 2.5E-2.
      if (i + 1 < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        // The `i + 1` test means a trailing `e` is never read as an exponent. An exponent is taken
        // only when a digit follows, so `1e` and `1e-` keep their `e` for the run-on loop, which
        // makes them bad numbers.
        size_t j = i + 1;
        if (j + 1 < text.size() && (text[j] == '-' || text[j] == '+')) ++j;
        if (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) {
          i = j;
          while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
        }
      }
      // Letters run on into the number (0x10, 12abc): all of it is the bad number.
      while (i < text.size() && (is_word_character(text[i]) || text[i] == '.')) ++i;
      t.kind = token::number;
      t.text = text.substr(start, i - start);
      char* stop = nullptr;
      t.value = std::strtod(t.text.c_str(), &stop);
      // `strtod` would read `0x10` as hexadecimal, so any x is refused outright. A number with two
      // dots, such as `1.2.3`, is refused as well.
      const bool hexadecimal = t.text.find_first_of("xX") != std::string::npos;
      if (hexadecimal || stop != t.text.c_str() + t.text.size() || t.text.find('.') != t.text.rfind('.')) {
        error = "bad number " + quote_text(t.text) + " at column " + std::to_string(t.column) +
                ": numbers are decimal, such as 10, -0.5 or 1e3";
        return false;
      }
      // An overflow such as `1e999` parses fully, but `strtod` returns infinity.
      if (!std::isfinite(t.value)) {
        error = "number " + quote_text(t.text) + " at column " + std::to_string(t.column) + " is out of range";
        return false;
      }
    } else if (c == '(' || c == ')') {
      ++i;
      t.kind = c == '(' ? token::open : token::close;
    } else if (c == '<' || c == '>' || c == '=' || c == '!') {
      // A lone `=` is taken as `==`. A lone `!` matches no operator and is an error. In `=>`, the
      // `=` becomes `==` and the `>` becomes a token of its own.
      ++i;
      if (i < text.size() && text[i] == '=') ++i;
      std::string op = text.substr(start, i - start);
      if (op == "=") op = "==";
      t.kind = token::op;
      t.op_index = -1;
      for (int k = 0; k < 6; ++k)
        if (op == operators[k]) t.op_index = k;
      if (t.op_index < 0) {
        error = "unexpected " + quote_text(text.substr(start, i - start)) + " at column " + std::to_string(t.column);
        return false;
      }
    } else {
      error = "unexpected " + quote_character(text, i) + " at column " + std::to_string(t.column);
      return false;
    }
    t.text = text.substr(start, i - start);
    out.push_back(t);
  }
  token end;
  end.kind = token::end;
  // The end token sits one column past the last character, so "ends too early" errors point just
  // beyond the text.
  end.column = text.size() + 1;
  out.push_back(end);
  return true;
}

}  // namespace

// Precedence runs from `or` (lowest) through `and` to `not` and parentheses, down to comparisons.
// Binary operators fold to the left: `a<1 and b<2 and c<3` becomes both(both(a,b),c). Children are
// always added before their parent, so a parent's index is larger than its children's.
class filter_parser {
 public:
  filter_parser(figure_filter& filter, const std::vector<token>& tokens) : f_(filter), t_(tokens) {}

  bool parse(std::string& error) {
    int root;
    if (!parse_or(root, error)) return false;
    // Text left over after a complete expression, such as a stray `)`, is refused here.
    if (t_[pos_].kind != token::end) return unexpected(error);
    f_.root_ = root;
    return true;
  }

 private:
  figure_filter& f_;
  const std::vector<token>& t_;
  size_t pos_ = 0;
  int nesting_ = 0;
  std::vector<int> depth_;  // of each node, parallel to the filter's nodes

  bool is_word(const char* word) const { return t_[pos_].kind == token::name && t_[pos_].text == word; }

  bool unexpected(std::string& error) const {
    error = t_[pos_].kind == token::end ? "the expression ends too early" : "unexpected " + quoted(t_[pos_]);
    return false;
  }

  // Adds `n`; false (with the reason) when the tree would grow too deep.
  bool add(figure_filter::node n, int& out, std::string& error) {
    // A comparison has depth 1 and a parent is one deeper than its deepest child. For example, the
    // three-comparison chain above reaches depth 3, so `max_depth` caps one `and`/`or` chain at
    // about 1024 comparisons.
    int depth = 1;
    for (int child : {n.a, n.b})
      if (child >= 0) depth = std::max(depth, depth_[static_cast<size_t>(child)] + 1);
    if (depth > max_depth) {
      error = "the expression is deeper than " + std::to_string(max_depth) + " levels at column " +
              std::to_string(t_[pos_].column) + "; join fewer comparisons in one chain";
      return false;
    }
    f_.nodes_.push_back(n);
    depth_.push_back(depth);
    out = static_cast<int>(f_.nodes_.size()) - 1;
    return true;
  }

  bool parse_or(int& out, std::string& error) {
    if (!parse_and(out, error)) return false;
    // Each new `or` takes the tree built so far as its left child.
    while (is_word("or")) {
      ++pos_;
      int right;
      if (!parse_and(right, error)) return false;
      if (!add({figure_filter::node::either, 0, nullptr, nullptr, 0, 0, out, right}, out, error)) return false;
    }
    return true;
  }

  bool parse_and(int& out, std::string& error) {
    if (!parse_not(out, error)) return false;
    while (is_word("and")) {
      ++pos_;
      int right;
      if (!parse_not(right, error)) return false;
      if (!add({figure_filter::node::both, 0, nullptr, nullptr, 0, 0, out, right}, out, error)) return false;
    }
    return true;
  }

  bool parse_not(int& out, std::string& error) {
    // The limit is checked before the guard below counts a new level. It applies only where deeper
    // recursion would follow, so a plain comparison is never refused here.
    if ((is_word("not") || t_[pos_].kind == token::open) && nesting_ == max_nesting) {
      error = "parentheses and 'not' nest deeper than " + std::to_string(max_nesting) + " levels at column " +
              std::to_string(t_[pos_].column);
      return false;
    }
    // The guard undoes the increment on every return path, including error returns, so `nesting_`
    // stays balanced.
    struct level {
      int& n;
      explicit level(int& nesting) : n(++nesting) {}
      ~level() { --n; }
    } here(nesting_);
    if (is_word("not")) {
      ++pos_;
      int operand;
      if (!parse_not(operand, error)) return false;
      return add({figure_filter::node::negate, 0, nullptr, nullptr, 0, 0, operand, -1}, out, error);
    }
    if (t_[pos_].kind == token::open) {
      ++pos_;
      // No node is added for parentheses, so they add no tree depth, only nesting.
      if (!parse_or(out, error)) return false;
      if (t_[pos_].kind != token::close) {
        error = "expected ')' but found " + quoted(t_[pos_]);
        return false;
      }
      ++pos_;
      return true;
    }
    return parse_comparison(out, error);
  }

  // Sets exactly one of `figure` and `number`; the other keeps the value it had in the node. A
  // keyword is refused as an operand.
  bool parse_operand(const figure_descriptor*& figure, double& number, std::string& error) {
    const token& t = t_[pos_];
    if (t.kind == token::number) {
      number = t.value;
    } else if (t.kind == token::name && t.text != "and" && t.text != "or" && t.text != "not") {
      figure = find_figure(t.text);
      if (figure == nullptr) {
        std::string names;
        // The error lists every key in `figure_table()`, comma-separated.
        for (const figure_descriptor& d : figure_table()) names += (names.empty() ? "" : ", ") + std::string(d.key);
        error = "unknown figure " + quote_text(t.text) + " at column " + std::to_string(t.column) + " (figures: " + names + ")";
        return false;
      }
    } else {
      return unexpected(error);
    }
    ++pos_;
    return true;
  }

  bool parse_comparison(int& out, std::string& error) {
    // Either side may be a number or a figure, so `1 < 2` and `area < perimeter` both parse.
    figure_filter::node n{figure_filter::node::compare};
    if (!parse_operand(n.left_figure, n.left_number, error)) return false;
    if (t_[pos_].kind != token::op) {
      error = "expected a comparison (< <= > >= == !=) but found " + quoted(t_[pos_]);
      return false;
    }
    n.op = t_[pos_].op_index;
    ++pos_;
    if (!parse_operand(n.right_figure, n.right_number, error)) return false;
    return add(n, out, error);
  }
};

// On failure the nodes are cleared and `root_` is set back to -1, which `passes` and `may_pass`
// treat as accepting everything.
bool figure_filter::parse(const std::string& text, std::string& error) {
  nodes_.clear();
  root_ = -1;
  std::vector<token> tokens;
  if (!tokenize(text, tokens, error)) return false;
  // Only the end token means the text was empty or all whitespace.
  if (tokens.size() == 1) {
    error = "the expression is empty";
    return false;
  }
  filter_parser parser(*this, tokens);
  if (parser.parse(error)) return true;
  nodes_.clear();
  root_ = -1;
  return false;
}

bool figure_filter::passes(const map_figures& figures) const { return root_ < 0 || evaluate(root_, figures); }

bool figure_filter::evaluate(int index, const map_figures& figures) const {
  const node& n = nodes_[static_cast<size_t>(index)];
  switch (n.kind) {
    case node::both:
      // `&&` and `||` short-circuit, so the right subtree is skipped when the left one decides.
      // Recursion depth is bounded by `max_depth`.
      return evaluate(n.a, figures) && evaluate(n.b, figures);
    case node::either:
      return evaluate(n.a, figures) || evaluate(n.b, figures);
    case node::negate:
      return !evaluate(n.a, figures);
    case node::compare:
      break;
  }
  const double l = n.left_figure != nullptr ? figure_value(*n.left_figure, figures) : n.left_number;
  const double r = n.right_figure != nullptr ? figure_value(*n.right_figure, figures) : n.right_number;
  switch (n.op) {
    case 0: return l < r;
    case 1: return l <= r;
    case 2: return l > r;
    case 3: return l >= r;
    case 4: return l == r;
    default: return l != r;
  }
}

bool figure_filter::may_pass(const figure_bounds& bounds) const {
  // Returns false only when the tree is certainly false for every value within `bounds`.
  return root_ < 0 || evaluate(root_, bounds) != truth::no;
}

// `no` decides `both` and `yes` decides `either`. `both` is `yes` only when both children are, and
// `either` is `no` only when both are. `negate` swaps yes and no and keeps maybe.
figure_filter::truth figure_filter::evaluate(int index, const figure_bounds& bounds) const {
  const node& n = nodes_[static_cast<size_t>(index)];
  switch (n.kind) {
    case node::both: {
      const truth a = evaluate(n.a, bounds);
      if (a == truth::no) return truth::no;
      const truth b = evaluate(n.b, bounds);
      return b == truth::no ? truth::no : (a == truth::yes && b == truth::yes ? truth::yes : truth::maybe);
    }
    case node::either: {
      const truth a = evaluate(n.a, bounds);
      if (a == truth::yes) return truth::yes;
      const truth b = evaluate(n.b, bounds);
      return b == truth::yes ? truth::yes : (a == truth::no && b == truth::no ? truth::no : truth::maybe);
    }
    case node::negate: {
      const truth a = evaluate(n.a, bounds);
      return a == truth::maybe ? a : (a == truth::yes ? truth::no : truth::yes);
    }
    case node::compare:
      break;
  }
  // Each side's range as written: rounding to three decimals keeps the order,
  // so the written value lies between the written bounds.
  struct range {
    double lo, hi;
  };
  auto side = [&bounds](const figure_descriptor* figure, double number) {
    if (figure == nullptr) return range{number, number};
    // A number is a one-point range. A figure's range runs from its value at the low bound to its
    // value at the high bound.
    return range{figure_value(*figure, bounds.low), figure_value(*figure, bounds.high)};
  };
  const range l = side(n.left_figure, n.left_number), r = side(n.right_figure, n.right_number);
  auto decided = [](bool surely, bool surely_not) {
    return surely ? truth::yes : (surely_not ? truth::no : truth::maybe);
  };
  // `same` holds only when both sides are single equal points. `apart` holds when the ranges do
  // not overlap.
  const bool same = l.lo == l.hi && r.lo == r.hi && l.lo == r.lo;
  const bool apart = l.hi < r.lo || r.hi < l.lo;
  switch (n.op) {
    // Example with `a < 5`: a in [2,4] gives yes because 4 < 5, and a in [3,7] gives maybe because
    // neither 7 < 5 nor 3 >= 5 holds.
    case 0: return decided(l.hi < r.lo, l.lo >= r.hi);
    case 1: return decided(l.hi <= r.lo, l.lo > r.hi);
    case 2: return decided(l.lo > r.hi, l.hi <= r.lo);
    case 3: return decided(l.lo >= r.hi, l.hi < r.lo);
    // Example with `a == 1`: a in [1,1] gives yes, [0,2] gives maybe and [3,4] gives no. `!=` is
    // the exact mirror.
    case 4: return decided(same, apart);
    default: return decided(apart, same);
  }
}

}  // namespace vormap
