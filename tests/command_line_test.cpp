/*
 * Tests vormap's seed parsing directly, then runs the built program as a child process to check
 * its command line, printed lines, exit statuses and files. The EndToEnd fixture gives each test
 * its own scratch folder, and run() starts VORMAP_EXE there with argv[0] "vormap", collecting exit
 * status, standard output, standard error and peak memory. Across the cases, exit status 0 means a
 * map was made or help was shown, 2 means a refused command line, and 1 means a failure while
 * generating or writing. Several tests stop the program part-way, through file size or address
 * space limits or signals, and check what is left in the folder.
 */
#include "programs/vormap/command_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/address_limit.h"
#include "tests/support/run_process.h"
#include "tests/support/scratch_dir.h"

namespace vormap {
namespace {

using testing::process_result;
using testing::run_process;

// Wrap-around is modulo 2^32: "4294967297" is 2^32 + 1 and gives 1, and "99999999999" minus 23 *
// 4294967296 leaves 1215752191. Parsing stops at the first byte that is not a digit, so "12abc"
// gives 12 and "0x10" gives 0.
TEST(ParseSeed, FollowsAtoiWithWrapAround) {
  const std::vector<std::pair<const char*, int32_t>> cases = {
      {"5", 5},           {"-5", -5},           {"+7", 7},        {" \t\n42", 42},         {"12abc", 12},
      {"abc", 0},         {"", 0},              {"-", 0},         {"4294967297", 1},       {"2147483648", INT32_MIN},
      {"-2147483648", INT32_MIN}, {"4294967295", -1}, {"99999999999", 1215752191}, {"+-3", 0}, {"0x10", 0},
  };
  // The text is streamed with the failure so a case can be told apart when the expected seed
  // repeats, as 0 does.
  for (auto [text, seed] : cases) EXPECT_EQ(parse_seed(text), seed) << '"' << text << '"';
}

// The help text expected when argv[0] is "vormap", as run() passes it;
// UsageNamesTheProgramAsInvoked shows that the first line repeats whatever argv[0] was.
const std::string usage =
    "Usage: vormap {options}\n"
    "Options:\n"
    "   -s {seed}      Random seed; always generates the same map for a seed\n"
    "   -o {filename}  Filename to write to\n"
    "   -d             Debug; draws green & blue start regions\n"
    "\n"
    "If no seed is specified, a random one is generated.\n"
    "If no filename is written, writes to 'c:/program files/iron quarry/vxl/vormap.vxl\n";

// scratch_ is declared before dir_, so it is built first and dir_ can copy its path; swapping the
// two members would read the path of an unbuilt object.
class EndToEnd : public ::testing::Test {
 protected:
  process_result run(const std::vector<std::string>& args) { return run_process(VORMAP_EXE, args, "vormap", dir_); }
  scratch_dir scratch_;
  const std::string dir_ = scratch_.path();
};

// Help wins even when it comes after other options, and it still exits 0 with nothing on standard
// error.
TEST_F(EndToEnd, UsageEndsTheRunWithoutTouchingAFile) {
  for (const auto& args : std::vector<std::vector<std::string>>{{"-h"}, {"-?"}, {"-d", "-h"}, {"-o", "x.vxl", "-h"}}) {
    const process_result r = run(args);
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.out, usage);
    EXPECT_EQ(r.err, "");
  }
  // access returns nonzero when the file is absent, so this proves that "-o x.vxl -h" did not
  // create the file.
  EXPECT_NE(::access((dir_ + "/x.vxl").c_str(), F_OK), 0);
}

TEST_F(EndToEnd, UsageNamesTheProgramAsInvoked) {
  const process_result r = run_process(VORMAP_EXE, {"-h"}, "./some/where/vormap", dir_);
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "Usage: ./some/where/vormap {options}");
}

