# The action module's framework services: the logger and the system
# catalogue. Their sources sit in actions/ so that the folder's own test glob
# does not take them.
file(GLOB vxframework_actions_test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/actions/*.cpp)
tvx_test(vxframework_actions_tests SOURCES ${vxframework_actions_test_sources} LINKS vxframework)
# The loader's sources are compiled into the fuzzer so that libFuzzer sees
# their coverage.
tvx_fuzzer(catalogue_fuzzer
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/actions/fuzz/CatalogueFuzzer.cpp
            ${CMAKE_CURRENT_LIST_DIR}/../VXSysCats.cpp
            ${CMAKE_CURRENT_LIST_DIR}/../VXActionDef.cpp
            ${CMAKE_CURRENT_LIST_DIR}/../VXDataSourceDef.cpp
    LINKS afx
    CORPUS corpus/catalogue
    SECONDS 20)
if(TARGET catalogue_fuzzer)
    target_include_directories(catalogue_fuzzer PRIVATE ${CMAKE_CURRENT_LIST_DIR}/..)
endif()
