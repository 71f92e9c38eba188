/*
 * Converts an RTF file into an HTML file behind a method called by name. Invoke checks the method
 * and its arguments, reads the whole input into memory and converts it there, and only then
 * touches the output path. That order is what allows both paths to name the same file.
 */
#include "RtfToHtmlComponent.h"

#include "RtfToHtmlConverter.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const CComRegistration kRegistration("Convert.HTMLConvert",
                                     [] { return std::make_unique<CRtfToHtmlComponent>(); });

bool ReadWholeFile(const std::string& path, std::string& text) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        return false;
    }
    char buffer[65536];
    size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        text.append(buffer, count);
    }
    // fread returns 0 both at the end of the file and on an error; only ferror tells them apart.
    bool ok = !std::ferror(file);
    std::fclose(file);
    return ok;
}

// Writes beside `path` and renames over it, so a failed write never leaves a
// half-written file in its place.
bool ReplaceFile(const std::string& path, const std::string& text) {
    // The temporary file shares the directory of `path`, because rename cannot move a file across
    // file systems. mkstemp overwrites the six X characters in this string.
    std::string temporary = path + ".XXXXXX";
    int descriptor = mkstemp(temporary.data());
    if (descriptor < 0) {
        return false;
    }
    struct stat existing;
    // mkstemp creates the file for its owner only, so an existing target's permissions are carried
    // over before the rename.
    if (stat(path.c_str(), &existing) == 0) {
        fchmod(descriptor, existing.st_mode & 07777);
    }
    FILE* file = fdopen(descriptor, "wb");
    if (!file) {
        // Without a stream nothing else would close the descriptor; once fdopen succeeds, fclose
        // does it.
        close(descriptor);
        unlink(temporary.c_str());
        return false;
    }
    bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // Buffered data may reach the disk only now, so a full disk can first show here. fclose stands
    // on the left so that it runs even after a short write.
    ok = std::fclose(file) == 0 && ok;
    if (ok) {
        ok = std::rename(temporary.c_str(), path.c_str()) == 0;
    }
    if (!ok) {
        unlink(temporary.c_str());
    }
    return ok;
}

} // namespace

ComResult CRtfToHtmlComponent::PutProperty(const std::string& name, bool) {
    m_errorText = "Convert.HTMLConvert has no property \"" + name + "\".";
    return kComUnknownName;
}

ComResult CRtfToHtmlComponent::Invoke(const std::string& method,
                                      const std::vector<std::string>& args, std::string& result) {
    result.clear();
    m_errorText.clear();
    if (strcasecmp(method.c_str(), "HTMLConvert") != 0) {
        m_errorText = "Convert.HTMLConvert has no method \"" + method + "\".";
        return kComUnknownName;
    }
    if (args.size() != 2) {
        m_errorText = "HTMLConvert takes two arguments: the input path and the output path.";
        return kComInvalidArgument;
    }
    try {
        std::string rtf;
        if (args[0].empty() || !ReadWholeFile(args[0], rtf)) {
            return Fail("The RTF file \"" + args[0] + "\" cannot be read.");
        }
        std::string html;
        CRtfToHtmlConverter converter;
        if (!converter.Convert(rtf, html)) {
            return Fail(converter.GetErrorText());
        }
        if (args[1].empty() || !ReplaceFile(args[1], html)) {
            return Fail("The HTML file \"" + args[1] + "\" cannot be written.");
        }
    } catch (const std::exception& error) {
        return Fail(std::string("The RTF file could not be converted: ") + error.what());
    }
    result = "0";
    return kComOk;
}

ComResult CRtfToHtmlComponent::Fail(const std::string& text) {
    m_errorText = text;
    return kComFail;
}
