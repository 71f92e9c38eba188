# The rich-text read: bodies of real places exported as HTML or plain text.
tvx_test(vzrichtextread_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/RichTextReadTest.cpp
    LINKS Vz7Corvale VzFactory com qzfixtures qz_testsupport)
