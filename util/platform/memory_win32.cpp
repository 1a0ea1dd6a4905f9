// Windows' side of memory.h: large pages where the account may lock pages in
// memory (the "Lock pages in memory" right, which Windows needs for them),
// else ordinary committed memory, which Windows hands out zeroed.
#include <windows.h>

#include <cstdint>
#include <mutex>
#include <new>

#include "util/platform/memory.h"

namespace vormap {

void advise_huge_pages(void*, size_t) {
  // Windows has no advice for memory already mapped: only map_huge_pages
  // asks for large pages.
}

namespace {

size_t mapped_size(size_t size) { return (size + huge_page_size - 1) & ~(huge_page_size - 1); }

// The large page size when the process may use large pages, else 0. The
// right must be enabled in the process's token before the first use.
size_t large_page_size() {
  static const size_t size = [] {
    const size_t minimum = GetLargePageMinimum();
    if (minimum == 0 || huge_page_size % minimum != 0) return size_t{0};
    HANDLE token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return size_t{0};
    TOKEN_PRIVILEGES privileges{};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    bool enabled = LookupPrivilegeValueW(nullptr, L"SeLockMemoryPrivilege", &privileges.Privileges[0].Luid) &&
                   AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr) &&
                   GetLastError() == ERROR_SUCCESS;  // not ERROR_NOT_ALL_ASSIGNED
    CloseHandle(token);
    return enabled ? minimum : size_t{0};
  }();
  return size;
}

}  // namespace

void* map_huge_pages(size_t size) {
  const size_t length = mapped_size(size);
  if (large_page_size() != 0) {
    // Large pages can fail when physical memory is fragmented: then ordinary.
    if (void* p = VirtualAlloc(nullptr, length, MEM_RESERVE | MEM_COMMIT | MEM_LARGE_PAGES, PAGE_READWRITE)) return p;
  }
  void* p = VirtualAlloc(nullptr, length, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

void unmap_huge_pages(void* data, size_t) noexcept {
  if (data != nullptr) VirtualFree(data, 0, MEM_RELEASE);
}

}  // namespace vormap
