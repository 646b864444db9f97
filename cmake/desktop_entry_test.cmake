# Installs the build into a temporary prefix and asks the desktop's own tool which program handles
# tamrik-kvx: links there. Run by CTest: cmake -DBUILD_DIR=<build> -P desktop_entry_test.cmake
string(RANDOM LENGTH 8 suffix)
set(prefix "${BUILD_DIR}/install-test-${suffix}")
file(REMOVE_RECURSE "${prefix}")

function(fail text)
  file(REMOVE_RECURSE "${prefix}")
  message(FATAL_ERROR "${text}")
endfunction()

execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}"
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  fail("cmake --install failed: ${out}${err}")
endif()

foreach(file bin/corvina bin/LICENSES.txt share/applications/corvina.desktop share/icons/hicolor/scalable/apps/corvina.svg
             share/applications/mimeinfo.cache)
  if(NOT EXISTS "${prefix}/${file}")
    fail("missing after install: ${file}")
  endif()
endforeach()

# The licence notices beside the program name the web UI's packages, the bundled typefaces and the
# native libraries.
file(READ "${prefix}/bin/LICENSES.txt" licences)
foreach(component " - react@" " - @fontsource/inter@" " - @fontsource/jetbrains-mono@" " - dejavu-fonts-ttf@"
                  "SIL OPEN FONT LICENSE" "Debian package libwebkit2gtk-4.1-0" "Debian package libsqlite3-0"
                  "Debian package nlohmann-json3-dev")
  string(FIND "${licences}" "${component}" at)
  if(at EQUAL -1)
    fail("LICENSES.txt does not name ${component}")
  endif()
endforeach()

file(READ "${prefix}/share/applications/corvina.desktop" entry)
if(NOT entry MATCHES "\nExec=${prefix}/bin/corvina %u\n")
  fail("Exec line does not start the installed program with the link:\n${entry}")
endif()
if(NOT entry MATCHES "\nMimeType=x-scheme-handler/tamrik-kvx;\n")
  fail("MimeType line missing:\n${entry}")
endif()

find_program(DESKTOP_FILE_VALIDATE desktop-file-validate)
if(DESKTOP_FILE_VALIDATE)
  execute_process(COMMAND ${DESKTOP_FILE_VALIDATE} "${prefix}/share/applications/corvina.desktop"
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    fail("desktop-file-validate: ${out}${err}")
  endif()
endif()

# A desktop-neutral environment that sees only the temporary prefix.
find_program(XDG_MIME xdg-mime REQUIRED)
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env --unset=XDG_CURRENT_DESKTOP --unset=KDE_FULL_SESSION --unset=GNOME_DESKTOP_SESSION_ID
          --unset=DESKTOP_SESSION --unset=XDG_MENU_PREFIX
          "XDG_DATA_HOME=${prefix}/home-data" "XDG_CONFIG_HOME=${prefix}/home-config" "XDG_CONFIG_DIRS=${prefix}/etc-xdg"
          "XDG_DATA_DIRS=${prefix}/share" "HOME=${prefix}"
          ${XDG_MIME} query default x-scheme-handler/tamrik-kvx
  RESULT_VARIABLE status OUTPUT_VARIABLE handler ERROR_VARIABLE err OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT status EQUAL 0 OR NOT handler STREQUAL "corvina.desktop")
  fail("xdg-mime query default x-scheme-handler/tamrik-kvx gave '${handler}' (status ${status}) ${err}")
endif()

file(REMOVE_RECURSE "${prefix}")
message(STATUS "tamrik-kvx links open corvina.desktop")
