#include "ModuleState.h"

#include <cstring>
#include <dlfcn.h>
#include <link.h>

namespace {

struct ModuleSearch {
    const char* fileName; // null: the executable
    const void* address;  // an address inside the module found, null until found
};

const char* LastPathComponent(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

// An address inside the module's first loaded segment.
const void* FirstSegment(const dl_phdr_info* info) {
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        if (info->dlpi_phdr[i].p_type == PT_LOAD) {
            // NOLINTNEXTLINE(performance-no-int-to-ptr): the loader's addresses are integers
            return reinterpret_cast<const void*>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);
        }
    }
    return nullptr;
}

int VisitModule(dl_phdr_info* info, std::size_t, void* data) {
    auto* search = static_cast<ModuleSearch*>(data);
    // The first module visited is always the executable.
    const bool match = search->fileName == nullptr ||
                       (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0' &&
                        std::strcmp(LastPathComponent(info->dlpi_name), search->fileName) == 0);
    if (!match) {
        return 0;
    }
    search->address = FirstSegment(info);
    return 1;
}

} // namespace

HINSTANCE AfxModuleFromAddress(const void* address) {
    Dl_info info{};
    if (address == nullptr || dladdr(address, &info) == 0) {
        return nullptr;
    }
    return info.dli_fbase;
}

HINSTANCE GetModuleHandle(const char* fileName) {
    ModuleSearch search{fileName, nullptr};
    dl_iterate_phdr(VisitModule, &search);
    // The handle is the module's base as dladdr reports it, so that it equals
    // what AfxModuleFromAddress gives for any address inside the module.
    return AfxModuleFromAddress(search.address);
}
