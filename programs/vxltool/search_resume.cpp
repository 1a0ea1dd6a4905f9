/*
 * Writes, reads and checks the progress file beside a search's output, and works out where a
 * resumed search starts. progress_text turns a progress_state into lines that end in a hash of
 * everything above them, and parse_progress refuses any text whose hash does not match.
 * prepare_resume works on the already locked output descriptor: it compares the output's size and
 * the search's signature with the progress file, reads back records streamed after the last
 * checkpoint with record_place, and cuts off a half-written last line. first_item_after turns the
 * resulting place into the item index the search starts from. output_lock owns that descriptor and
 * holds an exclusive flock for the whole run.
 */
#include "programs/vxltool/search_resume.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string_view>

#include <nlohmann/json.hpp>

#include "search/figure_records.h"
#include "util/quoted_text.h"

namespace vormap {

namespace {

std::string errno_text() { return std::strerror(errno); }


// XORs each byte into h and then multiplies by a fixed odd constant, with unsigned wraparound
// modulo 2^64, so the same text always gives the same 64-bit value.
uint64_t text_hash(std::string_view text) {
  uint64_t h = 14695981039346656037ull;
  for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
  return h;
}

}  // namespace

std::string progress_path(const search_options& o) { return o.output + ".progress"; }

std::string progress_text(const progress_state& p) {
  std::string text = p.signature + "\n" + (p.finished ? "finished" : "running") + "\n";
  // The variant is left out when the whole seed is done: seed 42 with variant 1 writes "done 42
  // 1", but with done_whole_seed it writes "done 42".
  text += p.has_done ? "done " + std::to_string(p.done.seed) + (p.done_whole_seed ? "" : " " + std::to_string(p.done.variant)) + "\n"
                      : "done none\n";
  text += "bytes " + std::to_string(p.bytes) + "\n";
  text += "best " + std::to_string(p.best.size()) + "\n";
  for (const ranked& r : p.best) {
    char value[64];
    // %a writes the double in hexadecimal floating point, which strtod in parse_progress reads
    // back to exactly the same value, so the ranking does not drift across resumes.
    std::snprintf(value, sizeof value, "%a", r.value);
    text += std::to_string(r.seed) + " " + value + " " + r.line + "\n";
  }
  char check[32];
  // The hash covers every line before the check line; the check line itself is appended
  // afterwards.
  std::snprintf(check, sizeof check, "check %016llx\n", static_cast<unsigned long long>(text_hash(text)));
  return text + check;
}

namespace {

bool read_integer(const std::string& text, int64_t low, int64_t high, int64_t& out) {
  // More than 20 characters is refused before stoll. stoll throws on text with no digits or on
  // overflow, and those throws are caught. `used` must reach the end, so trailing text is refused.
  if (text.empty() || text.size() > 20) return false;
  size_t used = 0;
  try {
    out = std::stoll(text, &used);
  } catch (const std::exception&) {
    return false;
  }
  return used == text.size() && out >= low && out <= high;
}

// Reads a progress file's text. Returns false with the reason otherwise.
bool parse_progress(const std::string& text, progress_state& p, std::string& reason) {
  if (text.empty()) {
    reason = "is empty";
    return false;
  }
  // The search starts at size - 2, so it finds the last "check " that begins before the final
  // newline. The next test requires that it starts a line and that the text ends in '\n'.
  const size_t check_at = text.rfind("check ", text.size() >= 2 ? text.size() - 2 : 0);
  if (check_at == std::string::npos || (check_at > 0 && text[check_at - 1] != '\n') || text.back() != '\n') {
    reason = "is not a search's progress file, or was cut";
    return false;
  }
  char expected[32];
  std::snprintf(expected, sizeof expected, "check %016llx\n",
                static_cast<unsigned long long>(text_hash(std::string_view(text).substr(0, check_at))));
  // The whole rest of the text must equal the expected check line, so an edit above it, a
  // different hash or anything after it is refused.
  if (text.compare(check_at, std::string::npos, expected) != 0) {
    reason = "was changed or damaged (its check does not match)";
    return false;
  }
  std::vector<std::string> lines;
  std::istringstream in(text.substr(0, check_at));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  int64_t count = 0;
  reason = "is not a search's progress file";
  // The best count is bounded by max_search_top, and there must be exactly one line per counted
  // record after the five header lines.
  if (lines.size() < 5 || (lines[1] != "running" && lines[1] != "finished") || lines[2].rfind("done ", 0) != 0 ||
      lines[3].rfind("bytes ", 0) != 0 || lines[4].rfind("best ", 0) != 0 ||
      !read_integer(lines[3].substr(6), 0, INT64_MAX, p.bytes) || !read_integer(lines[4].substr(5), 0, max_search_top, count) ||
      static_cast<int64_t>(lines.size()) != 5 + count)
    return false;
  p.signature = lines[0];
  p.finished = lines[1] == "finished";
  p.has_done = lines[2] != "done none";
  if (p.has_done) {
    const std::string done = lines[2].substr(5);
    const size_t space = done.find(' ');
    // A done line with no space means every variant of the seed. The seed must fit in int32, and
    // the variant must be a nonnegative int32.
    p.done_whole_seed = space == std::string::npos;
    if (!read_integer(done.substr(0, space), INT32_MIN, INT32_MAX, p.done.seed) ||
        (!p.done_whole_seed && !read_integer(done.substr(space + 1), 0, INT32_MAX, p.done.variant)))
      return false;
  }
  for (size_t k = 5; k < lines.size(); ++k) {
    const size_t a = lines[k].find(' ');
    // Only the first two spaces split a best line, because the record text after them can itself
    // hold spaces.
    const size_t b = a == std::string::npos ? a : lines[k].find(' ', a + 1);
    int64_t seed = 0;
    if (b == std::string::npos || !read_integer(lines[k].substr(0, a), INT32_MIN, INT32_MAX, seed)) return false;
    const std::string value = lines[k].substr(a + 1, b - a - 1);
    char* end = nullptr;
    const double v = std::strtod(value.c_str(), &end);
    // strtod must consume the whole value field, or the line is refused.
    if (end != value.c_str() + value.size()) return false;
    p.best.push_back({v, static_cast<int32_t>(seed), lines[k].substr(b + 1)});
  }
  reason.clear();
  return true;
}

// The place of a record line in the search's order, or false when the line
// is no record of it. The variant is found by the map's name.
bool record_place(const search_options& o, const std::string& line, map_place& place) {
  std::string name;
  try {
    if (o.format == record_format::jsonl) {
      const nlohmann::json record = nlohmann::json::parse(line);
      // at() and get() throw on a missing key or a wrong type, and the catch below turns that into
      // false.
      place.seed = record.at("seed").get<int64_t>();
      if (o.named) name = record.at("map").get<std::string>();
    } else {
      size_t used = 0;
      const size_t comma = line.find(',');
      const std::string field = line.substr(0, comma);
      place.seed = std::stoll(field, &used);
      if (used != field.size()) return false;
      if (o.named && comma != std::string::npos) {
        // The name's options hold '=', the figures after it do not.
        size_t end = line.find(',', comma + 1);
        name = line.substr(comma + 1, end - comma - 1);
        // Items after the first name field are added to the name while they contain '=': for
        // "7,m,a=1,0.5" the name becomes "m,a=1" and the scan stops at "0.5".
        while (end != std::string::npos) {
          const size_t after = line.find(',', end + 1);
          const std::string item = line.substr(end + 1, after - end - 1);
          if (item.find('=') == std::string::npos) break;
          name += "," + item;
          end = after;
        }
      }
    }
  } catch (const std::exception&) {
    return false;
  }
  // Seeds are int32, so a larger value in a record cannot be one of this search's seeds.
  if (place.seed < INT32_MIN || place.seed > INT32_MAX) return false;
  if (!o.named) {
    place.variant = 0;
    return true;
  }
  // Each variant's name is rebuilt with this seed and compared with the record's name, and the
  // first match gives the variant; a name that matches none is no record of this search.
  for (size_t v = 0; v < o.variants.size(); ++v) {
    map_options options = o.variants[v];
    options.seed = static_cast<int32_t>(place.seed);
    if (map_name(options) == name) {
      place.variant = static_cast<int64_t>(v);
      return true;
    }
  }
  return false;
}

}  // namespace

// Where a resumed search goes on. Checks the output against its progress
// file (written by this search, not cut short, not changed since), cuts a
// record left half-written off the end, and returns in `after` the last map
// done (`has_after` false when none is). `exists`: the output holds
// something to go on with; `finished`: there is nothing left to do.
bool prepare_resume(const search_options& o, int fd, progress_state& state, bool& exists, bool& finished,
                    bool& has_after, map_place& after, std::string& error) {
  // All three flags are reset first, so every early return leaves them false.
  exists = finished = has_after = false;
  const std::string name = quote_text(o.output, 200);
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    error = "cannot read " + name + ": " + errno_text();
    return false;
  }
  const int64_t size = st.st_size;
  std::string progress_text_read;
  {
    std::ifstream progress(progress_path(o), std::ios::binary);
    if (!progress) {
      // A search stopped before its first progress file has written at most
      // the CSV header: nothing yet, start from the beginning.
      const std::string header = o.format == record_format::csv ? csv_header(o.named) + "\n" : "";
      // At most header size + 1 bytes are read. only_header holds when the file is no longer than
      // the header and its bytes are a prefix of it. For JSONL the header is empty, so only an
      // empty file qualifies.
      std::string held(static_cast<size_t>(std::min<int64_t>(size, static_cast<int64_t>(header.size()) + 1)), '\0');
      const bool only_header = size <= static_cast<int64_t>(header.size()) &&
                               ::pread(fd, held.data(), held.size(), 0) == static_cast<ssize_t>(held.size()) &&
                               header.compare(0, held.size(), held) == 0;
      // A --top output is written whole at the end, so without a progress file it simply starts
      // afresh, whatever the output holds.
      if (o.top == 0 && size > 0 && !only_header) {
        error = name + " has no progress file beside it, so it is no search that can go on; give a new -o or leave out --resume";
        return false;
      }
      return true;
    }
    std::ostringstream all;
    all << progress.rdbuf();
    progress_text_read = all.str();
  }
  std::string reason;
  if (!parse_progress(progress_text_read, state, reason)) {
    error = quote_text(progress_path(o), 200) + " " + reason + "; start again without --resume";
    return false;
  }
  if (state.signature != search_signature(o)) {
    error = name + " was written by another search (" + quote_text(state.signature, 200) +
            "); give its arguments or a new -o";
    return false;
  }
  // For --top the output's bytes are not compared, because the position and the best list come
  // only from the progress file.
  if (o.top > 0) {
    finished = state.finished;
    has_after = state.has_done;
    after = state.done;
    // A whole done seed becomes its last variant, so first_item_after moves on to the next seed.
    if (state.done_whole_seed) after.variant = static_cast<int64_t>(o.variants.size()) - 1;
    return true;
  }
  // An unfinished output may be longer than the recorded bytes, since records can follow the last
  // checkpoint; it may never be shorter. A finished output must match the size exactly.
  if (size < state.bytes || (state.finished && size != state.bytes)) {
    error = name + " has " + std::to_string(size) + " bytes where its progress file says " + std::to_string(state.bytes) +
            ": it was cut or changed; start again without --resume";
    return false;
  }
  finished = state.finished;
  has_after = state.has_done;
  after = state.done;
  if (state.done_whole_seed) after.variant = static_cast<int64_t>(o.variants.size()) - 1;
  exists = size > 0;
  if (finished) return true;
  // Records written after the last progress: the complete ones count, a
  // half-written one at the end is cut off.
  std::string tail(static_cast<size_t>(size - state.bytes), '\0');
  if (!tail.empty() && ::pread(fd, tail.data(), tail.size(), state.bytes) != static_cast<ssize_t>(tail.size())) {
    error = "cannot read " + name + ": " + errno_text();
    return false;
  }
  const size_t last_newline = tail.rfind('\n');
  // Example: bytes 100 and tail "a\nb\npar" give last_newline 3 and keep 104, so "par" is cut off.
  // A tail with no newline keeps exactly 100.
  const int64_t keep = last_newline == std::string::npos ? state.bytes : state.bytes + static_cast<int64_t>(last_newline) + 1;
  std::istringstream lines(tail.substr(0, last_newline == std::string::npos ? 0 : last_newline + 1));
  for (std::string line; std::getline(lines, line);) {
    // A CSV header line in the tail is skipped rather than read as a record.
    if (o.format == record_format::csv && line == csv_header(o.named)) continue;
    map_place place;
    // Every complete tail record must come strictly after the place counted so far. Each one moves
    // `after` forward, so the resumed search skips it.
    if (!record_place(o, line, place) || (has_after && place <= after)) {
      error = name + " holds " + quote_text(line) + " after the records its progress file counts; start again without --resume";
      return false;
    }
    after = place;
    has_after = true;
  }
  // The file is truncated only when a partial line was found.
  if (keep < size && ::ftruncate(fd, keep) != 0) {
    error = "cannot cut the unfinished record off " + name + ": " + errno_text();
    return false;
  }
  exists = keep > 0;
  return true;
}

