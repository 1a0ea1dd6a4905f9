// What lets vxltool search go on after a stop: FILE.progress beside its
// output, read back and checked against the output on --resume, and the lock
// that keeps two searches off one output.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <vector>

#include "programs/vxltool/search_arguments.h"
#include "search/seed_list.h"

namespace vormap {

// Records, best first: the larger value (smaller with --by -F), then the
// smaller seed. `line` is the record as it is written.
struct ranked {
  double value;
  int32_t seed;
  std::string line;
};

// A place in the search's order of maps: seeds in order, each seed's
// variants in the order given.
struct map_place {
  int64_t seed = 0;
  int64_t variant = 0;
  auto operator<=>(const map_place&) const = default;
};

// FILE.progress: how far a search writing FILE got, so that it can go on.
//
//   SIGNATURE                 the arguments (search_signature)
//   running | finished
//   done SEED [V] | done none the last map taken into account: variant V
//                             (by its place among the --variant options; all
//                             of the seed's when left out) of seed SEED
//   bytes N                   the output's size at that moment (streamed records)
//   best K                    --top: the best K so far, one a line:
//   SEED VALUE RECORD         VALUE in hexadecimal floating point
//   check HASH                of every line above, so an edited or cut file is refused
//
// It is written whole (a temporary file renamed) when the search starts,
// every few seconds, when it stops and when it finishes; a finished search
// keeps it, so that a resume with other arguments is refused and a merge can
// tell a finished output from a stopped one.
struct progress_state {
  std::string signature;
  bool finished = false;
  bool has_done = false;
  map_place done;
  bool done_whole_seed = true;  // written without V: every variant of done.seed
  int64_t bytes = 0;
  std::vector<ranked> best;
};

std::string progress_path(const search_options& o);
std::string progress_text(const progress_state& p);

// Where a resumed search goes on. Checks the output (open as `fd`) against
// its progress file (written by this search, not cut short, not changed
// since), cuts a record left half-written off the end, and returns in
// `after` the last map done (`has_after` false when none is). `exists`: the
// output holds something to go on with; `finished`: there is nothing left
// to do. False with the reason otherwise.
bool prepare_resume(const search_options& o, int fd, progress_state& state, bool& exists, bool& finished,
                    bool& has_after, map_place& after, std::string& error);

// The first item (one variant of one seed) after the map at `after`.
int64_t first_item_after(const seed_sequence& seeds, size_t variants, const map_place& after);

// The output file, locked so that two searches cannot write it at once
// (flock: released however the process ends).
class output_lock {
 public:
  output_lock() = default;
  output_lock(const output_lock&) = delete;
  output_lock& operator=(const output_lock&) = delete;
  ~output_lock();
  // Opens (creating) `path` for writing and locks it. `append`: writes go
  // to the end. `created` tells whether the file was new.
  bool take(const std::string& path, bool append, bool& created, std::string& error);
  int fd() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_ = -1;
};

}  // namespace vormap
