// Any text, as statements and as an expression: the interpreter answers with
// a value or a CVBError, within its limits, and never crashes.
#include "VBError.h"
#include "VBInterpreter.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    CVBInterpreter interpreter(20000, 1000, 1L << 20);
    interpreter.SetVariable("Status", CVBValue::MakeString("Open"));
    interpreter.SetVariable("Priority", CVBValue::MakeLong(3));
    interpreter.SetVariable("VX_Attachments",
                            CVBValue::MakeArray({CVBValue::MakeString("a\\b.txt")}));
    try {
        interpreter.Run(text);
    } catch (const CVBError& error) {
        (void)error.Describe();
    }
    try {
        interpreter.Evaluate(text);
    } catch (const CVBError& error) {
        (void)error.Describe();
    }
    return 0;
}