// Help does not end the parse: {"-h", "-s"} still fails on the missing value. In "-ds" the flags
// are bundled, and s comes last with nothing after it.
TEST_F(EndToEnd, MissingParameterIsAnErrorEvenAfterHelp) {
  for (const auto& [args, letter] : std::vector<std::pair<std::vector<std::string>, char>>{
           {{"-s"}, 's'}, {{"-h", "-s"}, 's'}, {{"-s", "5", "-o"}, 'o'}, {{"-ds"}, 's'}}) {
    const process_result r = run(args);
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, std::string("vormap: option -") + letter + " needs a value\n");
  }
}

// Only b.vxl may exist, which shows the earlier -o path is dropped rather than written and then
// replaced.
TEST_F(EndToEnd, LastSeedAndLastPathWin) {
  const process_result r = run({"-s", "5", "-o", "a.vxl", "-s", "7", "-o", "b.vxl"});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.out, "Generating to 'b.vxl' using seed '7'\nFinished\n");
  EXPECT_EQ(r.err, "");
  EXPECT_NE(::access((dir_ + "/a.vxl").c_str(), F_OK), 0);
  EXPECT_EQ(::access((dir_ + "/b.vxl").c_str(), F_OK), 0);
}

TEST_F(EndToEnd, SeedSpellingsAndIgnoredOptions) {
  // A seed that is not a plain decimal number in range is still read as
  // atoi reads it, with a warning on standard error only.
  const std::vector<std::tuple<std::vector<std::string>, std::string, std::string>> cases = {
      {{"-s", "-5"}, "-5", ""},
      {{"-s-5"}, "-5", ""},
      {{"-ds5"}, "5", ""},
      {{"-s", " +7"}, "7", ""},
      {{"-s", "-2147483648"}, "-2147483648", ""},
      {{"-sd"}, "0", "vormap: warning: seed 'd' is not a decimal number; using 0\n"},
      {{"-s", "4294967297"}, "1", "vormap: warning: seed '4294967297' is outside -2147483648 to 2147483647; using 1\n"},
      {{"-s", "abc"}, "0", "vormap: warning: seed 'abc' is not a decimal number; using 0\n"},
      {{"-s", "12abc"}, "12", "vormap: warning: seed '12abc' is not a decimal number; using 12\n"},
      {{"-s", "abc", "-s", "3"}, "3", ""},
      {{"-s", "3", "-x", "-S", "5"}, "3", ""},
  };
  // Each case gets "-o m.vxl" appended, so the printed line always names m.vxl.
  for (const auto& [args, seed, warning] : cases) {
    std::vector<std::string> full = args;
    full.insert(full.end(), {"-o", "m.vxl"});
    const process_result r = run(full);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    // args[1 % args.size()] labels the failure with the second word, or with the only word for
    // one-word cases such as {"-s-5"}, where 1 % 1 is 0.
    EXPECT_EQ(r.out, "Generating to 'm.vxl' using seed '" + seed + "'\nFinished\n") << args[1 % args.size()];
    EXPECT_EQ(r.err, warning) << args[1 % args.size()];
  }
}

