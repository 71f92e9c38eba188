// Feeds arbitrary bytes to the catalogue loader: every input must load or be
// refused with a message, never crash or leak.
#include "VXSysCats.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = "/tmp/catalogue-fuzz-" + std::to_string(getpid()) + ".json";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return 0;
    }
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    CVXSysCats cats;
    if (cats.Load(path.c_str()) != 0 && cats.GetErrorMessage().IsEmpty()) {
        __builtin_trap(); // a refusal always says why
    }
    return 0;
}
