# The WHERE parser, the value conversion and the list splitting; their sources
# sit in parser/ so that the folder's own test glob does not take them twice.
tvx_test(vxframework_parser_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/parser/PredicateParserTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/parser/ConvertFieldValueTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/parser/NextElementTest.cpp
    LINKS vxframework)
tvx_fuzzer(where_parser_fuzzer
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/parser/PredicateParserFuzzer.cpp
    LINKS vxframework
    CORPUS corpus/where
    SECONDS 30)
