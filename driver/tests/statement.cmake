# Statements as the integration server runs them every day: conditions,
# reused statements, values of every SQL type in and out, read back through
# a second connection, on real places.
tvx_test(zelvz_statement_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/StatementRoundTripTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/ValueRoundTripTest.cpp
    LINKS ZelVz Vz7Corvale VzDateText qzfixtures qz_testsupport)
