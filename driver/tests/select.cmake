# Select statements: selection formulas, sorted selects through internal
# views and record sets fetching typed values, on real places.
tvx_test(zelvz_select_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/SelectFormulaTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/RecordSetFetchTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/SortedSelectTest.cpp
    LINKS ZelVz Vz7Corvale VzDateText qzfixtures qz_testsupport)
