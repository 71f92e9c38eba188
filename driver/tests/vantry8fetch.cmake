# Selects over version-8 tables: folder paths of the tree reach the rows.
tvx_test(zelvz_vantry8_fetch_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/Vantry8FetchTest.cpp
    LINKS ZelVz Vz7Corvale qzfixtures qz_testsupport)
