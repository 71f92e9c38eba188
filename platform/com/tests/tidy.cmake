# HTML Tidy cleaner on libtidy: its tests.
find_package(PkgConfig REQUIRED)
pkg_check_modules(TIDY REQUIRED IMPORTED_TARGET tidy)
target_link_libraries(com PRIVATE PkgConfig::TIDY)

tvx_test(tidy_test SOURCES tests/TidyCleanerTest.cpp LINKS com)
