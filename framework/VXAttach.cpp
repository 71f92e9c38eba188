#include "VXAttach.h"

#include <sys/stat.h>

CVXAttach::CVXAttach(VXAttachType type)
    : m_type(type) {}

CVXAttach::~CVXAttach() = default;

unsigned short CVXAttach::GetVersionCount() const {
    // The count is a 16-bit number for the writers; more versions than that
    // are never listed.
    return m_versions.size() > 0xFFFF ? 0xFFFF : static_cast<unsigned short>(m_versions.size());
}

CVXAttach* CVXAttach::GetVersion(unsigned short index) const {
    return index < m_versions.size() ? m_versions[index].get() : nullptr;
}

void CVXAttach::AddVersion(CVXAttach* version) {
    if (version != nullptr) {
        m_versions.emplace_back(version);
    }
}

std::uint64_t GetFileSize(const char* path) {
    struct stat info {};
    if (path == nullptr || stat(path, &info) != 0 || !S_ISREG(info.st_mode)) {
        return 0;
    }
    return static_cast<std::uint64_t>(info.st_size);
}
