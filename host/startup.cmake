# Start-up, the desktop shell and the built-in services. Included at the end of host/CMakeLists.txt, once the framework exists.
corvina_add_test(NAME launch_link_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/launch_link_test.cpp LIBS corvina_base)

add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/framework/services ${CMAKE_CURRENT_BINARY_DIR}/framework/services)

pkg_check_modules(APPINDICATOR REQUIRED IMPORTED_TARGET ayatana-appindicator3-0.1)
pkg_check_modules(KEYBINDER REQUIRED IMPORTED_TARGET keybinder-3.0)
add_library(corvina_desktop_shell STATIC ${CMAKE_CURRENT_LIST_DIR}/desktop_shell.cpp)
target_link_libraries(corvina_desktop_shell PUBLIC corvina_builtin_services corvina_framework
  PkgConfig::APPINDICATOR PkgConfig::KEYBINDER)

target_link_libraries(corvina PRIVATE corvina_desktop_shell corvina_builtin_services corvina_pending_update
  corvina_permissions)
# Every built-in command call is checked against the permission table.
target_link_libraries(corvina_framework PUBLIC corvina_permissions)
