# Sources of the sign-in listener and the update download, added to corvina_net.
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
target_sources(corvina_net PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/update_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/minisign.cpp)
target_link_libraries(corvina_net PUBLIC PkgConfig::SODIUM)

corvina_add_test(NAME minisign_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/minisign_test.cpp LIBS corvina_net corvina_config)
