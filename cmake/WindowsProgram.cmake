# vormap_windows_program(TARGET): on Windows, embeds the programs' manifest
# (programs/windows/utf8.manifest: their code page is UTF-8) into TARGET.
function(vormap_windows_program target)
  if(WIN32)
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/programs/windows/utf8_manifest.rc)
    set_property(SOURCE ${PROJECT_SOURCE_DIR}/programs/windows/utf8_manifest.rc APPEND PROPERTY
      OBJECT_DEPENDS ${PROJECT_SOURCE_DIR}/programs/windows/utf8.manifest)
  endif()
endfunction()
