// Windows' side of files.h: wide-character calls on UTF-8 paths, both
// separators, drive roots, and files replaced by MoveFileExW.
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>
#include <mutex>
#include <vector>

#include "util/platform/files.h"
#include "util/platform/win32_text.h"

namespace vormap {

namespace {

// 100 ns intervals from 1601 to 1970.
constexpr int64_t unix_epoch_in_filetime = 116444736000000000;

int32_t unix_seconds(const FILETIME& t) {
  const int64_t ticks = (static_cast<int64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  // Times after 2038 wrap; the cache only compares them for equality.
  return static_cast<int32_t>(static_cast<uint32_t>((ticks - unix_epoch_in_filetime) / 10000000));
}

platform_file_status status_of(DWORD attributes, DWORD size_high, DWORD size_low, const FILETIME& written) {
  platform_file_status s;
  // A link or junction to a folder is not a real folder: never followed.
  s.is_dir = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
  s.size = s.is_dir ? 0 : static_cast<int64_t>((static_cast<uint64_t>(size_high) << 32) | size_low);
  s.last_write_time = unix_seconds(written);
  return s;
}

bool is_separator(wchar_t c) { return c == L'/' || c == L'\\'; }

struct handle_closer {
  HANDLE h;
  ~handle_closer() {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
};

}  // namespace

bool platform_stat(const char* path, platform_file_status* status) {
  std::wstring wide;
  int err = 0;
  if (!win32::wide_path(path, &wide, &err)) return false;
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data)) return false;
  *status = status_of(data.dwFileAttributes, data.nFileSizeHigh, data.nFileSizeLow, data.ftLastWriteTime);
  return true;
}

bool platform_list_dir(const char* path, std::vector<platform_dir_entry>* entries) {
  entries->clear();
  std::wstring pattern;
  int err = 0;
  if (!win32::wide_path(path, &pattern, &err)) return false;
  // "c:" alone would list the drive's current folder; "c:/" lists its root.
  if (!pattern.empty() && !is_separator(pattern.back())) pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW found;
  const HANDLE find = FindFirstFileW(pattern.c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
  do {
    if (std::wcscmp(found.cFileName, L".") == 0 || std::wcscmp(found.cFileName, L"..") == 0) continue;
    platform_dir_entry entry;
    // A name that is not valid UTF-16 cannot be given back as UTF-8.
    if (!win32::to_utf8(found.cFileName, &entry.name)) continue;
    entry.status = status_of(found.dwFileAttributes, found.nFileSizeHigh, found.nFileSizeLow, found.ftLastWriteTime);
    entries->push_back(std::move(entry));
  } while (FindNextFileW(find, &found));
  FindClose(find);
  return true;
}

platform_read_status platform_read_bounded(const char* path, int64_t limit, std::vector<uint8_t>* data, int* err,
                                           bool follow_link) {
  data->clear();
  *err = 0;
  std::wstring wide;
  if (!win32::wide_path(path, &wide, err)) return platform_read_status::cannot_open;
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    return platform_read_status::not_regular;
  if (!follow_link && attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
    return platform_read_status::not_regular;
  const handle_closer file{CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)};
  if (file.h == INVALID_HANDLE_VALUE) {
    *err = win32::last_errno();
    return platform_read_status::cannot_open;
  }
  // A console, pipe or device could block or never end.
  if (GetFileType(file.h) != FILE_TYPE_DISK) return platform_read_status::not_regular;
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file.h, &size)) {
    *err = win32::last_errno();
    return platform_read_status::cannot_read;
  }
  if (size.QuadPart > limit) return platform_read_status::too_large;
  try {
    data->reserve(static_cast<size_t>(size.QuadPart));
    uint8_t chunk[65536];
    for (;;) {
      DWORD n = 0;
      if (!ReadFile(file.h, chunk, sizeof chunk, &n, nullptr)) {
        *err = win32::last_errno();
        data->clear();
        return platform_read_status::cannot_read;
      }
      if (n == 0) break;
      // The file may grow while it is read.
      if (data->size() + n > static_cast<size_t>(limit)) {
        data->clear();
        return platform_read_status::too_large;
      }
      data->insert(data->end(), chunk, chunk + n);
    }
  } catch (const std::exception&) {
    *data = std::vector<uint8_t>();
    *err = ENOMEM;
    return platform_read_status::cannot_read;
  }
  return platform_read_status::ok;
}

