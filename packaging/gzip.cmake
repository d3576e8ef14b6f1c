# cmake -DIN=file -DOUT=file.gz -P gzip.cmake: gzip -9n, the compression
# Debian's policy asks of manual pages and changelogs; -n leaves the name
# and time out of the header, so that the same text gives the same bytes.
execute_process(COMMAND gzip -9n -c "${IN}" OUTPUT_FILE "${OUT}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  file(REMOVE "${OUT}")
  message(FATAL_ERROR "gzip -9n failed on ${IN}")
endif()
