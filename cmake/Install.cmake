# What `cmake --install` puts in place: the program, its icon and a desktop entry that registers the
# tamrik-kvx: link scheme, so a hand-off link opened in the browser starts (or reaches) the program.
include(GNUInstallDirs)

install(TARGETS corvina RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The licence notices of everything the program carries, beside it in the installation folder, where
# the About text points.
set(CORVINA_LICENSES ${PROJECT_BINARY_DIR}/LICENSES.txt)
add_custom_command(
  OUTPUT ${CORVINA_LICENSES}
  COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:corvina> -DUI_DIR=${PROJECT_SOURCE_DIR}/ui
          -DOUTPUT=${CORVINA_LICENSES} -P ${PROJECT_SOURCE_DIR}/cmake/licenses.cmake
  DEPENDS corvina ${PROJECT_SOURCE_DIR}/cmake/licenses.cmake ${PROJECT_SOURCE_DIR}/ui/package.json
          ${PROJECT_SOURCE_DIR}/ui/package-lock.json
  COMMENT "Collecting the licences of the shipped components"
  VERBATIM)
add_custom_target(corvina_licenses ALL DEPENDS ${CORVINA_LICENSES})
install(FILES ${CORVINA_LICENSES} DESTINATION ${CMAKE_INSTALL_BINDIR})
# The entry names the program by its full path under the prefix given at install time
# (`cmake --install --prefix` may differ from the configured one).
install(CODE "set(CORVINA_ENTRY_TEMPLATE \"${PROJECT_SOURCE_DIR}/dist/linux/corvina.desktop.in\")
  set(CORVINA_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
  set(CORVINA_DATADIR \"${CMAKE_INSTALL_DATADIR}\")")
install(CODE [[
  if(IS_ABSOLUTE "${CORVINA_BINDIR}")
    set(CORVINA_INSTALLED_PROGRAM "${CORVINA_BINDIR}/corvina")
  else()
    set(CORVINA_INSTALLED_PROGRAM "${CMAKE_INSTALL_PREFIX}/${CORVINA_BINDIR}/corvina")
  endif()
  set(entry "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${CORVINA_DATADIR}/applications/corvina.desktop")
  message(STATUS "Installing: ${entry}")
  configure_file("${CORVINA_ENTRY_TEMPLATE}" "${entry}" @ONLY)
]])
install(FILES ${PROJECT_SOURCE_DIR}/dist/linux/corvina.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# The desktop's scheme-handler cache (mimeinfo.cache) and the icon cache are rebuilt for the prefix
# installed into; without the tools (a bare build machine) the entry still works once the desktop
# rebuilds its caches itself.
install(CODE [[
  set(applications "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${CORVINA_DATADIR}/applications")
  find_program(UPDATE_DESKTOP_DATABASE update-desktop-database)
  if(UPDATE_DESKTOP_DATABASE)
    execute_process(COMMAND ${UPDATE_DESKTOP_DATABASE} -q "${applications}" RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(WARNING "update-desktop-database failed for ${applications}")
    endif()
  else()
    message(STATUS "update-desktop-database not found: the tamrik-kvx scheme is registered at the next cache rebuild")
  endif()
  find_program(GTK_UPDATE_ICON_CACHE gtk-update-icon-cache)
  set(icons "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${CORVINA_DATADIR}/icons/hicolor")
  if(GTK_UPDATE_ICON_CACHE AND EXISTS "${icons}/index.theme")
    execute_process(COMMAND ${GTK_UPDATE_ICON_CACHE} -q -t "${icons}")
  endif()
]])

if(CORVINA_BUILD_TESTS)
  add_test(NAME desktop_entry_registers_link_scheme
           COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${PROJECT_BINARY_DIR} -P ${PROJECT_SOURCE_DIR}/cmake/desktop_entry_test.cmake)
  set_tests_properties(desktop_entry_registers_link_scheme PROPERTIES LABELS install TIMEOUT 120)
endif()
