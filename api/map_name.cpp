// A map's options as text: the long options' values and the one name that
// every program prints and reads.
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include "util/quoted_text.h"
#include "vormap/vormap.h"

namespace vormap {

namespace {

constexpr std::array<std::string_view, 4> lake_names = {"east", "north", "west", "south"};
constexpr std::array<std::string_view, 3> symmetry_names = {"none", "mirror", "turn"};
constexpr std::array<std::string_view, 2> half_names = {"blue", "green"};

template <size_t N>
std::string choices(const std::array<std::string_view, N>& names) {
  std::string out;
  for (size_t i = 0; i < N; ++i) {
    if (i > 0) out += i + 1 == N ? " or " : ", ";
    out += names[i];
  }
  return out;
}

template <typename Enum, size_t N>
std::string read_choice(std::string_view key, std::string_view value, const std::array<std::string_view, N>& names,
                        Enum& out) {
  for (size_t i = 0; i < N; ++i)
    if (value == names[i]) {
      out = static_cast<Enum>(i);
      return "";
    }
  return key.empty() ? "" : std::string(key) + " " + quote_text(value) + " is not " + choices(names);
}

// The fewest significant digits that read back as `value` (finite, not 0):
// digits "15" and exponent 0 for 1.5, "1" and -3 for 0.001. printf and
// strtod round correctly wherever the library is built (the page's
// WebAssembly too), so every build writes the same digits.
void shortest_digits(double value, std::string& digits, int& exponent) {
  char buffer[40];
  for (int precision = 0;; ++precision) {
    std::snprintf(buffer, sizeof buffer, "%.*e", precision, value);
    if (precision >= 16 || std::strtod(buffer, nullptr) == value) break;
  }
  const char* p = buffer;
  if (*p == '-') ++p;
  digits.clear();
  for (; *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9') digits += *p;  // whatever the locale's point
  exponent = std::atoi(p + 1);
}

// A factor as a name writes it: plain decimal digits, never an exponent, in
// the fewest that read back as `value`; 0 for either zero.
std::string factor_text(double value) {
  if (value == 0) return "0";
  std::string digits;
  int exponent = 0;
  shortest_digits(value, digits, exponent);
  std::string out;
  if (value < 0) out.push_back('-');
  if (exponent < 0) {
    out.append("0.");
    out.append(static_cast<size_t>(-exponent - 1), '0');
    out.append(digits);
    return out;
  }
  const size_t whole = static_cast<size_t>(exponent) + 1;
  if (digits.size() <= whole) {
    out.append(digits);
    out.append(whole - digits.size(), '0');
    return out;
  }
  out.append(digits, 0, whole);
  out.push_back('.');
  out.append(digits, whole, std::string::npos);
  return out;
}

// A value in a message, not a name: short even when it is tiny or huge.
std::string shown_value(double value) {
  if (std::isnan(value)) return "not a number";
  if (std::isinf(value)) return value < 0 ? "minus infinity" : "infinity";
  if (value == 0 || (std::fabs(value) >= 1e-6 && std::fabs(value) < 1e9)) return factor_text(value);
  std::string digits;
  int exponent = 0;
  shortest_digits(value, digits, exponent);
  std::string out;
  if (value < 0) out.push_back('-');
  out.push_back(digits[0]);
  if (digits.size() > 1) {
    out.push_back('.');
    out.append(digits, 1, std::string::npos);
  }
  out.push_back('e');
  out.append(std::to_string(exponent));
  return out;
}

struct factor_range {
  std::string_view key;
  double low, high;
  double map_options::*member;
};
constexpr std::array<factor_range, 3> factors = {{
    {"water", water_min, water_max, &map_options::water},
    {"trees", trees_min, trees_max, &map_options::trees},
    {"hills", hills_min, hills_max, &map_options::hills},
}};

std::string range_error(const factor_range& f, std::string_view shown) {
  return std::string(f.key) + " " + std::string(shown) + " is outside " + factor_text(f.low) + " to " +
         factor_text(f.high);
}

// Tiny factors are refused rather than named: their plain decimal text would
// run to hundreds of digits (too long for a file name), and they make
// practically the map of 0.
std::string too_small_error(const factor_range& f, std::string_view shown) {
  return std::string(f.key) + " " + std::string(shown) + " is too small: a factor above 0 is at least " +
         factor_text(smallest_factor);
}

enum class decimal { read, malformed, too_large, too_small };

// A plain decimal number: digits with at most one point, no sign, exponent,
// hex or white space, so that what a user types reads one way only. Any
// number of digits; a value beyond a double is too large, or too small when
// it is not 0 but rounds to it.
decimal read_decimal(std::string_view text, double& value) {
  int points = 0, digits = 0;
  bool nonzero = false;
  [[maybe_unused]] bool whole_nonzero = false;  // read by from_chars' out-of-range case
  for (const char c : text) {
    if (c == '.') ++points;
    else if (c >= '0' && c <= '9') {
      ++digits;
      if (c != '0') {
        nonzero = true;
        if (points == 0) whole_nonzero = true;
      }
    } else return decimal::malformed;
  }
  if (points > 1 || digits == 0) return decimal::malformed;
#if defined(__cpp_lib_to_chars)
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
  if (result.ec == std::errc::result_out_of_range) return whole_nonzero ? decimal::too_large : decimal::too_small;
  if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return decimal::malformed;
#else
  // Without floating-point <charconv>: strtod reads the checked text alike
  // (the C locale's point, nothing else in it).
  const std::string copy(text);
  value = std::strtod(copy.c_str(), nullptr);
#endif
  if (!std::isfinite(value)) return decimal::too_large;
  if (value == 0 && nonzero) return decimal::too_small;
  return decimal::read;
}

// "" when `v` is a value of factor `f`; `shown` is how a message shows it.
std::string check_factor(const factor_range& f, double v, std::string_view shown) {
  // Written so that NaN fails too.
  if (!(v >= f.low && v <= f.high)) return range_error(f, shown);
  if (v != 0 && v < smallest_factor) return too_small_error(f, shown);
  return "";
}

}  // namespace

std::string check_map_options(const map_options& options) {
  if (static_cast<size_t>(options.lake) >= lake_names.size()) return "unknown lake edge";
  if (static_cast<size_t>(options.symmetry) >= symmetry_names.size()) return "unknown symmetry";
  if (static_cast<size_t>(options.keep) >= half_names.size()) return "unknown half to keep";
  for (const factor_range& f : factors) {
    const double v = options.*f.member;
    if (std::string why = check_factor(f, v, shown_value(v)); !why.empty()) return why;
  }
  return "";
}

std::string set_map_option(map_options& options, std::string_view key, std::string_view value) {
  if (key == "lake") return read_choice(key, value, lake_names, options.lake);
  if (key == "symmetry") return read_choice(key, value, symmetry_names, options.symmetry);
  if (key == "keep") return read_choice(key, value, half_names, options.keep);
  for (const factor_range& f : factors) {
    if (key != f.key) continue;
    double v = 0;
    switch (read_decimal(value, v)) {
      case decimal::malformed:
        return std::string(key) + " " + quote_text(value) + " is not a decimal number such as 1.5";
      case decimal::too_large: return range_error(f, quote_text(value));
      case decimal::too_small: return too_small_error(f, quote_text(value));
      case decimal::read: break;
    }
    if (std::string why = check_factor(f, v, quote_text(value)); !why.empty()) return why;
    options.*f.member = v;
    return "";
  }
  return "unknown map option " + quote_text(key) + " (lake, symmetry, keep, water, trees or hills)";
}

std::string variant_name(const map_options& options) {
  // Only options that make a map have a name (and an enum out of range
  // would index past the names).
  if (std::string why = check_map_options(options); !why.empty()) throw std::invalid_argument(why);
  const map_options plain;
  std::string out;
  auto add = [&out](std::string_view key, std::string_view value) {
    if (!out.empty()) out += ',';
    out.append(key).append("=").append(value);
  };
  if (options.lake != plain.lake) add("lake", lake_names[static_cast<size_t>(options.lake)]);
  if (options.symmetry != plain.symmetry) {
    add("symmetry", symmetry_names[static_cast<size_t>(options.symmetry)]);
    if (options.keep != plain.keep) add("keep", half_names[static_cast<size_t>(options.keep)]);
  }
  for (const factor_range& f : factors)
    if (options.*f.member != plain.*f.member) add(f.key, factor_text(options.*f.member));
  return out;
}

std::string map_name(const map_options& options) {
  const std::string variant = variant_name(options);
  return variant.empty() ? std::to_string(options.seed) : std::to_string(options.seed) + ":" + variant;
}

std::string parse_map_name(std::string_view name, map_options& options) {
  const auto bad = [&name](const std::string& why) { return "map name " + quote_text(name) + ": " + why; };
  const size_t colon = name.find(':');
  const std::string_view seed_text = name.substr(0, colon);
  // The seed as a plain decimal number in the 32-bit range, one sign allowed.
  long long seed = 0;
  const char* first = seed_text.data();
  const char* last = first + seed_text.size();
  if (first != last && *first == '+') ++first;
  const auto result = std::from_chars(first, last, seed);
  if (seed_text.empty() || result.ptr != last || (first != seed_text.data() && *first == '-') ||
      (result.ec != std::errc() && result.ec != std::errc::result_out_of_range))
    return bad("the seed is not a decimal number");
  if (result.ec == std::errc::result_out_of_range || seed < -2147483648LL || seed > 2147483647LL)
    return bad("the seed is outside -2147483648 to 2147483647");

  map_options read;
  read.debug = options.debug;
  read.threads = options.threads;
  read.seed = static_cast<int32_t>(seed);
  if (colon != std::string_view::npos) {
    std::string_view rest = name.substr(colon + 1);
    if (rest.empty()) return bad("nothing after ':'");
    std::string seen;
    while (true) {
      const size_t comma = rest.find(',');
      const std::string_view item = rest.substr(0, comma);
      const size_t equals = item.find('=');
      if (equals == std::string_view::npos) return bad("option " + quote_text(item) + " has no '='");
      const std::string_view key = item.substr(0, equals);
      std::string key_mark(1, ',');
      key_mark.append(key).push_back(',');
      if (seen.find(key_mark) != std::string::npos) return bad(std::string(key) + " is given twice");
      const std::string why = set_map_option(read, key, item.substr(equals + 1));
      if (!why.empty()) return bad(why);
      seen += key_mark;
      if (comma == std::string_view::npos) break;
      rest = rest.substr(comma + 1);
    }
  }
  options = read;
  return "";
}

}  // namespace vormap