// The first item (one variant of one seed) after the map at `after`.
int64_t first_item_after(const seed_sequence& seeds, size_t variants, const map_place& after) {
  // Items are numbered seed index × n + variant. When the seed at `at` is after.seed itself, the
  // next variant follows: with n = 3 and at = 4, variant 1 gives item 14 and variant 2 gives item
  // 15.
  const auto n = static_cast<int64_t>(variants);
  const int64_t at = seeds.first_after(after.seed - 1);
  if (at < seeds.size() && seeds.seed(at) == after.seed) return at * n + after.variant + 1;
  return seeds.first_after(after.seed) * n;
}

// release() sets fd_ to -1, so a descriptor handed to fdopen is not closed here as well.
output_lock::~output_lock() {
  if (fd_ >= 0) ::close(fd_);
}

bool output_lock::take(const std::string& path, bool append, bool& created, std::string& error) {
  created = false;
  // The file is opened first without O_CREAT, so `created` is true only when the O_EXCL open below
  // makes the file. If another process creates it in between, that open fails and the call returns
  // the error.
  fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC | (append ? O_APPEND : 0));
  if (fd_ < 0 && errno == ENOENT) {
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | (append ? O_APPEND : 0), 0666);
    created = fd_ >= 0;
  }
  if (fd_ < 0) {
    error = "cannot write " + quote_text(path, 200) + ": " + errno_text();
    return false;
  }
  // The non-blocking exclusive lock fails with EWOULDBLOCK while another holder has it. fd_ then
  // stays open and is closed by the destructor.
  if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return true;
  error = errno == EWOULDBLOCK ? "another search is writing " + quote_text(path, 200) + "; run this one when it has finished"
                               : "cannot lock " + quote_text(path, 200) + ": " + errno_text();
  return false;
}

}  // namespace vormap