// Long options beside the short ones: how each command line reads, and the
// words that are refused before anything is made.
TEST_F(EndToEnd, LongOptionsAndTheirReadings) {
  // One command line with its expected exit status and both streams; out is empty for every
  // refused case.
  struct reading {
    std::vector<std::string> args;
    int status;
    std::string out;  // for status 0
    std::string err;
  };
  // Unlike -s, which only warns, --seed refuses anything that is not a decimal number in range
  // ("5x", "2147483648") with status 2. The --lake east --water 1.0 case prints no map name, while
  // --keep and --symmetry do, listed as symmetry then keep rather than in the order given.
  const std::vector<reading> cases = {
      {{"--seed", "5", "--output", "m.vxl"}, 0, "Generating to 'm.vxl' using seed '5'\nFinished\n", ""},
      {{"--seed=-5", "--output=m.vxl"}, 0, "Generating to 'm.vxl' using seed '-5'\nFinished\n", ""},
      {{"-s", "5", "--seed", "6", "-o", "m.vxl"}, 0, "Generating to 'm.vxl' using seed '6'\nFinished\n", ""},
      {{"--map", "5:lake=north", "-o", "m.vxl"}, 0,
       "Generating to 'm.vxl' using seed '5' as map '5:lake=north'\nFinished\n", ""},
      {{"-s", "5", "--lake", "east", "--water", "1.0", "-o", "m.vxl"}, 0,
       "Generating to 'm.vxl' using seed '5'\nFinished\n", ""},
      {{"-s", "5", "--keep", "green", "--symmetry=turn", "-o", "m.vxl"}, 0,
       "Generating to 'm.vxl' using seed '5' as map '5:symmetry=turn,keep=green'\nFinished\n", ""},
      // A short option's parameter is taken whole, dashes and all.
      {{"-s", "5", "-o", "--x.vxl"}, 0, "Generating to '--x.vxl' using seed '5'\nFinished\n", ""},
      {{"-s", "5", "-o", "m.vxl", "-", "--bogus"}, 0, "Generating to 'm.vxl' using seed '5'\nFinished\n", ""},
      {{"--bogus"}, 2, "", "vormap: unknown option '--bogus' (see vormap --help)\n"},
      {{"-s", "5", "--Seed", "5"}, 2, "", "vormap: unknown option '--Seed' (see vormap --help)\n"},
      {{"--seed", "5x"}, 2, "", "vormap: --seed '5x' is not a decimal number from -2147483648 to 2147483647\n"},
      {{"--seed", "2147483648"}, 2, "",
       "vormap: --seed '2147483648' is not a decimal number from -2147483648 to 2147483647\n"},
      {{"--seed"}, 2, "", "vormap: option --seed needs a value\n"},
      {{"--output="}, 2, "", "vormap: option --output needs a file name\n"},
      {{"--debug=1"}, 2, "", "vormap: option --debug takes no value\n"},
      {{"--lake", "up"}, 2, "", "vormap: lake 'up' is not east, north, west or south\n"},
      {{"--water", "2.5"}, 2, "", "vormap: water '2.5' is outside 0 to 2\n"},
      {{"--hills", "1e0"}, 2, "", "vormap: hills '1e0' is not a decimal number such as 1.5\n"},
      {{"--water", "0.0001"}, 2, "", "vormap: water '0.0001' is too small: a factor above 0 is at least 0.001\n"},
      {{"--map", "99999999999999999999"}, 2, "",
       "vormap: map name '99999999999999999999': the seed is outside -2147483648 to 2147483647\n"},
      {{"--map", "5:"}, 2, "", "vormap: map name '5:': nothing after ':'\n"},
      {{"--map", "5:lake=north,lake=west"}, 2, "", "vormap: map name '5:lake=north,lake=west': lake is given twice\n"},
      {{"--lake", "\x1b[2J"}, 2, "", "vormap: lake '\\x1b[2J' is not east, north, west or south\n"},
  };
  // The arguments are joined with leading spaces only so a failing case can be named in its
  // messages.
  for (const reading& c : cases) {
    std::string line;
    for (const auto& a : c.args) line += " " + a;
    const process_result r = run(c.args);
    EXPECT_EQ(r.exit_status, c.status) << line << ": " << r.err;
    EXPECT_EQ(r.out, c.out) << line;
    EXPECT_EQ(r.err, c.err) << line;
  }
  // The long forms make the same maps as the short ones.
  ASSERT_EQ(run({"-s", "9", "-d", "-o", "a.vxl"}).exit_status, 0);
  // Comparing the two files byte for byte shows that --debug, --seed=9 and --output produce the
  // same map as -d, -s 9 and -o.
  ASSERT_EQ(run({"--debug", "--seed=9", "--output", "b.vxl"}).exit_status, 0);
  EXPECT_EQ(read_bytes(dir_ + "/a.vxl"), read_bytes(dir_ + "/b.vxl"));
}

