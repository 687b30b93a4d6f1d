# Links the libraries that the sanitizer build's programs would otherwise open at run time
# (see the note where this file is included). The software GL driver is installed under a
# name other than the one it carries inside, so a link under its inner name is made in the
# build tree and the programs search there.
find_library(YVEX_SAN_UDEV NAMES libudev.so.1)
find_library(YVEX_SAN_EGL_MESA NAMES libEGL_mesa.so.0)
find_file(YVEX_SAN_SWRAST swrast_dri.so PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/dri /usr/lib/dri NO_DEFAULT_PATH)
find_program(YVEX_OBJDUMP objdump)

set(yvex_san_libs ${YVEX_SAN_UDEV} ${YVEX_SAN_EGL_MESA})
if(YVEX_SAN_SWRAST AND YVEX_OBJDUMP)
  execute_process(COMMAND ${YVEX_OBJDUMP} -p ${YVEX_SAN_SWRAST} OUTPUT_VARIABLE dri_headers ERROR_QUIET)
  string(REGEX MATCH "SONAME +([^\n ]+)" _ "${dri_headers}")
  set(dri_soname "${CMAKE_MATCH_1}")
  if(dri_soname)
    set(link_dir ${CMAKE_BINARY_DIR}/sanitizer-libs)
    file(MAKE_DIRECTORY ${link_dir})
    file(CREATE_LINK ${YVEX_SAN_SWRAST} ${link_dir}/${dri_soname} SYMBOLIC)
    list(APPEND yvex_san_libs ${link_dir}/${dri_soname})
    add_link_options(LINKER:-rpath,${link_dir})
  else()
    list(APPEND yvex_san_libs ${YVEX_SAN_SWRAST})
  endif()
endif()
foreach(lib IN LISTS yvex_san_libs)
  add_link_options(LINKER:--push-state,--no-as-needed ${lib} LINKER:--pop-state)
endforeach()
