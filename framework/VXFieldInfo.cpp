/*
 * Resets a descriptor to its member defaults without freeing its buffers.
 */
#include "VXFieldInfo.h"

void InitializeVXField(tagVXFieldInfo& info) {
    info = tagVXFieldInfo{};
}
