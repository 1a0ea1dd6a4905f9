# Highway's headers for a cross build: Debian's libhwy-dev has them in
# /usr/include/hwy, but /usr/include itself must never reach the cross
# compiler (the host's C library is there), so they are reached through a
# folder that holds nothing but a link to them.
set(hwy_staged_include ${CMAKE_BINARY_DIR}/host-headers/hwy)
if(NOT EXISTS ${hwy_staged_include}/hwy/highway.h)
  if(NOT EXISTS /usr/include/hwy/highway.h)
    set(hwy_FOUND FALSE)
    set(hwy_NOT_FOUND_MESSAGE "Highway's headers are missing: run scripts/install-deps.sh windows")
    return()
  endif()
  file(MAKE_DIRECTORY ${hwy_staged_include})
  file(CREATE_LINK /usr/include/hwy ${hwy_staged_include}/hwy SYMBOLIC)
endif()
if(NOT TARGET hwy::hwy)
  add_library(hwy::hwy INTERFACE IMPORTED)
  set_target_properties(hwy::hwy PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${hwy_staged_include})
endif()
set(hwy_FOUND TRUE)
