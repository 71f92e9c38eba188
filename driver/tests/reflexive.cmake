# Reflexive actions of the action module writing back into a place: the
# module's statements and the driver's record sets agree on the road.
tvx_test(zelvz_reflexive_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ReflexiveRoadTest.cpp
    LINKS ZelVz Vz7Corvale VXMACTION qzfixtures qz_testsupport)
