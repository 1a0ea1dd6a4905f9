// Windows only: the library's paths and names are UTF-8 on every system;
// Windows' own calls take UTF-16. These convert between the two, and turn
// Windows' error codes into the errno values the rest of the library
// reports (so that messages read as they do elsewhere).
#pragma once

#include <string>

namespace vormap::win32 {

// UTF-8 to UTF-16; false when `text` is not valid UTF-8.
bool to_wide(const std::string& text, std::wstring* wide);
// UTF-16 to UTF-8; false when `wide` holds an unpaired surrogate.
bool to_utf8(const std::wstring& wide, std::string* text);

// A path for the wide file calls: UTF-16, a path rooted without a drive put
// on the current folder's drive, and when it is too long for the
// plain form, made absolute with the "\\?\" prefix (which lifts the limit of
// 260 characters). False, with *err set, when it cannot be converted.
bool wide_path(const char* path, std::wstring* wide, int* err);

// The errno value closest to a Windows error code.
int errno_of(unsigned long windows_error);
// errno_of(GetLastError()).
int last_errno();

}  // namespace vormap::win32