// A lone "-" ends option reading, so the -d and -s 4 after it have no effect: the seed printed is
// 3, and identical bytes show that debug regions were not drawn.
TEST_F(EndToEnd, OptionsAfterALoneDashAreIgnored) {
  const process_result plain = run({"-s", "3", "-o", "a.vxl"});
  const process_result dashed = run({"-s", "3", "-o", "b.vxl", "-", "-d", "-s", "4"});
  ASSERT_EQ(plain.exit_status, 0);
  ASSERT_EQ(dashed.exit_status, 0);
  EXPECT_EQ(dashed.out, "Generating to 'b.vxl' using seed '3'\nFinished\n");
  EXPECT_EQ(read_bytes(dir_ + "/a.vxl"), read_bytes(dir_ + "/b.vxl")) << "-d after the lone dash painted regions";
}

// -x and -S are unknown short options that are ignored, not taken as a seed, so the seed must come
// from the clock.
TEST_F(EndToEnd, WithoutSeedTheClockIsUsed) {
  const long before = static_cast<long>(std::time(nullptr));
  const process_result r = run({"-o", "m.vxl", "-x", "-S", "5"});
  const long after = static_cast<long>(std::time(nullptr));
  ASSERT_EQ(r.exit_status, 0) << r.err;
  const std::string prefix = "Generating to 'm.vxl' using seed '";
  ASSERT_EQ(r.out.rfind(prefix, 0), 0u) << r.out;
  // stol stops at the closing quote, so it reads just the printed seed.
  const long seed = std::stol(r.out.substr(prefix.size()));
  // The seed must fall between the time read before the run and the time read after it, both
  // narrowed to int32_t as the seed is.
  EXPECT_GE(seed, static_cast<int32_t>(before));
  EXPECT_LE(seed, static_cast<int32_t>(after));
}

// Generation starts before the file is opened, so the "Generating" line appears, but "Finished"
// does not, and the error ends with the system's message for the missing folder.
TEST_F(EndToEnd, MissingFolderFailsWithoutFinished) {
  const process_result r = run({"-s", "1", "-o", "no/such/dir/m.vxl"});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.out, "Generating to 'no/such/dir/m.vxl' using seed '1'\n");
  EXPECT_EQ(r.err, "vormap: cannot create 'no/such/dir/m.vxl': No such file or directory\n");
}

// Skipped where the default folder really exists, because then the write could succeed.
TEST_F(EndToEnd, DefaultPathFailureHintsAtTheOption) {
  struct stat st;
  if (::stat("/program files/iron quarry/vxl", &st) == 0) GTEST_SKIP() << "the game's folder exists here";
  const process_result r = run({"-s", "1"});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.out, "Generating to '/program files/iron quarry/vxl/vormap.vxl' using seed '1'\n");
  EXPECT_NE(r.err.find("choose a file with -o"), std::string::npos) << r.err;
  // The hint must stay part of a single error line.
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1);
}

// The old file must still hold its old bytes after the write fails.
TEST_F(EndToEnd, AFailedWriteLeavesTheExistingMapUntouched) {
  const std::string map = dir_ + "/m.vxl";
  { std::ofstream(map) << "precious map"; }
  // A file size limit makes the write fail part-way, as a full disk would.
  const std::string script = "ulimit -f 64; trap '' XFSZ; exec '" + std::string(VORMAP_EXE) + "' -s 3 -o m.vxl";
  // trap '' XFSZ ignores the signal a process gets when it passes the file size limit, so the
  // write returns the "File too large" error instead of killing vormap. exec keeps the shell's
  // process, so the status seen is vormap's own.
  const process_result r = run_process("/bin/sh", {"-c", script}, "sh", dir_);
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.out, "Generating to 'm.vxl' using seed '3'\n");
  EXPECT_NE(r.err.find("cannot write 'm.vxl': File too large"), std::string::npos) << r.err;
  const std::vector<uint8_t> kept = read_bytes(map);
  EXPECT_EQ(std::string(kept.begin(), kept.end()), "precious map");
  // Exactly one entry may remain in the folder, the old map, so the temporary file must be gone.
  EXPECT_EQ(std::system(("test $(ls -A '" + dir_ + "' | wc -l) -eq 1").c_str()), 0) << "temporary file removed";
}

