# The driver's session, database and tables over real places.
tvx_test(zelvz_connection_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ConnectionTest.cpp ${CMAKE_CURRENT_LIST_DIR}/TableTest.cpp
    LINKS ZelVz Vz7Corvale qzcommon qzfixtures qz_testsupport)
