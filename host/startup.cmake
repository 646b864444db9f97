# Start-up, the pending update, the desktop shell and the built-in services. Included at the end of host/CMakeLists.txt, once the framework exists.
corvina_add_test(NAME launch_link_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/launch_link_test.cpp LIBS corvina_base)

add_library(corvina_pending_update STATIC ${CMAKE_CURRENT_LIST_DIR}/pending_update.cpp)
target_link_libraries(corvina_pending_update PUBLIC corvina_base corvina_platform corvina_net corvina_config)
# The running version, known before the configuration is built (the pending update comes first).
target_compile_definitions(corvina_pending_update PUBLIC CORVINA_APP_VERSION="${PROJECT_VERSION}")
corvina_add_test(NAME pending_update_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/pending_update_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/driver/stdio_runtime.cpp LIBS corvina_pending_update corvina_config)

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