// Starts vormap in `dir` with the default action for SIGINT, SIGTERM and
// SIGHUP (as from a terminal), its output discarded.
pid_t start_vormap(const std::string& dir, const std::vector<std::string>& args) {
  // argv[0] is "vormap", matching what run() passes.
  std::vector<std::string> words = {"vormap"};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers refer to the strings in words, which outlive execv because both live in this
  // frame.
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  // Signal dispositions set to ignore, and the signal mask, carry over through fork and exec. The
  // child resets both so that these signals can end vormap as they would from a terminal.
  const pid_t pid = ::fork();
  if (pid == 0) {
    sigset_t caught;
    sigemptyset(&caught);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
      ::signal(sig, SIG_DFL);
      sigaddset(&caught, sig);
    }
    ::sigprocmask(SIG_UNBLOCK, &caught, nullptr);
    // Both output streams go to /dev/null, so nothing vormap prints mixes with the test's output.
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    // The exit codes 126 (chdir failed) and 127 (exec failed) come back as ordinary exit statuses,
    // which the status check rejects.
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    ::execv(VORMAP_EXE, argv.data());
    ::_exit(127);
  }
  // In the parent this is the child's pid, or -1 if fork failed, which the caller's ASSERT_GT
  // catches.
  return pid;
}

// Matches names that start with "." + map + ".tmp", for example ".k.vxl.tmpXXXXXX"; rfind(..., 0)
// == 0 is a starts-with test.
bool has_temporary_file(const std::string& dir, const std::string& map) {
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().filename().string().rfind("." + map + ".tmp", 0) == 0) return true;
  return false;
}

// Ended by SIGTERM, SIGINT or SIGHUP, a run leaves the old map or the new one
// and never a temporary file; when the signal ends it, it ends by that
// signal. The signals go at several moments: at once, as soon as the
// temporary file appears, and some milliseconds later (while writing, or
// after the rename).
TEST_F(EndToEnd, ASignalLeavesTheOldOrTheNewMapAndNoTemporaryFile) {
  // The map seed 2 makes when nothing stops it, the only acceptable new content.
  ASSERT_EQ(run({"-s", "2", "-o", "new.vxl"}).exit_status, 0);
  const std::vector<uint8_t> new_map = read_bytes(dir_ + "/new.vxl");
  // Three bytes that are not a valid map, so they can never be mistaken for the new map.
  const std::vector<uint8_t> old_map = {'o', 'l', 'd'};
  const std::string work = dir_ + "/work";
  make_dirs(work);
  const struct {
    int sig;
    int ms_after_temporary_file;  // -1: at once
  } moments[] = {{SIGTERM, -1}, {SIGTERM, 0}, {SIGINT, 0}, {SIGHUP, 0}, {SIGTERM, 0},
                 {SIGTERM, 2},  {SIGTERM, 5}, {SIGTERM, 10}, {SIGTERM, 20}, {SIGTERM, 40}};
  // Counts runs that a signal ended while the old map was still in place after the temporary file
  // had appeared.
  int ended_while_writing = 0;
  for (const auto& m : moments) {
    SCOPED_TRACE(::testing::Message() << "signal " << m.sig << " at " << m.ms_after_temporary_file << " ms");
    write_bytes(work + "/k.vxl", old_map);
    const pid_t pid = start_vormap(work, {"-s", "2", "-o", "k.vxl"});
    ASSERT_GT(pid, 0);
    int status = 0;
    bool ended = false, seen = false;
    // Busy-polls until the temporary file appears, the child exits, or 60 seconds pass. waitpid is
    // tried only while no file is seen, so a run that finishes early is reaped here and is not
    // signalled later.
    if (m.ms_after_temporary_file >= 0) {
      const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (!seen && !ended && std::chrono::steady_clock::now() < give_up) {
        seen = has_temporary_file(work, "k.vxl");
        if (!seen) ended = ::waitpid(pid, &status, WNOHANG) == pid;
      }
      if (seen) std::this_thread::sleep_for(std::chrono::milliseconds(m.ms_after_temporary_file));
    }
    // If the child already exited but was not reaped, kill still succeeds and waitpid then reports
    // exit status 0.
    if (!ended) {
      ::kill(pid, m.sig);
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    }
    const bool by_signal = WIFSIGNALED(status) && WTERMSIG(status) == m.sig;
    // Anything other than death by the sent signal or a clean exit 0, such as an abort or status
    // 1, fails here.
    EXPECT_TRUE(by_signal || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << "status " << status;
    const std::vector<uint8_t> now = read_bytes(work + "/k.vxl");
    EXPECT_TRUE(now == old_map || now == new_map) << now.size() << " bytes";
    // The folder must hold only k.vxl: no temporary file may remain.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(work), {}), 1) << "a temporary file is left";
    if (seen && by_signal && now == old_map) ++ended_while_writing;
  }
  // Guards against a run where every signal came too early or too late, which would leave the test
  // proving nothing about interrupted writes.
  EXPECT_GT(ended_while_writing, 0) << "no signal arrived while the map was being written";
}

TEST_F(EndToEnd, FullDeviceIsReported) {
  // Writes to /dev/full fail with "No space left on device", which the program must report as a
  // write error.
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full here";
  const process_result r = run({"-s", "1", "-o", "/dev/full"});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.out, "Generating to '/dev/full' using seed '1'\n");
  EXPECT_EQ(r.err, "vormap: cannot write '/dev/full': No space left on device\n");
}

