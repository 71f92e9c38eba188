# Component registry by ProgID.
tvx_test(registry_test SOURCES tests/ComRegistryTest.cpp LINKS com)
