# Sources of the sign-in listener and the update download, added to corvina_net.
target_sources(corvina_net PRIVATE ${CMAKE_CURRENT_LIST_DIR}/update_commands.cpp)
