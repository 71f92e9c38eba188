# The action module's framework services: the logger and the system
# catalogue. Their sources sit in actions/ so that the folder's own test glob
# does not take them.
file(GLOB vxframework_actions_test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/actions/*.cpp)
tvx_test(vxframework_actions_tests SOURCES ${vxframework_actions_test_sources} LINKS vxframework)
