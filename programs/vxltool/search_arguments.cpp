/*
 * Reads the search command's words into search_options, checking each value and the options that
 * must go together, and builds the signature a resumed search compares with the search it
 * continues. Long options take their value after = or as the next word. Words that do not start
 * with a dash, a lone dash, words like -5 and every word after -- are positional, and exactly one,
 * the seed list, is accepted.
 */
#include "programs/vxltool/search_arguments.h"

#include "programs/vxltool/count_argument.h"
#include "util/quoted_text.h"

namespace vormap {

namespace {

constexpr int max_jobs = 256;
constexpr int64_t max_shards = 1'000'000'000;

// A whole number of decimal digits from `low` to `high`.
bool parse_whole(const std::string& text, int64_t low, int64_t high, int64_t& out) {
  // Digits only, so no sign or space; at most 18 digits keeps the value below 2^63, so stoll
  // cannot overflow before the range check.
  if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  const int64_t value = std::stoll(text);
  // out is written only on success, so a rejected value leaves the option as it was.
  if (value < low || value > high) return false;
  out = value;
  return true;
}

// One line of text for the progress file: backslashes and line ends escaped.
std::string one_line(const std::string& text) {
  std::string out;
  for (char c : text) {
    // Backslashes are doubled, so an escaped line end (backslash, n) never reads the same as text
    // that held a backslash before an n.
    if (c == '\\')
      out += "\\\\";
    else if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else
      out += c;
  }
  return out;
}

}  // namespace

bool parse_search_arguments(const std::vector<std::string>& args, search_options& o, std::string& error) {
  std::vector<std::string> positional;
  bool options_done = false;
  for (size_t k = 0; k < args.size(); ++k) {
    std::string arg = args[k];
    // A dash before a digit is taken as a seed list, not an option.
    if (options_done || arg.size() < 2 || arg[0] != '-' || (arg[1] >= '0' && arg[1] <= '9')) {
      positional.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_done = true;
      continue;
    }
    // Checked before the split at =, so --resume=x reaches the option list as --resume and is
    // refused as unknown.
    if (arg == "--resume") {
      o.resume = true;
      continue;
    }
    std::string value;
    const size_t equals = arg.find('=');
    // Only long options split at =; -o=x stays whole and is refused as unknown.
    if (arg.rfind("--", 0) == 0 && equals != std::string::npos) {
      value = arg.substr(equals + 1);
      arg = arg.substr(0, equals);
    }
    const bool takes_value = arg == "--where" || arg == "--top" || arg == "--by" || arg == "--jobs" ||
                             arg == "--shard" || arg == "--format" || arg == "-o" || arg == "--output" ||
                             is_variant_option(arg);
    if (!takes_value) {
      error = "unknown option " + quote_text(arg);
      return false;
    }
    // Without =, the next word is the value whatever it looks like, so --where -x reads -x as the
    // expression.
    if (equals == std::string::npos || arg == "-o") {
      if (k + 1 == args.size()) {
        error = arg + " needs a value";
        return false;
      }
      value = args[++k];
    }
    if (is_variant_option(arg)) {
      if (!read_variant_option(arg, value, o.variant, error)) return false;
    } else if (arg == "--where") {
      o.where_text = value;
      if (!o.filter.parse(value, error)) {
        error = "--where: " + error;
        return false;
      }
    } else if (arg == "--top") {
      if (!parse_whole(value, 1, max_search_top, o.top)) {
        error = "--top must be a whole number from 1 to " + std::to_string(max_search_top) + ", not " + quote_text(value);
        return false;
      }
    } else if (arg == "--by") {
      // A leading minus asks for lowest first; the key is looked up without it, and an error
      // quotes the word as given.
      o.lowest_first = !value.empty() && value[0] == '-';
      o.by = find_figure(o.lowest_first ? value.substr(1) : value);
      if (o.by == nullptr) {
        error = "--by: unknown figure " + quote_text(value);
        return false;
      }
    } else if (arg == "--jobs") {
      if (!parse_count_argument(value, max_jobs, o.jobs)) {
        error = "--jobs must be a whole number from 1 to " + std::to_string(max_jobs) + ", not " + quote_text(value);
        return false;
      }
    } else if (arg == "--shard") {
      const size_t slash = value.find('/');
      // N is read first because it bounds K: 3/4 passes, while 4/4 and 0/0 fail.
      if (slash == std::string::npos || !parse_whole(value.substr(slash + 1), 1, max_shards, o.shards) ||
          !parse_whole(value.substr(0, slash), 0, o.shards - 1, o.shard)) {
        error = "--shard must be K/N with N from 1 to " + std::to_string(max_shards) + " and K from 0 to N - 1, not " +
                quote_text(value);
        return false;
      }
    } else if (arg == "--format") {
      if (value == "jsonl") {
        o.format = record_format::jsonl;
      } else if (value == "csv") {
        o.format = record_format::csv;
      } else {
        error = "--format must be jsonl or csv, not " + quote_text(value);
        return false;
      }
    } else {
      // Only -o and --output remain here; --output= gives an empty name.
      if (value.empty()) {
        error = "-o needs a file name";
        return false;
      }
      o.output = value;
    }
  }
  if (positional.size() != 1) {
    error = "search takes one seed list, not " + std::to_string(positional.size()) + " arguments";
    return false;
  }
  // Resolved only after every option is read, from all the variant options gathered in o.variant.
  if (!resolve_variants(o.variant, o.variants, error)) return false;
  for (const map_options& v : o.variants)
    if (!variant_name(v).empty()) o.named = true;
  o.seeds_text = positional[0];
  if (!parse_seed_ranges(o.seeds_text, o.ranges, error)) return false;
  // top is above 0 only after a valid --top, so this refuses either option without the other.
  if ((o.top > 0) != (o.by != nullptr)) {
    error = "--top N and --by FIGURE go together";
    return false;
  }
  if (o.resume && o.output.empty()) {
    error = "--resume needs -o FILE, the output of the search to go on with";
    return false;
  }
  return true;
}

// What a resumed search must agree on with the one it goes on with.
std::string search_signature(const search_options& o) {
  // Each part the records depend on, in a fixed order, so a resumed search with any different
  // option gets a different text.
  std::string text = "seeds " + o.seeds_text + " | where " + o.where_text;
  // o.by is set whenever top > 0, as parse_search_arguments requires.
  if (o.top > 0)
    text += " | top " + std::to_string(o.top) + " by " + (o.lowest_first ? "-" : "") + std::string(o.by->key);
  // Searches of only the specified map add no variant list.
  if (o.named) {
    text += " | maps";
    for (const map_options& v : o.variants) {
      const std::string name = variant_name(v);
      text.append(" ").append(name.empty() ? "default" : name);
    }
  }
  text += " | shard " + std::to_string(o.shard) + "/" + std::to_string(o.shards) + " | format " +
          (o.format == record_format::csv ? "csv" : "jsonl");
  // A --where expression holding a line break still fits one line of the progress file.
  return one_line(text);
}

}  // namespace vormap
