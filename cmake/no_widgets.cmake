# sklad_require_no_widgets(TARGET [GUI]): stops the configuration when TARGET
# links a Qt GUI or widget module or one of our GUI libraries, directly or
# through the libraries it links, or when one of its sources includes a header
# of our GUI layer (ui/) or of a window (app/Unit…, receipts/Unit…,
# reports/Unit…). Logic libraries stay usable, and testable, without any
# window. With GUI, Qt Gui is allowed (fonts, painting, PDF) but still no
# widget module, print support (it links the widgets) nor our GUI.
#
# The includes are checked when the build is configured and again, at build
# time before TARGET is compiled, whenever one of its sources changed: an
# include added later stops the build with the same message.

if(CMAKE_SCRIPT_MODE_FILE)
  cmake_minimum_required(VERSION 3.25)
endif()

# An #include of our GUI layer or of a window, in quotes or brackets, also
# through a relative path ("../Unit5.h", "../../ui/guard.h").
set(SKLAD_GUI_INCLUDE "^[ \t]*#[ \t]*include[ \t]*[\"<](\\.\\./)*(ui/|app/Unit|receipts/Unit|reports/Unit|Unit[0-9])[^\">]*[\">]")

# Stops with a message naming every source of `files` that includes one.
function(sklad_refuse_gui_includes target files)
  set(found "")
  foreach(file IN LISTS files)
    file(STRINGS "${file}" lines REGEX "${SKLAD_GUI_INCLUDE}")
    foreach(line IN LISTS lines)
      string(STRIP "${line}" line)
      list(APPEND found "  ${file}: ${line}")
    endforeach()
  endforeach()
  if(found)
    list(JOIN found "\n" shown)
    message(FATAL_ERROR "${target} must include no GUI or window header:\n${shown}")
  endif()
endfunction()

# Run as a script by the build (see sklad_check_includes_when_built).
if(CMAKE_SCRIPT_MODE_FILE)
  file(STRINGS "${SKLAD_SOURCE_LIST}" files)
  sklad_refuse_gui_includes("${SKLAD_TARGET}" "${files}")
  file(TOUCH "${SKLAD_STAMP}")
  return()
endif()

# The sources of `target` with full paths.
function(sklad_target_source_files target out)
  get_target_property(sources ${target} SOURCES)
  get_target_property(dir ${target} SOURCE_DIR)
  set(files "")
  foreach(source IN LISTS sources)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${dir}" NORMALIZE OUTPUT_VARIABLE file)
    if(EXISTS "${file}")
      list(APPEND files "${file}")
    endif()
  endforeach()
  set(${out} "${files}" PARENT_SCOPE)
endfunction()

function(sklad_check_includes_when_built target files)
  set(list_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_sources.txt")
  set(stamp "${CMAKE_CURRENT_BINARY_DIR}/${target}_includes.stamp")
  list(JOIN files "\n" content)
  file(CONFIGURE OUTPUT "${list_file}" CONTENT "${content}\n" @ONLY)
  add_custom_command(OUTPUT "${stamp}"
    COMMAND ${CMAKE_COMMAND} -DSKLAD_TARGET=${target} -DSKLAD_SOURCE_LIST=${list_file} -DSKLAD_STAMP=${stamp}
            -P "${PROJECT_SOURCE_DIR}/cmake/no_widgets.cmake"
    DEPENDS ${files} "${list_file}" "${PROJECT_SOURCE_DIR}/cmake/no_widgets.cmake"
    COMMENT "Checking that ${target} includes no GUI or window header"
    VERBATIM)
  add_custom_target(${target}_includes DEPENDS "${stamp}")
  add_dependencies(${target} ${target}_includes)
endfunction()

# Sets `out` to the first of `items`, or of the libraries they link, that is
# a Qt GUI or widget module or one of our GUI libraries (with GUI among the
# options, Qt Gui passes); empty when there is none.
function(sklad_find_widget_link out)
  cmake_parse_arguments(F "GUI" "" "" ${ARGN})
  set(forbidden "Qt6?::(Gui|Widgets|Svg|OpenGL|PrintSupport)|^sklad_(ui|gui|document_dialogs)$")
  if(F_GUI)
    set(forbidden "Qt6?::(Widgets|Svg|OpenGL|OpenGLWidgets|PrintSupport)|^sklad_(ui|gui|document_dialogs)$")
  endif()
  sklad_find_link(found "${forbidden}" ${F_UNPARSED_ARGUMENTS})
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# Sets `out` to the first of `items`, or of the libraries they link, whose
# name matches the regular expression `forbidden`; empty when there is none.
function(sklad_find_link out forbidden)
  set(seen "")
  set(pending ${ARGN})
  while(pending)
    list(POP_FRONT pending current)
    if(current IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${current})
    if(current MATCHES "${forbidden}")
      set(${out} ${current} PARENT_SCOPE)
      return()
    endif()
    if(NOT TARGET ${current})
      continue()
    endif()
    get_target_property(aliased ${current} ALIASED_TARGET)
    if(aliased)
      list(APPEND pending ${aliased})
      continue()
    endif()
    get_target_property(links ${current} INTERFACE_LINK_LIBRARIES)
    if(links)
      list(APPEND pending ${links})
    endif()
    get_target_property(imported ${current} IMPORTED)
    if(NOT imported)
      get_target_property(links ${current} LINK_LIBRARIES)
      if(links)
        list(APPEND pending ${links})
      endif()
    endif()
  endwhile()
  set(${out} "" PARENT_SCOPE)
endfunction()

function(sklad_require_no_widgets target)
  set(gui "")
  if("GUI" IN_LIST ARGN)
    set(gui GUI)
  endif()
  sklad_find_widget_link(found ${target} ${gui})
  if(found)
    message(FATAL_ERROR "${target} links ${found}: it must link no widgets")
  endif()

  sklad_target_source_files(${target} files)
  sklad_refuse_gui_includes(${target} "${files}")
  sklad_check_includes_when_built(${target} "${files}")
endfunction()

# sklad_require_no_documents(TARGET): stops the configuration when TARGET
# links the documents library or one of the cores, directly or through the
# libraries it links: our GUI layer stays below them, and the windows' print
# and save (sklad_document_dialogs) bring the documents to the windows.
function(sklad_require_no_documents target)
  sklad_find_link(found "^sklad_(document|reports_core|app_core|receipts_core)$|xlsxwriter" ${target})
  if(found)
    message(FATAL_ERROR "${target} links ${found}: it must link no documents nor a core")
  endif()
endfunction()
