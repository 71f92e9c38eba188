# The two rich-text converters: HTML to RTF ("HTML2RTF.Converter") on libxml2's
# HTML parser, RTF to HTML ("Convert.HTMLConvert") on our own tokenizer.
find_package(PkgConfig REQUIRED)
pkg_check_modules(RTF_LIBXML2 REQUIRED IMPORTED_TARGET libxml-2.0)
target_link_libraries(com PRIVATE PkgConfig::RTF_LIBXML2)

tvx_test(RtfConverterTests
    SOURCES tests/RtfToHtmlConverterTest.cpp tests/HtmlToRtfConverterTest.cpp
            tests/RtfComponentTest.cpp tests/RtfTokenizerTest.cpp tests/HtmlToRtfStyleTest.cpp
            tests/RtfTestSupport.cpp
    LINKS com PkgConfig::RTF_LIBXML2)
if(TARGET RtfConverterTests)
    target_compile_definitions(RtfConverterTests PRIVATE TVX_SOURCE_DIR_FALLBACK="${PROJECT_SOURCE_DIR}")
    target_include_directories(RtfConverterTests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
endif()

# The fuzzers compile the converters themselves so that libFuzzer sees their coverage.
tvx_fuzzer(RtfToHtmlFuzzer
    SOURCES tests/RtfToHtmlFuzzer.cpp RtfToHtmlConverter.cpp RtfTokenizer.cpp RtfCodePage.cpp
    CORPUS tests/corpus/rtf2html SECONDS 30)
tvx_fuzzer(HtmlToRtfFuzzer
    SOURCES tests/HtmlToRtfFuzzer.cpp HtmlToRtfConverter.cpp HtmlToRtfStyle.cpp RtfCodePage.cpp
            HtmlTagScanner.cpp
    LINKS PkgConfig::RTF_LIBXML2
    CORPUS tests/corpus/html2rtf SECONDS 30)
foreach(fuzzer RtfToHtmlFuzzer HtmlToRtfFuzzer)
    if(TARGET ${fuzzer})
        target_include_directories(${fuzzer} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
    endif()
endforeach()
