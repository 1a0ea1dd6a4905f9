#include "programs/vxltool/search_command.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>

#include "programs/vxltool/batch_support.h"
#include "programs/vxltool/command_support.h"
#include "programs/vxltool/search_arguments.h"
#include "programs/vxltool/search_resume.h"
#include "search/figure_records.h"
#include "search/seed_search.h"
#include "util/platform/output_file.h"
#include "util/quoted_text.h"

namespace vormap {

namespace {

std::string system_reason() { return std::strerror(errno); }

// The progress line on standard error: redrawn in place on a terminal,
// otherwise a line every ten seconds.
class search_progress_line {
 public:
  search_progress_line(int64_t total, const char* unit) : total_(total), unit_(unit), terminal_(::isatty(STDERR_FILENO) == 1) {}

  void update(int64_t done, int64_t records, bool final) {
    const auto now = std::chrono::steady_clock::now();
    const double since = std::chrono::duration<double>(now - last_).count();
    if (!final && since < (terminal_ ? 0.25 : 10.0)) return;
    last_ = now;
    const double elapsed = std::chrono::duration<double>(now - start_).count();
    std::string text = "search: " + std::to_string(done) + "/" + std::to_string(total_) + " " + unit_ + ", " +
                       std::to_string(records) + " records, " + clock_text(elapsed) + " elapsed";
    if (done < total_ && done > 0)
      text += ", about " + clock_text(elapsed / static_cast<double>(done) * static_cast<double>(total_ - done)) + " left";
    if (terminal_) {
      std::fprintf(stderr, "\r\033[K%s%s", text.c_str(), final ? "\n" : "");
      shown_ = !final;
    } else {
      std::fprintf(stderr, "%s\n", text.c_str());
    }
    std::fflush(stderr);
  }

  void finish() {
    if (shown_) std::fputs("\n", stderr);
    shown_ = false;
  }

 private:
  int64_t total_;
  const char* unit_;
  bool terminal_;
  bool shown_ = false;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point last_ = start_ - std::chrono::hours(1);
};

}  // namespace

int search_command(const std::vector<std::string>& args) {
  if (args.size() == 1 && args[0] == "--figures") {
    std::fputs(figure_table_markdown().c_str(), stdout);
    return 0;
  }
  search_options o;
  std::string error;
  if (!parse_search_arguments(args, o, error)) return usage_error("search", error);

  const seed_sequence seeds(o.ranges, o.shard, o.shards);
  const bool streaming = o.top == 0;

  // A stop signal is taken in turn from here on, so that one arriving while
  // the output and its progress are being set up still stops the search
  // cleanly (the workers inherit the mask).
  sigset_t stop_signals, old_mask;
  sigemptyset(&stop_signals);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stop_signals, s);
  pthread_sigmask(SIG_BLOCK, &stop_signals, &old_mask);

  // A regular output file (or a new one) is locked, checked and noted in
  // FILE.progress; a special one (a pipe, /dev/stdout) is only written.
  bool regular = false;
  if (!o.output.empty()) {
    struct stat st;
    if (::stat(o.output.c_str(), &st) == 0) {
      regular = S_ISREG(st.st_mode);
      if (S_ISDIR(st.st_mode)) return fail("search", 1, "cannot write " + quote_text(o.output, 200) + ": " + std::strerror(EISDIR));
      if (!regular && o.resume)
        return fail("search", 1, "cannot go on with " + quote_text(o.output, 200) +
                                     ": --resume needs a regular file, which it reads back and cuts");
    } else {
      regular = true;
    }
  }

  // The best N are written at the end: a folder they cannot go to is found
  // out before the work, not after it.
  if (o.top > 0 && regular) {
    const size_t slash = o.output.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : o.output.substr(0, slash);
    if (::access(folder.c_str(), W_OK) != 0)
      return fail("search", 1, "cannot write " + quote_text(o.output, 200) + ": " + system_reason());
  }

  output_lock lock;
  bool created = false;
  if (regular && !lock.take(o.output, streaming, created, error)) return fail("search", 1, error);
  // A file this run made for its lock goes again if the run ends before
  // anything is written to it (--top: before its records are).
  auto forget_created = [&] {
    if (created) ::unlink(o.output.c_str());
  };

