# The rich-text object with the real converters and HTML Tidy.
tvx_test(zelvz_rtf_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/RtfTest.cpp LINKS ZelVz com)
