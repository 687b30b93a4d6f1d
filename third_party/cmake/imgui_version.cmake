# The GUI toolkit's version as the first lines of its sources name it ("// dear imgui, v1.86";
# the sources must agree), and whether the headers found are of that version. The toolkit
# writes IMGUI_VERSION_NUM as major·10000 + minor·100 + patch·10 (1.86 is 18600, 1.89.2 is
# 18920); its work-in-progress builds fill the last digit, and those name no release here.
#
# yvex_imgui_version_check(<header> <source>...) sets, in the caller's scope,
# YVEX_IMGUI_VERSION_NUM to the sources' number and YVEX_IMGUI_VERSION_ERROR to the reason the
# pair is refused (empty when it is accepted). It runs in a configure and in script mode.
function(yvex_imgui_sources_version out_version out_error)
  set(version "")
  foreach(source ${ARGN})
    file(STRINGS ${source} banner LIMIT_COUNT 1 REGEX "^// dear imgui, v")
    string(REGEX REPLACE "^// dear imgui, v" "" banner "${banner}")
    if(NOT version)
      set(version "${banner}")
    elseif(NOT banner STREQUAL version)
      set(${out_error} "The GUI toolkit's sources are of two versions: ${version} and, in ${source}, \"${banner}\"" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out_version} "${version}" PARENT_SCOPE)
  set(${out_error} "" PARENT_SCOPE)
endfunction()

function(yvex_imgui_version_number version out_number out_error)
  if(NOT version MATCHES "^([0-9]+)\\.([0-9]+)(\\.([0-9]))?$")
    string(CONCAT error "The GUI toolkit's sources name no release version on their first line "
                        "(\"// dear imgui, v<major>.<minor>[.<patch>]\"): \"${version}\"")
    set(${out_error} "${error}" PARENT_SCOPE)
    return()
  endif()
  set(patch 0)
  if(CMAKE_MATCH_4)
    set(patch ${CMAKE_MATCH_4})
  endif()
  math(EXPR number "${CMAKE_MATCH_1} * 10000 + ${CMAKE_MATCH_2} * 100 + ${patch} * 10")
  set(${out_number} ${number} PARENT_SCOPE)
  set(${out_error} "" PARENT_SCOPE)
endfunction()

function(yvex_imgui_version_check header)
  set(YVEX_IMGUI_VERSION_NUM "" PARENT_SCOPE)
  yvex_imgui_sources_version(version error ${ARGN})
  if(NOT error)
    yvex_imgui_version_number("${version}" wanted error)
  endif()
  if(error)
    set(YVEX_IMGUI_VERSION_ERROR "${error}" PARENT_SCOPE)
    return()
  endif()
  file(STRINGS ${header} found REGEX "^#define[ \t]+IMGUI_VERSION_NUM[ \t]")
  string(REGEX MATCH "[0-9]+" found "${found}")
  if(NOT found STREQUAL wanted)
    string(CONCAT error
        "The GUI toolkit's headers (${header}) are not those of its sources compiled "
        "here: the headers say IMGUI_VERSION_NUM ${found}, the sources in "
        "third_party/imgui/ are version ${version} (${wanted}). Install libimgui-dev "
        "of version ${version}, or replace the sources by those of the installed "
        "version (YVEX_IMGUI_INCLUDE_DIR names the headers' folder).")
    set(YVEX_IMGUI_VERSION_ERROR "${error}" PARENT_SCOPE)
    return()
  endif()
  set(YVEX_IMGUI_VERSION_NUM ${wanted} PARENT_SCOPE)
  set(YVEX_IMGUI_VERSION_ERROR "" PARENT_SCOPE)
endfunction()