  progress_state state;
  int64_t first = 0;
  bool exists = false;
  if (o.resume) {
    bool has_after = false, finished = false;
    map_place after;
    if (!prepare_resume(o, lock.fd(), state, exists, finished, has_after, after, error)) {
      forget_created();
      return fail("search", 1, error);
    }
    if (finished && created && !streaming) {
      forget_created();
      return fail("search", 1, quote_text(o.output, 200) + " is gone though its search finished; start again without --resume");
    }
    if (finished) {
      std::fprintf(stderr, "vxltool: search: %s is finished already; nothing to do\n", quote_text(o.output, 200).c_str());
      return 0;
    }
    if (has_after) first = first_item_after(seeds, o.variants.size(), after);
  }
  state.signature = search_signature(o);
  state.finished = false;
  const auto variant_count = static_cast<int64_t>(o.variants.size());

  // --top: the best so far of the run this one goes on with, and the
  // search's own, are ranked together.
  const std::vector<ranked> resumed_best = std::move(state.best);
  state.best.clear();
  auto better = [&](const ranked& a, const ranked& b) {
    if (a.value != b.value) return o.lowest_first ? a.value < b.value : a.value > b.value;
    // Variants of one seed tie by their records, which hold their names.
    return a.seed != b.seed ? a.seed < b.seed : a.line < b.line;
  };
  auto line_of = [&](const search_record& r) {
    const std::string name = o.named ? r.map : "";
    return o.format == record_format::jsonl ? jsonl_record(r.seed, r.figures, name) : csv_record(r.seed, r.figures, name);
  };
  // The best N of the resumed ones and `found`, best first.
  auto best_of = [&](const std::vector<search_record>& found) {
    std::vector<ranked> best = resumed_best;
    for (const search_record& r : found) best.push_back({figure_value(*o.by, r.figures), r.seed, line_of(r)});
    std::sort(best.begin(), best.end(), better);
    if (static_cast<int64_t>(best.size()) > o.top) best.resize(static_cast<size_t>(o.top));
    return best;
  };

  // Streamed records go straight to their file, so that a stopped search can
  // go on from it; --top writes its file whole at the end.
  std::FILE* out = stdout;
  if (streaming && !o.output.empty()) {
    if (regular) {
      if (!(o.resume && exists) && ::ftruncate(lock.fd(), 0) != 0)
        return fail("search", 1, "cannot write " + quote_text(o.output, 200) + ": " + system_reason());
      out = ::fdopen(lock.release(), "ab");
    } else {
      out = std::fopen(o.output.c_str(), "wb");
    }
    if (out == nullptr) return fail("search", 1, "cannot write " + quote_text(o.output, 200) + ": " + system_reason());
  }
  bool write_failed = false;
  auto put_line = [&](const std::string& line) {
    if (std::fputs(line.c_str(), out) < 0 || std::fputc('\n', out) == EOF) write_failed = true;
  };
  if (streaming && o.format == record_format::csv && !(o.resume && exists)) put_line(csv_header(o.named));

  // The progress file goes with a regular output. The maps before item
  // `taken` are taken into account; `best` holds the best of them.
  const bool noted = regular;
  auto save_progress = [&](int64_t taken, const std::vector<search_record>& found, bool finished, std::string& why) {
    if (!noted) return true;
    state.finished = finished;
    if (taken > 0) {
      state.has_done = true;
      state.done = {seeds.seed((taken - 1) / variant_count), (taken - 1) % variant_count};
      state.done_whole_seed = state.done.variant == variant_count - 1;
    }
    if (streaming) {
      // The file's size, not the stream's position: appending, that is 0
      // until the first write.
      struct stat st;
      if (std::fflush(out) != 0 || ::fstat(::fileno(out), &st) != 0) write_failed = true;
      else state.bytes = st.st_size;
    } else if (!finished) {
      state.best = best_of(found);
    }
    const bool saved = write_output_file(progress_path(o), progress_text(state), why);
    state.best.clear();
    return saved;
  };
  std::string why;
  if (!save_progress(first, {}, false, why)) {
    if (out != stdout) std::fclose(out);
    forget_created();
    return fail("search", 1, why);
  }

  search_settings settings;
  settings.variants = o.variants;
  settings.filter = o.filter;
  settings.top = o.top;
  settings.by = o.by;
  settings.lowest_first = o.lowest_first;
  const int64_t total = seeds.size() * variant_count - first;
  settings.jobs = static_cast<int>(std::max<int64_t>(1, std::min<int64_t>(o.jobs > 0 ? o.jobs : processor_count(), total)));
  search_progress_line progress(total, variant_count > 1 ? "maps" : "seeds");
  settings.on_progress = [&](const search_progress& p) { progress.update(p.done, p.passed, false); };
  seed_search search(std::move(settings), seeds, first);

