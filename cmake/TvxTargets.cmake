# Helpers that give every target of the project the same shape.
#
#   tvx_library(name SHARED|STATIC SOURCES ... [PUBLIC_LINKS ...] [PRIVATE_LINKS ...])
#       the folder's top is the public include directory.
#   tvx_test(name SOURCES ... LINKS ...)          a GoogleTest program discovered by CTest
#   tvx_fuzzer(name SOURCES ... LINKS ... [CORPUS dir] [SECONDS n])
#       a libFuzzer program (clang, TVX_FUZZ); CTest replays the corpus and fuzzes n seconds
#   tvx_benchmark(name SOURCES ... LINKS ...)     a Google Benchmark program (TVX_BENCH);
#       name it <area>_bench so that scripts/bench runs it

function(tvx_library name kind)
    cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_LINKS;PRIVATE_LINKS" ${ARGN})
    add_library(${name} ${kind} ${ARG_SOURCES})
    # Installed, every public header lies in one folder.
    target_include_directories(${name} PUBLIC $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}>
                                              $<INSTALL_INTERFACE:include/tvx>)
    target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LINKS} PRIVATE ${ARG_PRIVATE_LINKS})
    # What an installed library's pkg-config file requires.
    set_property(TARGET ${name} PROPERTY TVX_PUBLIC_LINKS ${ARG_PUBLIC_LINKS})
    tvx_apply_warnings(${name})
endfunction()

function(tvx_test name)
    if(NOT TVX_TESTS)
        return()
    endif()
    cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LINKS} GTest::gtest GTest::gmock GTest::gtest_main)
    # Tests find their fixtures and data from the source tree the build knows.
    target_compile_definitions(${name} PRIVATE TVX_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/testsupport)
    tvx_apply_warnings(${name})
    # Users that tests make get their password hashes at the library's
    # minimum cost: the same algorithm, far less time and memory.
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "TVX_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
        ENVIRONMENT_MODIFICATION "QZ_PASSWORD_COST=set:minimum")
endfunction()

function(tvx_fuzzer name)
    if(NOT TVX_FUZZ OR NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        return()
    endif()
    cmake_parse_arguments(ARG "" "CORPUS;SECONDS" "SOURCES;LINKS" ${ARGN})
    if(NOT ARG_SECONDS)
        set(ARG_SECONDS 30)
    endif()
    add_executable(${name} ${ARG_SOURCES})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${name} PRIVATE ${ARG_LINKS})
    tvx_apply_warnings(${name})
    if(TVX_TESTS AND ARG_CORPUS)
        set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_CORPUS})
        # Found inputs stay in the repository corpus as regression cases; the run
        # writes new ones to a scratch directory so the tree stays clean.
        add_test(NAME ${name}.regressions COMMAND ${name} -runs=0 ${corpus})
        add_test(NAME ${name}.fuzz
            COMMAND ${name} -max_total_time=${ARG_SECONDS} -timeout=10 -rss_limit_mb=2048
                    -print_final_stats=1 ${CMAKE_CURRENT_BINARY_DIR}/${name}.scratch ${corpus})
        file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/${name}.scratch)
    endif()
endfunction()

function(tvx_benchmark name)
    if(NOT TVX_BENCH)
        return()
    endif()
    cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LINKS} benchmark::benchmark)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
    tvx_apply_warnings(${name})
endfunction()