TEST_F(EndToEnd, TheWorldIsHeldOnce) {
#if defined(__SANITIZE_ADDRESS__)
  // Peak memory under AddressSanitizer would not reflect the program's own use, so the limit
  // cannot be checked there.
  GTEST_SKIP() << "AddressSanitizer's shadow memory hides the figure";
#endif
  const process_result r = run({"-s", "1", "-o", "m.vxl"});
  ASSERT_EQ(r.exit_status, 0) << r.err;
  // 81 MiB of voxel grids and heights plus 3.25 MiB of height fields; a
  // second copy of the world would push this far above.
  EXPECT_LT(r.peak_rss_kib, 110 * 1024) << "peak resident memory " << r.peak_rss_kib << " KiB";
}


// Out of memory at any point, generating or on an encoder's worker thread,
// is one line and exit 1 with nothing left behind, never an abort.
TEST_F(EndToEnd, OutOfMemoryIsOneLineAndLeavesNoFile) {
#ifdef VORMAP_NO_ADDRESS_LIMIT
  GTEST_SKIP() << "sanitizers reserve more address space than the limit allows";
#else
  // The address space limit rises from 30 MB to 200 MB in steps of 10 MB; ulimit -v takes
  // kilobytes, so 30 MB is "ulimit -v 30720".
  for (int megabytes = 30; megabytes <= 200; megabytes += 10) {
    SCOPED_TRACE(::testing::Message() << megabytes << " MB");
    const std::string script = "ulimit -v " + std::to_string(megabytes * 1024) + "; VORMAP_THREADS=16 exec '" +
                               std::string(VORMAP_EXE) + "' -s 7 -o om.vxl";
    const process_result r = run_process("/bin/sh", {"-c", script}, "sh", dir_);
    // Large enough limits let the run finish. Its map is removed so that the next, larger limit
    // starts with an empty folder, as the is_empty check requires.
    if (r.exit_status == 0) {
      EXPECT_TRUE(std::filesystem::exists(dir_ + "/om.vxl"));
      std::filesystem::remove(dir_ + "/om.vxl");
      continue;
    }
    EXPECT_EQ(r.exit_status, 1) << r.err;
    // Runs that fail must say so with exit 1 and a single line mentioning memory, and must leave
    // the folder empty.
    EXPECT_NE(r.err.find("memory"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_TRUE(std::filesystem::is_empty(dir_)) << "a file is left behind";
  }
#endif
}

}  // namespace
}  // namespace vormap
