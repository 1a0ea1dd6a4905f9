// The expression language of `vxltool search --where`: comparisons between
// figure names and numbers, joined by and, or, not and parentheses.
//
//   water_percent < 10 and (fairness >= 0.5 or not blue_cover > 2000)
//
// Comparisons: < <= > >= == != (= is ==). Numbers are decimals with an
// optional sign, fraction and exponent (1e3). `not` binds tighter than
// `and`, `and` tighter than `or`. Parentheses and `not` nest at most 256
// deep, and the expression's tree is at most 1024 levels deep.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "maptools/map_figures.h"

namespace vormap {

class figure_filter {
 public:
  // Reads `text`. Returns false with a one-line reason naming the bad token
  // in `error` when the expression is malformed or names no figure.
  bool parse(const std::string& text, std::string& error);
  // Whether the filter was never given an expression (and passes everything).
  bool empty() const { return root_ < 0; }
  // True when the figures pass. An empty filter passes everything.
  bool passes(const map_figures& figures) const;
  // False when every map whose figures lie within `bounds` fails: then the
  // map need not be finished. True when it may pass.
  bool may_pass(const figure_bounds& bounds) const;

 private:
  struct node {
    enum kind_t { compare, both, either, negate } kind;
    int op = 0;                       // compare: index into the operators
    const figure_descriptor* left_figure = nullptr;
    const figure_descriptor* right_figure = nullptr;
    double left_number = 0, right_number = 0;
    int a = -1, b = -1;              // operands of both/either/negate
  };
  std::vector<node> nodes_;
  int root_ = -1;
  bool evaluate(int index, const map_figures& figures) const;
  enum class truth { no, yes, maybe };
  truth evaluate(int index, const figure_bounds& bounds) const;
  friend class filter_parser;
};

}  // namespace vormap
