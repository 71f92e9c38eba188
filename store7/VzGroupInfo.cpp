/*
 * Creates an empty group record whose member count starts at zero.
 */
#include "VzGroupInfo.h"

VzGroupInfo::VzGroupInfo()
    : MemberCount(0) {}

VzGroupInfo::~VzGroupInfo() = default;
