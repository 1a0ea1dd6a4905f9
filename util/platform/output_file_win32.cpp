// Windows' side of output_file.h. A console or device name (NUL, CON) is
// written in place; anything else is replaced whole through a temporary
// file. Links are replaced like files: MoveFileExW puts the new file where
// the link was.
#include "util/platform/output_file.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <streambuf>
#include <vector>

#include "util/platform/files.h"
#include "util/platform/output_producer.h"
#include "util/platform/win32_text.h"

namespace vormap {

namespace {

using output_detail::fail;
using output_detail::produce_failed;
using output_detail::producer;
using output_detail::run_producer;

bool write_in_place(const std::string& path, const producer& produce, std::string& error) {
  std::wstring wide;
  int err = 0;
  if (!win32::wide_path(path.c_str(), &wide, &err)) return fail(error, "cannot open", path, err);
  // OPEN_ALWAYS neither truncates nor fails on a missing name; this function is reached only for
  // device names, which take the bytes as a stream.
  const HANDLE h = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return fail(error, "cannot open", path, win32::last_errno());
  // Once _open_osfhandle succeeds the descriptor owns the handle and _close releases both; on
  // failure the handle must still be closed here, and EMFILE is reported.
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(h);
    return fail(error, "cannot open", path, EMFILE);
  }
  std::string reason;
  const int werr =
      run_producer(produce, [fd](const void* p, size_t n) { return platform_write_all(fd, p, n); }, reason);
  // The descriptor is closed before any error is reported; a producer or write error takes
  // precedence over a close error.
  const bool closed = _close(fd) == 0;
  if (werr != 0) return produce_failed(error, path, werr, reason);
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
    // The target has not been touched yet; abandoning closes and deletes the temporary file.
    platform_temp_abandon(&temp);
    return produce_failed(error, path, err, reason);
  }
  if (!platform_temp_commit(&temp))
    return fail(error, temp.replace_failed ? "cannot replace" : "cannot write", path, temp.error);
  return true;
}

}  // namespace

bool write_output_file(const std::string& path, const producer& produce, std::string& error, output_links links) {
  std::wstring wide;
  int err = 0;
  // A path that is not valid UTF-8 cannot reach the wide-character calls, so nothing is created.
  if (!win32::wide_path(path.c_str(), &wide, &err)) return fail(error, "cannot write", path, err);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD code = GetLastError();
    // A missing file or a missing folder goes on to replacement; a missing folder then fails when
    // the temporary file is created there.
    if (code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND)
      return fail(error, "cannot write", path, win32::errno_of(code));
    return write_replacing(path, produce, error);
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return fail(error, "cannot write", path, EISDIR);
  // Only the refuse mode stops at a reparse point here; every other mode carries on as for a file.
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && links == output_links::refuse) {
    error = "cannot write '" + path + "': it is a symbolic link";
    return false;
  }
  // A device answers with no file type of a disk file.
  const HANDLE h = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  // Access 0 opens for querying only, and without FILE_FLAG_OPEN_REPARSE_POINT CreateFileW follows
  // a link, so the type is that of what the link names; a path that cannot be opened counts as no
  // device.
  const bool device = h != INVALID_HANDLE_VALUE && GetFileType(h) != FILE_TYPE_DISK;
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  // Disk files, links to them and paths that could not be opened are replaced whole.
  if (!device) return write_replacing(path, produce, error);
  if (links == output_links::refuse) {
    error = "cannot write '" + path + "': not a regular file";
    return false;
  }
  return write_in_place(path, produce, error);
}

}  // namespace vormap
