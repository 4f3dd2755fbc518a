# The arrows between the windows and our GUI layer point one way: the main
# window includes the other windows' headers and hands them what they use of
# it when they are created, so no source of receipts/ or reports/ includes
# the main window's header (app/Unit…); our GUI layer (ui/) includes no
# window nor the documents. Run by ctest as a script.
cmake_minimum_required(VERSION 3.25)

# An #include in quotes or brackets, also through a relative path ("../app/Unit1.h").
set(lead "^[ \t]*#[ \t]*include[ \t]*[\"<](\\.\\./)*")
set(checks
  "receipts|${lead}app/Unit"
  "reports|${lead}app/Unit"
  "ui|${lead}(app/Unit|receipts/Unit|reports/Unit|reports/document)")

set(found "")
foreach(check IN LISTS checks)
  string(REPLACE "|" ";" parts "${check}")
  list(POP_FRONT parts folder)
  list(JOIN parts "|" pattern)
  file(GLOB_RECURSE files "${SKLAD_SOURCE_DIR}/${folder}/*.cpp" "${SKLAD_SOURCE_DIR}/${folder}/*.h")
  foreach(file IN LISTS files)
    file(STRINGS "${file}" lines REGEX "${pattern}")
    foreach(line IN LISTS lines)
      string(STRIP "${line}" line)
      file(RELATIVE_PATH shown "${SKLAD_SOURCE_DIR}" "${file}")
      list(APPEND found "  ${shown}: ${line}")
    endforeach()
  endforeach()
endforeach()
if(found)
  list(JOIN found "\n" shown)
  message(FATAL_ERROR "includes against the layers:\n${shown}")
endif()
