# Writes LICENSES.txt: the licences of everything the program carries. The web UI's npm packages (the
# bundled typefaces among them) come from generate-license-file over the UI's production dependencies;
# the C++ side's from the Debian copyright files of the libraries the program links against (found with
# readelf and dpkg) and of the header-only libraries compiled into it.
# cmake -DPROGRAM=<corvina> -DUI_DIR=<ui> -DOUTPUT=<LICENSES.txt> -P licenses.cmake
set(work "${OUTPUT}.parts")
file(REMOVE_RECURSE "${work}")
file(MAKE_DIRECTORY "${work}")

execute_process(
  COMMAND "${UI_DIR}/node_modules/.bin/generate-license-file" --input "${UI_DIR}/package.json" --output
          "${work}/npm.txt" --overwrite --ci --eol lf
  WORKING_DIRECTORY "${UI_DIR}" RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT EXISTS "${work}/npm.txt")
  message(FATAL_ERROR "generate-license-file failed: ${out}${err}")
endif()

execute_process(COMMAND readelf -d "${PROGRAM}" RESULT_VARIABLE status OUTPUT_VARIABLE dynamic ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "readelf failed on ${PROGRAM}: ${err}")
endif()
string(REGEX MATCHALL "\\(NEEDED\\)[^[]*\\[[^]]+\\]" needed "${dynamic}")
set(packages nlohmann-json3-dev)
foreach(entry IN LISTS needed)
  string(REGEX REPLACE ".*\\[([^]]+)\\]" "\\1" library "${entry}")
  execute_process(COMMAND dpkg -S "*/${library}" RESULT_VARIABLE status OUTPUT_VARIABLE owners ERROR_QUIET)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "no Debian package holds ${library}")
  endif()
  string(REGEX MATCH "^[^:,]+" package "${owners}")
  list(APPEND packages "${package}")
endforeach()
list(REMOVE_DUPLICATES packages)
list(SORT packages)

set(text "Corvina: licences of the components shipped with the program\n")
string(APPEND text "=============================================================\n\n")
string(APPEND text "Part 1: the web UI's components (npm packages, the Inter, JetBrains Mono and DejaVu typefaces and\n")
string(APPEND text "the KaTeX fonts among them)\n\n")
file(READ "${work}/npm.txt" npm)
string(APPEND text "${npm}\n\n")
string(APPEND text "Part 2: the libraries of the native program (Debian packages)\n\n")
foreach(package IN LISTS packages)
  set(copyright "/usr/share/doc/${package}/copyright")
  if(NOT EXISTS "${copyright}")
    message(FATAL_ERROR "missing ${copyright}")
  endif()
  file(READ "${copyright}" body)
  string(APPEND text "-----------------------------------------------------------------------------\n")
  string(APPEND text "Debian package ${package}\n")
  string(APPEND text "-----------------------------------------------------------------------------\n\n${body}\n")
endforeach()
file(WRITE "${OUTPUT}" "${text}")
file(REMOVE_RECURSE "${work}")
