/*
 * Writes an output to a POSIX path, chosen by what lstat finds there: a missing path or a regular
 * file is replaced whole through a temporary file, a directory is refused, and links or other
 * non-regular files are refused, written in place, or, for a link to a regular file, replaced at
 * its resolved target, as the output_links mode asks. Bytes come from a producer through
 * run_producer, and each failure becomes one message naming the path.
 */
#include "util/platform/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <streambuf>
#include <vector>

#include "util/platform/files.h"
#include "util/platform/output_producer.h"

namespace vormap {

namespace {

using output_detail::fail;
using output_detail::produce_failed;
using output_detail::producer;
using output_detail::run_producer;

bool write_in_place(const std::string& path, const producer& produce, std::string& error) {
  // O_TRUNC empties the file before the producer runs, so a failed producer or write leaves it
  // partly written.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return fail(error, "cannot open", path, errno);
  std::string reason;
  const int err =
      run_producer(produce, [fd](const void* p, size_t n) { return platform_write_all(fd, p, n); }, reason);
  const bool closed = ::close(fd) == 0;
  if (err != 0) return produce_failed(error, path, err, reason);
  if (!closed) return fail(error, "cannot write", path, errno);
  return true;
}

bool write_replacing(const std::string& path, const producer& produce, std::string& error) {
  platform_temp_file temp;
  if (!platform_temp_open(path.c_str(), &temp))
    return fail(error, temp.target_refused ? "cannot open" : "cannot create", path, temp.error);
  std::string reason;
  const int err = run_producer(
      produce, [&temp](const void* p, size_t n) { return platform_temp_write(&temp, p, n) ? 0 : temp.error; },
      reason);
  if (err != 0) {
    platform_temp_abandon(&temp);
    return produce_failed(error, path, err, reason);
  }
  if (!platform_temp_commit(&temp))
    return fail(error, temp.replace_failed ? "cannot replace" : "cannot write", path, temp.error);
  return true;
}

// A link to a regular file: that file is replaced whole, beside itself; the
// messages name the path the user gave.
bool replace_link_target(const std::string& path, const producer& produce, std::string& error) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  // realpath fails on a dangling link, among other cases; open then follows the link and, with
  // O_CREAT, may create the file it names.
  if (resolved == nullptr) return write_in_place(path, produce, error);
  const std::string target = resolved;
  std::free(resolved);
  struct stat to;
  if (::stat(target.c_str(), &to) != 0 || !S_ISREG(to.st_mode)) return write_in_place(path, produce, error);
  if (write_replacing(target, produce, error)) return true;
  // Messages quote the resolved target; its first quoted occurrence is swapped for the user's
  // path, e.g. "cannot replace '/srv/real.txt': ..." becomes "cannot replace 'out.txt': ...".
  const size_t quoted = error.find("'" + target + "'");
  if (quoted != std::string::npos) error.replace(quoted, target.size() + 2, "'" + path + "'");
  return false;
}

}  // namespace

bool write_output_file(const std::string& path, const producer& produce, std::string& error, output_links links) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) {
    // Only a path that does not exist yet is written as new; any other lstat failure is reported.
    if (errno != ENOENT) return fail(error, "cannot write", path, errno);
    return write_replacing(path, produce, error);
  }
  if (S_ISREG(st.st_mode)) return write_replacing(path, produce, error);
  if (S_ISDIR(st.st_mode)) return fail(error, "cannot write", path, EISDIR);
  if (links == output_links::refuse) {
    error = "cannot write '" + path + "': " + (S_ISLNK(st.st_mode) ? "it is a symbolic link" : "not a regular file");
    return false;
  }
  if (S_ISLNK(st.st_mode) && links == output_links::replace_target) return replace_link_target(path, produce, error);
  // Links in modes other than refuse and replace_target, and devices or pipes, are written in
  // place.
  return write_in_place(path, produce, error);
}

}  // namespace vormap
