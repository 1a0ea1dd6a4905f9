// Windows' side of registry.h: the system's registry, through its
// narrow-character calls (names in the process's code page, UTF-8 in the
// programs, whose manifest asks for it).
#include <windows.h>

#include <algorithm>
#include <memory>

#include "util/platform/registry.h"

namespace vormap {

// Wraps an open registry handle. It is heap-allocated by platform_reg_open and freed by
// platform_reg_close, which also closes the handle.
struct platform_reg_key {
  HKEY key;
};

std::string platform_registry_root() { return std::string(); }

platform_reg_key* platform_reg_open(reg_hive hive, const char* path, bool create) {
  if (path == nullptr) return nullptr;
  const HKEY root = hive == reg_hive::local_machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
  HKEY key = nullptr;
  // A created key is opened with full access but an opened key only for reading, so
  // platform_reg_set on a key opened without create fails. Any status other than ERROR_SUCCESS
  // gives null, including a missing key when create is false.
  const LSTATUS status = create ? RegCreateKeyExA(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr)
                                : RegOpenKeyExA(root, path, 0, KEY_READ, &key);
  if (status != ERROR_SUCCESS) return nullptr;
  return new platform_reg_key{key};
}

void platform_reg_close(platform_reg_key* key) {
  if (key == nullptr) return;
  RegCloseKey(key->key);
  delete key;
}

bool platform_reg_query(const platform_reg_key* key, const char* name, uint32_t* type,
                        std::vector<uint8_t>* data) {
  if (key == nullptr || name == nullptr) return false;
  // The value may grow between asking its size and reading it.
  for (int attempt = 0; attempt < 8; ++attempt) {
    DWORD kind = 0;
    DWORD size = 0;
    // The first call asks only for the size, and the second reads into a buffer of that size.
    // ERROR_MORE_DATA means the value grew in between, so the loop retries, giving up after eight
    // attempts.
    if (RegQueryValueExA(key->key, name, nullptr, &kind, nullptr, &size) != ERROR_SUCCESS) return false;
    data->resize(size);
    // An empty value passes null, so no pointer into an empty vector reaches the call.
    const LSTATUS status = RegQueryValueExA(key->key, name, nullptr, &kind, data->empty() ? nullptr : data->data(), &size);
    if (status == ERROR_MORE_DATA) continue;
    if (status != ERROR_SUCCESS) return false;
    // The data is trimmed to the size actually written, which can be smaller than the size first
    // reported.
    data->resize(size);
    *type = kind;
    return true;
  }
  return false;
}

bool platform_reg_set(platform_reg_key* key, const char* name, uint32_t type, const void* data,
                      size_t length) {
  // The length must fit the DWORD the call takes; 5 GiB, for example, is refused rather than
  // truncated.
  if (key == nullptr || name == nullptr || (data == nullptr && length > 0) || length > 0xFFFFFFFFu) return false;
  // Only the three types that registry.h numbers are accepted.
  if (type != reg_type_sz && type != reg_type_binary && type != reg_type_dword) return false;
  return RegSetValueExA(key->key, name, 0, type, static_cast<const BYTE*>(data), static_cast<DWORD>(length)) ==
         ERROR_SUCCESS;
}

bool platform_reg_read_text(reg_hive hive, const char* path, const char* name, std::string* text) {
  // The key is closed by platform_reg_close on every return path.
  const std::unique_ptr<platform_reg_key, void (*)(platform_reg_key*)> key(platform_reg_open(hive, path, false),
                                                                           platform_reg_close);
  if (key == nullptr) return false;
  uint32_t type = 0;
  std::vector<uint8_t> data;
  const bool ok = platform_reg_query(key.get(), name, &type, &data) &&
                  (type == reg_type_sz || type == reg_type_binary || type == reg_type_dword);
  if (!ok) return false;
  // The text ends at the first zero byte, or at the end of the data if there is none. REG_SZ bytes
  // "ab\0" give "ab", and a REG_DWORD of 0x41, stored as bytes 41 00 00 00, gives "A".
  const auto zero = std::find(data.begin(), data.end(), uint8_t{0});
  text->assign(data.begin(), zero);
  return true;
}

}  // namespace vormap
