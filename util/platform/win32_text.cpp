/*
 * Converts text between UTF-8 and UTF-16 with the system's strict conversions, which refuse
 * invalid input instead of substituting characters. It also prepares UTF-8 paths for the wide file
 * calls and maps Windows error codes to errno values. wide_path builds on to_wide and reports its
 * failures with errno values, through last_errno for a failed system call, so callers see the same
 * codes as on other systems.
 */
#include "util/platform/win32_text.h"

#include <windows.h>

#include <cerrno>
#include <cwchar>

namespace vormap::win32 {

bool to_wide(const std::string& text, std::wstring* wide) {
  wide->clear();
  // Empty input returns at once, since the system conversion treats a zero length as an error.
  if (text.empty()) return true;
  // The first call only measures and the second converts. With MB_ERR_INVALID_CHARS, invalid UTF-8
  // makes the measuring call return 0.
  const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                                    nullptr, 0);
  if (n <= 0) return false;
  wide->resize(static_cast<size_t>(n));
  return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                             wide->data(), n) == n;
}

bool to_utf8(const std::wstring& wide, std::string* text) {
  text->clear();
  if (wide.empty()) return true;
  // WC_ERR_INVALID_CHARS makes an unpaired surrogate fail here instead of becoming a replacement
  // character.
  const int n = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), static_cast<int>(wide.size()),
                                    nullptr, 0, nullptr, nullptr);
  if (n <= 0) return false;
  text->resize(static_cast<size_t>(n));
  return WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), static_cast<int>(wide.size()),
                             text->data(), n, nullptr, nullptr) == n;
}

bool wide_path(const char* path, std::wstring* wide, int* err) {
  if (!to_wide(path, wide)) {
    *err = EILSEQ;
    return false;
  }
  if (wide->find(L'\0') != std::wstring::npos) {
    *err = EINVAL;
    return false;
  }
  // A path rooted without a drive ("/program files/...") is on the current
  // folder's drive: say which, so that every call reads it alike.
  const auto separator = [](wchar_t c) { return c == L'/' || c == L'\\'; };
  // Only a single leading separator counts, so "\\server" is left alone. For example, "/tmp/x"
  // with the current folder "D:\work" becomes "D:/tmp/x".
  if (wide->size() >= 1 && separator((*wide)[0]) && !(wide->size() >= 2 && separator((*wide)[1]))) {
    wchar_t current[MAX_PATH];
    const DWORD n = GetCurrentDirectoryW(MAX_PATH, current);
    // Only a current folder that starts with a drive letter is used; a UNC current folder, a
    // failed call or an overlong result leaves the path unchanged.
    if (n >= 2 && n < MAX_PATH && current[1] == L':') *wide = std::wstring(current, 2) + *wide;
  }
  // Room for a folder call to append "\*" or a temporary name's suffix.
  if (wide->size() < MAX_PATH - 40 || wide->rfind(L"\\\\?\\", 0) == 0) return true;
  // A path of MAX_PATH-40 or more characters that is not yet prefixed is made absolute. This first
  // call returns the buffer size needed, terminator included.
  const DWORD n = GetFullPathNameW(wide->c_str(), 0, nullptr, nullptr);
  if (n == 0) {
    *err = last_errno();
    return false;
  }
  std::wstring full(n, L'\0');
  const DWORD used = GetFullPathNameW(wide->c_str(), n, full.data(), nullptr);
  // A second result that does not fit the measured buffer is reported as too long.
  if (used == 0 || used >= n) {
    *err = ENAMETOOLONG;
    return false;
  }
  full.resize(used);
  // A path of the form \\server\share becomes \\?\UNC\server\share.
  if (full.rfind(L"\\\\", 0) == 0)
    *wide = L"\\\\?\\UNC\\" + full.substr(2);
  else
    *wide = L"\\\\?\\" + full;
  return true;
}

// Codes not listed map to EIO, so an unfamiliar failure still reads as an I/O error.
int errno_of(unsigned long windows_error) {
  switch (windows_error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
    case ERROR_PRIVILEGE_NOT_HELD:
      return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_DIR_NOT_EMPTY:
      return ENOTEMPTY;
    case ERROR_NOT_SAME_DEVICE:
      return EXDEV;
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_PARAMETER:
    case ERROR_BAD_PATHNAME:
      return EINVAL;
    default:
      return EIO;
  }
}

// Must be called straight after the failing system call, before anything else can replace the
// thread's last error.
int last_errno() { return errno_of(GetLastError()); }

}  // namespace vormap::win32
