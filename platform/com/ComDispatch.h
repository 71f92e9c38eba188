#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

// Results of component calls, in the shape of the platform's HRESULTs.
using ComResult = long;
constexpr ComResult kComOk = 0;
constexpr ComResult kComFail = static_cast<ComResult>(0x80004005L);
constexpr ComResult kComInvalidArgument = static_cast<ComResult>(0x80070057L);
constexpr ComResult kComUnknownName = static_cast<ComResult>(0x80020006L);
constexpr ComResult kComClassNotRegistered = static_cast<ComResult>(0x80040154L);

// A component reached by late binding: Boolean properties put by name and
// methods invoked by name with text arguments and a text result. Texts are byte
// strings in the native character set.
//
// Ownership: whoever creates the object owns it; it owns nothing of the caller's.
class IComDispatch {
public:
    virtual ~IComDispatch() = default;

    // kComOk, or kComUnknownName for a property the component does not have.
    virtual ComResult PutProperty(const std::string& name, bool value) = 0;
    // kComOk with `result` set, kComUnknownName for an unknown method, or a
    // failure with GetErrorText() saying why.
    virtual ComResult Invoke(const std::string& method, const std::vector<std::string>& args,
                             std::string& result) = 0;
    virtual std::string GetErrorText() const = 0;
};

using ComFactory = std::function<std::unique_ptr<IComDispatch>()>;

// Creates the component registered under `progId`: kComOk with `object` set, or
// kComClassNotRegistered with `object` empty. Callers treat a missing component
// as a normal answer.
ComResult ComCreateInstance(const std::string& progId, std::unique_ptr<IComDispatch>& object);

// Registers (or replaces) a component; the built-in components register
// themselves when the library loads. Tests unregister one to reach the callers'
// fallbacks and register it again afterwards.
void ComRegisterComponent(const std::string& progId, ComFactory factory);
void ComUnregisterComponent(const std::string& progId);
bool ComIsRegistered(const std::string& progId);

// Registers a built-in component from a static object in its own source file.
class CComRegistration {
public:
    CComRegistration(const char* progId, ComFactory factory);
};
