// Feeds arbitrary bytes to the catalogue loader: every input must load or be
// refused with a message, never crash or leak.
#include "VXSysCats.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The loader reads a file by name: an anonymous one, so no run leaves a
    // file behind however the fuzzer ends.
    static const int fd = memfd_create("catalogue-fuzz", 0);
    static const std::string path = "/proc/self/fd/" + std::to_string(fd);
    if (fd < 0 || ftruncate(fd, 0) != 0 ||
        pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) {
        return 0;
    }
    CVXSysCats cats;
    if (cats.Load(path.c_str()) != 0 && cats.GetErrorMessage().IsEmpty()) {
        __builtin_trap(); // a refusal always says why
    }
    return 0;
}
