# Sources of the sign-in listener and the update download, added to corvina_net.
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
target_sources(corvina_net PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/update_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/minisign.cpp
  ${CMAKE_CURRENT_LIST_DIR}/signin_listener.cpp
  ${CMAKE_CURRENT_LIST_DIR}/update_download.cpp)
target_link_libraries(corvina_net PUBLIC corvina_config corvina_platform PkgConfig::SODIUM OpenSSL::Crypto)

corvina_add_test(NAME minisign_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/minisign_test.cpp LIBS corvina_net)
corvina_add_test(NAME signin_listener_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/signin_listener_test.cpp LIBS corvina_net)
if(CORVINA_TEST_SEAMS)
  # Runs real TLS servers on 127.0.0.1 under the maker's names, which only the test seams allow.
  corvina_add_test(NAME update_download_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/update_download_test.cpp
    LIBS corvina_net OpenSSL::SSL)
  corvina_add_test(NAME update_commands_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/update_commands_test.cpp ${PROJECT_SOURCE_DIR}/host/driver/stdio_runtime.cpp
    LIBS corvina_net corvina_pending_update OpenSSL::SSL)
endif()