  int stop_signal = 0;
  std::exception_ptr failure;
  std::vector<search_record> best;  // --top: the engine's records, best first, at the end
  auto last_checkpoint = std::chrono::steady_clock::now();
  // A checkpoint of a long --top list costs more: at most a twentieth of the time goes to them.
  auto checkpoint_every = std::chrono::steady_clock::duration(std::chrono::seconds(2));
  const timespec no_wait{0, 0};
  for (bool over = false; !over;) {
    search_record record;
    seed_search::step step = seed_search::step::waiting;
    try {
      step = search.next(record, std::chrono::milliseconds(50));
    } catch (...) {
      failure = std::current_exception();
      break;
    }
    switch (step) {
      case seed_search::step::record:
        if (streaming) put_line(line_of(record));
        else best.push_back(std::move(record));
        break;
      case seed_search::step::done:
      case seed_search::step::cancelled: over = true; break;
      default: break;
    }
    if (write_failed) break;
    if (stop_signal == 0) {
      const int got = sigtimedwait(&stop_signals, nullptr, &no_wait);
      if (got > 0) {
        stop_signal = got;
        search.cancel();
      }
    }
    if (!over && streaming && std::chrono::steady_clock::now() - last_checkpoint > checkpoint_every) {
      save_progress(search.snapshot().taken, {}, false, why);
      last_checkpoint = std::chrono::steady_clock::now();
    } else if (!over && !streaming && std::chrono::steady_clock::now() - last_checkpoint > checkpoint_every) {
      const auto before = std::chrono::steady_clock::now();
      const seed_search::checkpoint c = search.snapshot();
      save_progress(c.taken, c.best, false, why);
      last_checkpoint = std::chrono::steady_clock::now();
      checkpoint_every = std::max<std::chrono::steady_clock::duration>(std::chrono::seconds(2), 20 * (last_checkpoint - before));
    }
  }
  search.stop();
  pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  const seed_search::checkpoint end = search.snapshot();
  const int64_t done = end.taken;
  const bool can_resume = noted;

  if (failure) {
    save_progress(done, end.best, false, why);
    progress.finish();
    try {
      std::rethrow_exception(failure);
    } catch (const std::bad_alloc&) {
      error = "out of memory making a map";
    } catch (const std::exception& e) {
      error = e.what();
    }
    if (out != stdout) std::fclose(out);
    if (!streaming) forget_created();
    return fail("search", 1, error + "; " + std::to_string(done - first) + " maps done" +
                                 (can_resume ? ", run it again with --resume to go on" : ""));
  }
  if (stop_signal != 0) {
    save_progress(done, end.best, false, why);
    progress.finish();
    if (out != stdout) std::fclose(out);
    if (!streaming) forget_created();
    std::fprintf(stderr, "vxltool: search: stopped by signal %d; %lld of %lld %s done%s\n", stop_signal,
                 static_cast<long long>(done), static_cast<long long>(seeds.size() * variant_count),
                 variant_count > 1 ? "maps" : "seeds", can_resume ? ", run it again with --resume to go on" : "");
    return 128 + stop_signal;
  }
  if (write_failed || std::fflush(out) != 0) {
    const std::string where = o.output.empty() ? "standard output" : quote_text(o.output, 200);
    return fail("search", 1, "cannot write " + where + ": " + system_reason());
  }
  progress.update(done - first, search.progress().passed, true);

  if (!streaming) {
    std::string text;
    if (o.format == record_format::csv) text += csv_header(o.named) + "\n";
    for (const ranked& r : best_of(best)) text += r.line + "\n";
    if (o.output.empty()) {
      if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0)
        return fail("search", 1, "cannot write standard output: " + system_reason());
    } else if (!write_output_file(o.output, text, error)) {
      save_progress(done, best, false, why);
      return fail("search", 1, error);
    }
  }
  if (!save_progress(done, {}, true, why)) {
    if (out != stdout) std::fclose(out);
    return fail("search", 1, why);
  }
  if (out != stdout && std::fclose(out) != 0)
    return fail("search", 1, "cannot write " + quote_text(o.output, 200) + ": " + system_reason());
  return 0;
}

}  // namespace vormap