bool platform_read_file(const char* path, std::vector<uint8_t>* data) {
  int err;
  return platform_read_bounded(path, platform_read_limit, data, &err) == platform_read_status::ok;
}

// ---- removal of temporary files when the console stops the program ----
//
// Ctrl+C, Ctrl+Break and closing the console run a handler in a thread of
// its own; it removes every temporary file still open and lets the process
// end as it would have.

namespace {

std::mutex temp_mutex;
std::vector<std::wstring>* live_temp_files = nullptr;  // never freed: the handler may run at exit

BOOL WINAPI remove_temp_files(DWORD) {
  const std::lock_guard<std::mutex> lock(temp_mutex);
  if (live_temp_files != nullptr)
    for (const std::wstring& path : *live_temp_files) DeleteFileW(path.c_str());
  return FALSE;  // the next handler, in the end the default: the process ends
}

void track(const std::wstring& path) {
  const std::lock_guard<std::mutex> lock(temp_mutex);
  if (live_temp_files == nullptr) {
    live_temp_files = new std::vector<std::wstring>;
    SetConsoleCtrlHandler(remove_temp_files, TRUE);
  }
  live_temp_files->push_back(path);
}

void untrack(const std::wstring& path) {
  const std::lock_guard<std::mutex> lock(temp_mutex);
  if (live_temp_files == nullptr) return;
  for (size_t k = 0; k < live_temp_files->size(); ++k) {
    if ((*live_temp_files)[k] == path) {
      (*live_temp_files)[k] = std::move(live_temp_files->back());
      live_temp_files->pop_back();
      return;
    }
  }
}

// What an existing target is, for writing.
enum class target_kind { missing, regular, refused };

target_kind classify_target(const std::wstring& target, int* error) {
  const DWORD attributes = GetFileAttributesW(target.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND) return target_kind::missing;
    // A missing folder: the temporary file cannot be made either, and says so.
    if (code == ERROR_PATH_NOT_FOUND) return target_kind::missing;
    *error = win32::errno_of(code);
    return target_kind::refused;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    *error = EISDIR;
    return target_kind::refused;
  }
  // A read-only file stays as it is, though the folder would allow a rename
  // over it; so does one this process may not open for writing.
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    *error = EACCES;
    return target_kind::refused;
  }
  const HANDLE h = CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    *error = win32::last_errno();
    return target_kind::refused;
  }
  const DWORD type = GetFileType(h);
  CloseHandle(h);
  if (type != FILE_TYPE_DISK) {
    *error = EINVAL;
    return target_kind::refused;
  }
  return target_kind::regular;
}

// A name no other process or thread can be using at the same moment: the
// process id, a counter and the clock; CREATE_NEW refuses a name that exists
// all the same, and another is tried.
std::wstring temp_name(const std::wstring& target, unsigned attempt) {
  static std::atomic<unsigned> counter{0};
  size_t slash = target.find_last_of(L"/\\");
  if (slash == std::wstring::npos && target.size() >= 2 && target[1] == L':') slash = 1;
  const std::wstring folder = slash == std::wstring::npos ? std::wstring() : target.substr(0, slash + 1);
  const std::wstring base = slash == std::wstring::npos ? target : target.substr(slash + 1);
  wchar_t suffix[64];
  const unsigned long long tick = GetTickCount64();
  swprintf(suffix, 64, L".tmp%lx-%x-%llx", static_cast<unsigned long>(GetCurrentProcessId()),
           counter.fetch_add(1) + attempt, tick);
  return folder + L"." + base + suffix;
}

}  // namespace

bool platform_may_replace(const char* target, int* error) {
  int err = 0;
  std::wstring wide;
  bool ok = win32::wide_path(target, &wide, &err) && classify_target(wide, &err) != target_kind::refused;
  if (error != nullptr) *error = ok ? 0 : err;
  return ok;
}

