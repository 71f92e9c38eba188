# Rich text read through the driver from a real place: select statements
# whose rich-text columns arrive converted as the statement asks.
tvx_test(zelvz_richread_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/RichReadTest.cpp
    LINKS ZelVz Vz7Corvale qzfixtures qz_testsupport com)
