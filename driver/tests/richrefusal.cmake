# A rich-text body HTML Tidy refuses, read from a real place as XHTML.
tvx_test(zelvz_richrefusal_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/RichRefusalTest.cpp
    LINKS ZelVz Vz7Corvale qzfixtures qz_testsupport)