bool platform_temp_open(const char* target, platform_temp_file* file) {
  *file = platform_temp_file();
  file->target = target;
  std::wstring wide;
  if (!win32::wide_path(target, &wide, &file->error)) {
    file->target_refused = true;
    return false;
  }
  if (classify_target(wide, &file->error) == target_kind::refused) {
    file->target_refused = true;
    return false;
  }
  for (unsigned attempt = 0;; ++attempt) {
    const std::wstring temp = temp_name(wide, attempt);
    // Tracked before it exists, so that no moment leaves it unseen.
    track(temp);
    const HANDLE h = CreateFileW(temp.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                 CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      const DWORD code = GetLastError();
      untrack(temp);
      if ((code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) && attempt < 100) continue;
      file->error = win32::errno_of(code);
      return false;
    }
    file->fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
    if (file->fd < 0) {
      file->error = errno;
      CloseHandle(h);
      DeleteFileW(temp.c_str());
      untrack(temp);
      return false;
    }
    win32::to_utf8(temp, &file->temp_path);
    return true;
  }
}

bool platform_temp_write(platform_temp_file* file, const void* data, size_t length) {
  if (file->fd < 0) return false;
  const int err = platform_write_all(file->fd, data, length);
  if (err != 0) {
    file->error = err;
    return false;
  }
  return true;
}

int platform_write_all(int fd, const void* data, size_t length) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (length > 0) {
    const unsigned piece = length > (1u << 30) ? (1u << 30) : static_cast<unsigned>(length);
    const int n = _write(fd, p, piece);
    if (n < 0) return errno;
    if (n == 0) return ENOSPC;
    p += n;
    length -= static_cast<size_t>(n);
  }
  return 0;
}

namespace {

// Renames `temp` over `target`. A file another process holds open without
// sharing its deletion (a reader, a virus scanner), or that another
// replacement is renaming at the same moment, refuses for a while: tried
// again for up to about a second.
bool replace_with(const std::wstring& temp, const std::wstring& target) {
  for (int attempt = 0;; ++attempt) {
    if (MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
    const DWORD code = GetLastError();
    if ((code != ERROR_ACCESS_DENIED && code != ERROR_SHARING_VIOLATION) || attempt == 50) {
      SetLastError(code);
      return false;
    }
    Sleep(attempt < 10 ? 1 : 20);
  }
}

void remove_temp(const platform_temp_file* file) {
  std::wstring temp;
  if (!win32::to_wide(file->temp_path, &temp)) return;
  DeleteFileW(temp.c_str());
  untrack(temp);
}

}  // namespace

bool platform_temp_commit(platform_temp_file* file) {
  if (file->fd < 0) return false;
  bool ok = true;
  if (_commit(file->fd) != 0) {
    file->error = errno;
    ok = false;
  }
  if (_close(file->fd) != 0 && ok) {
    file->error = errno;
    ok = false;
  }
  file->fd = -1;
  std::wstring temp, target;
  int err = 0;
  if (ok && (!win32::to_wide(file->temp_path, &temp) || !win32::wide_path(file->target.c_str(), &target, &err))) {
    file->error = err != 0 ? err : EILSEQ;
    ok = false;
  }
  if (ok && !replace_with(temp, target)) {
    file->error = win32::last_errno();
    file->replace_failed = true;
    ok = false;
  }
  if (ok)
    untrack(temp);
  else
    remove_temp(file);
  return ok;
}

void platform_temp_abandon(platform_temp_file* file) {
  if (file->fd < 0) return;
  _close(file->fd);
  file->fd = -1;
  remove_temp(file);
}

bool platform_replace_file(const char* path, const void* data, size_t length) {
  platform_temp_file file;
  if (!platform_temp_open(path, &file)) return false;
  if (!platform_temp_write(&file, data, length)) {
    platform_temp_abandon(&file);
    return false;
  }
  return platform_temp_commit(&file);
}

}  // namespace vormap
