# The check of cmake/no_widgets.cmake that a library without widgets includes
# no header of our GUI layer or of a window: each line below, alone in a
# source, is refused or let through as it says. Run by ctest as a script.
cmake_minimum_required(VERSION 3.25)

set(refused
  [[#include "ui/messages.h"]]
  [[#  include <ui/widgets.h>]]
  [[  #include "app/Unit1.h"]]
  [[#include "receipts/Unit5.h"]]
  [[#include "reports/Unit3.h"]]
  [[#include "../Unit5.h"]]
  [[#include "../../ui/guard.h"]]
  [[#include "Unit2.h"]])
set(allowed
  [[#include "data/query.h"]]
  [[#include "reports/core/statement.h"]]
  [[#include "reports/document/csv.h"]]
  [[#include "app/core/balance_save.h"]]
  [[#include "receipts/core/receipts.h"]]
  [[// The window (see #include "ui/messages.h") asks the question.]]
  [[#include <QUiLoader>]])

set(work "${CMAKE_CURRENT_BINARY_DIR}/gui_includes_test")
file(MAKE_DIRECTORY "${work}")
set(failures 0)
foreach(kind refused allowed)
  foreach(line IN LISTS ${kind})
    file(WRITE "${work}/source.cpp" "#include \"data/dbf.h\"\n${line}\n\nint x;\n")
    file(WRITE "${work}/sources.txt" "${work}/source.cpp\n")
    file(REMOVE "${work}/stamp")
    execute_process(
      COMMAND ${CMAKE_COMMAND} -DSKLAD_TARGET=planted -DSKLAD_SOURCE_LIST=${work}/sources.txt
              -DSKLAD_STAMP=${work}/stamp -P ${SKLAD_SOURCE_DIR}/cmake/no_widgets.cmake
      RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE error)
    if(kind STREQUAL "refused" AND result EQUAL 0)
      message(SEND_ERROR "let through: ${line}")
      math(EXPR failures "${failures} + 1")
    elseif(kind STREQUAL "allowed" AND NOT result EQUAL 0)
      message(SEND_ERROR "refused: ${line}\n${error}")
      math(EXPR failures "${failures} + 1")
    elseif(kind STREQUAL "refused" AND NOT error MATCHES "planted must include no GUI or window header")
      message(SEND_ERROR "refused without saying why: ${line}\n${error}")
      math(EXPR failures "${failures} + 1")
    endif()
  endforeach()
endforeach()
if(failures)
  message(FATAL_ERROR "${failures} include lines judged wrongly")
endif()
