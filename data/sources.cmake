# The sources of the data library, named once for the program's build and for
# the fuzz targets' own build (tests/fuzz), which compiles them instrumented.
set(SKLAD_DATA_SOURCES
  dbf.h dbf_file.h dbf_text.h
  backup.cpp backup.h
  dbf_header.cpp
  dbf_records.cpp
  dbf_value.cpp
  dbf_codepage.cpp dbf_codepage.h
  dbf_lock.cpp dbf_lock.h
  delimited.cpp delimited.h
  demo.cpp demo.h
  digits.cpp digits.h
  errors.cpp errors.h
  dataset.cpp dataset.h dataset_state.cpp dataset_state.h field.cpp
  field_reads.h
  query.cpp query.h
  services.cpp services.h
  sql_filter.cpp sql_filter.h
  sql_parser.cpp sql_parser.h
  string_table.cpp string_table.h
  table.cpp table.h
  tables.cpp tables.h
  texttable.cpp texttable.h
  value.cpp value.h
  whole_file.cpp whole_file.h)
list(TRANSFORM SKLAD_DATA_SOURCES PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
