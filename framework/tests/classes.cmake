# The data-access classes, the class factory and the two test drivers: a tiny
# one in classes/ and the SQLite rows driver of ../testdriver, which the
# action module's tests use too. The sources sit in classes/ so that the
# folder's own test glob does not take them.
add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/../testdriver ${CMAKE_CURRENT_BINARY_DIR}/testdriver)
file(GLOB vxframework_classes_test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/classes/*.cpp)
tvx_test(vxframework_classes_tests SOURCES ${vxframework_classes_test_sources}
    LINKS vxframework vxsqlitedriver)
