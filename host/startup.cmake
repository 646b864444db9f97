# Start-up, the desktop shell and the built-in services. Included at the end of host/CMakeLists.txt, once the framework exists.
corvina_add_test(NAME launch_link_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/launch_link_test.cpp LIBS corvina_base)

add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/framework/services ${CMAKE_CURRENT_BINARY_DIR}/framework/services)

add_library(corvina_desktop_shell STATIC ${CMAKE_CURRENT_LIST_DIR}/desktop_shell.cpp)
target_link_libraries(corvina_desktop_shell PUBLIC corvina_builtin_services corvina_framework corvina_platform_gui)

target_link_libraries(corvina PRIVATE corvina_desktop_shell corvina_builtin_services corvina_pending_update
  corvina_permissions)
# Every built-in command call is checked against the permission table.
target_link_libraries(corvina_framework PUBLIC corvina_permissions)

# Every host command of the program in one registration, used by start-up and by the command list.
add_library(corvina_program_commands STATIC ${CMAKE_CURRENT_LIST_DIR}/program_commands.cpp)
target_link_libraries(corvina_program_commands PUBLIC corvina_core corvina_desktop_gui corvina_pending_update
  corvina_desktop_shell)
target_link_libraries(corvina PRIVATE corvina_program_commands)

# The build writes the names of the registered host commands to host-commands.json; the page's command
# map is checked against that list (command_map_test), and the end-to-end test against the program.
add_executable(corvina-command-names ${CMAKE_CURRENT_LIST_DIR}/command_names.cpp
  ${CMAKE_CURRENT_LIST_DIR}/testing/stdio_runtime.cpp)
target_link_libraries(corvina-command-names PRIVATE corvina_program_commands)
set(HOST_COMMAND_LIST ${CMAKE_CURRENT_BINARY_DIR}/host-commands.json)
add_custom_command(OUTPUT ${HOST_COMMAND_LIST}
  COMMAND corvina-command-names > ${HOST_COMMAND_LIST}
  DEPENDS corvina-command-names
  COMMENT "Listing the registered host commands")
add_custom_target(corvina_command_list ALL DEPENDS ${HOST_COMMAND_LIST})
if(CORVINA_BUILD_TESTS)
  add_test(NAME command_map_test
    COMMAND npx vitest run host/commands.contract.test.ts
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}/ui)
  set_tests_properties(command_map_test PROPERTIES ENVIRONMENT "CORVINA_HOST_COMMANDS=${HOST_COMMAND_LIST}")
endif()
