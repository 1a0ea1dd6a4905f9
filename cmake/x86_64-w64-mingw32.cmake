# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (posix threads:
# std::thread and std::mutex), libraries from Debian's MinGW packages in
# /usr/x86_64-w64-mingw32. The presets named windows use it.
#   cmake -B build/windows -DCMAKE_TOOLCHAIN_FILE=cmake/x86_64-w64-mingw32.cmake ...
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
# A consumer adds the prefix of an unzipped package: -DCMAKE_FIND_ROOT_PATH=DIR.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The programs and the DLL carry the compiler's runtime (libgcc, libstdc++,
# winpthread) themselves: they need only Windows' own DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
# Header-only libraries come from the host's Debian packages, as on Linux,
# through package files that name only their headers (never /usr/include).
set(hwy_DIR ${CMAKE_CURRENT_LIST_DIR}/windows/hwy)
# Built programs (test discovery, the tests) run under Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh)
# The C library's printf family as C99 says (%zu, %lld, %g as on Linux), not
# the system's older one; the compiler would still check formats against the
# older one, so its format warnings are left to the Linux build.
set(CMAKE_C_FLAGS_INIT "-D__USE_MINGW_ANSI_STDIO=1 -Wno-format")
set(CMAKE_CXX_FLAGS_INIT "-D__USE_MINGW_ANSI_STDIO=1 -Wno-format")
