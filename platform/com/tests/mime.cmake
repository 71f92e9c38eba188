# MIME decoder component on GMime: its tests and its fuzzer.
find_package(PkgConfig REQUIRED)
pkg_check_modules(GMIME REQUIRED IMPORTED_TARGET gmime-3.0)
target_link_libraries(com PRIVATE PkgConfig::GMIME win)

tvx_test(mime_test SOURCES tests/MimeDecoderTest.cpp LINKS com)
tvx_fuzzer(mime_fuzzer SOURCES tests/MimeDecoderFuzzer.cpp LINKS com
    CORPUS tests/corpus/mime SECONDS 30)
