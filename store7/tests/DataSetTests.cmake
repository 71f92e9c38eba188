# The data set's tests: real places built with the place builder, opened
# through the factory as the driver opens them.
tvx_test(vzdataset_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/QueryTest.cpp ${CMAKE_CURRENT_LIST_DIR}/FetchTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/DataSetFormulaTest.cpp
    LINKS Vz7Corvale VzFactory qzfixtures qz_testsupport)
