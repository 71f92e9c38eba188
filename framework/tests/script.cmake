# The script engine in both languages; its sources sit in script/ so that the
# folder's own test glob does not take them.
file(GLOB vxframework_script_test_sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_LIST_DIR}/script/*Test.cpp)
tvx_test(vxframework_script_tests SOURCES ${vxframework_script_test_sources} LINKS vxframework)

# The VBScript interpreter's sources are compiled into the fuzzer, instead of
# linking the library, so that libFuzzer sees their coverage.
file(GLOB vxframework_vbscript_sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_LIST_DIR}/../vbscript/*.cpp)
tvx_fuzzer(vbscript_fuzzer
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/script/VBScriptFuzzer.cpp ${vxframework_vbscript_sources}
    LINKS win
    CORPUS corpus/vbscript
    SECONDS 30)
if(TARGET vbscript_fuzzer)
    target_include_directories(vbscript_fuzzer PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../vbscript)
endif()
