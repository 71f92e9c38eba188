# The WHERE parser, the value conversion and the list splitting; their sources
# sit in parser/ so that the folder's own test glob does not take them twice.
tvx_test(vxframework_parser_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/parser/PredicateParserTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/parser/ConvertFieldValueTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/parser/NextElementTest.cpp
    LINKS vxframework)
# The parser's sources are compiled into the fuzzer, instead of linking the
# library, so that libFuzzer sees their coverage.
tvx_fuzzer(where_parser_fuzzer
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/parser/PredicateParserFuzzer.cpp
            ${CMAKE_CURRENT_LIST_DIR}/../PredicateParser.cpp
            ${CMAKE_CURRENT_LIST_DIR}/../VXNode.cpp
            ${CMAKE_CURRENT_LIST_DIR}/../DateTimeText.cpp
    LINKS afx
    CORPUS corpus/where
    SECONDS 30)
if(TARGET where_parser_fuzzer)
    target_include_directories(where_parser_fuzzer PRIVATE ${CMAKE_CURRENT_LIST_DIR}/..)
endif()
