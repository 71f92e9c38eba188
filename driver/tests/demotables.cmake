# Every table of both demo places: a select of all columns, by both roads.
tvx_test(zelvz_demotables_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/DemoTablesTest.cpp
    LINKS ZelVz Vz7Corvale qzfixtures qz_testsupport)
