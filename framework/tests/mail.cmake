# The mail objects: SMTP through a real server on loopback (the system
# Python's aiosmtpd, run by the tests) and the pickup directory; what arrives
# is read with GMime, a standard MIME parser.
if(NOT TVX_TESTS)
    return()
endif()

find_package(PkgConfig REQUIRED)
pkg_check_modules(GMIME REQUIRED IMPORTED_TARGET gmime-3.0)
set(tvx_mail_test_files ${CMAKE_CURRENT_LIST_DIR}/mail)
tvx_test(vxframework_mail_tests
    SOURCES ${tvx_mail_test_files}/SendMailTest.cpp ${tvx_mail_test_files}/SmtpSink.cpp
        ${tvx_mail_test_files}/ReceivedMail.cpp
    LINKS vxframework win PkgConfig::GMIME)
target_compile_definitions(vxframework_mail_tests PRIVATE
    TVX_MAIL_TEST_FILES="${tvx_mail_test_files}")
