# The write side: values converted for the store, inserts, updates and
# deletes, long values in pieces, native scripts, attachments and table
# creation, on real places.
tvx_test(zelvz_write_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/WriteStatementTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/WriteRecordSetTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/CreateTableTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/WriteRoundTripTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/ReadThenWriteTest.cpp
    LINKS ZelVz Vz7Corvale VzDateText qzfixtures qz_testsupport)
