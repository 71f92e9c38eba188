/*
 * Serves the converter tests with file access, a scratch directory that lives as long as its
 * object, two outside converters run through the shell, and a reduction of HTML to comparable
 * text. Both runners let the other program leave its result in a file and then read it back with
 * RtfReadFile, so the directory must outlive the call. The file helpers throw on failure, while
 * the runners return the raw result of std::system and leave judging it to the caller.
 */
#include "RtfTestSupport.h"

#include <libxml/HTMLparser.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

std::string RtfFixturePath(const std::string& name) {
    const char* root = std::getenv("TVX_SOURCE_DIR");
    // The environment variable wins over the compiled-in path, so one binary can be pointed at
    // another source tree.
    std::string base = root ? root : TVX_SOURCE_DIR_FALLBACK;
    return base + "/platform/com/tests/data/rtf/" + name;
}

std::string RtfReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    std::stringstream text;
    // Inserting an empty buffer sets failbit on `text`, yet str() still gives "", so an empty file
    // reads as empty and not as an error.
    text << in.rdbuf();
    return text.str();
}

void RtfWriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

CRtfTempDir::CRtfTempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "rtftest.XXXXXX").string();
    // mkdtemp replaces the six X's in place, so it needs a writable buffer, and afterwards
    // `pattern` holds the real name.
    if (!mkdtemp(pattern.data())) {
        throw std::runtime_error("cannot make a temporary directory");
    }
    m_path = pattern;
}

CRtfTempDir::~CRtfTempDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

int RtfRunUnrtf(const std::string& rtfPath, std::string& html, std::string& errors) {
    std::string out = rtfPath + ".unrtf.html";
    std::string err = rtfPath + ".unrtf.err";
    std::string command = "unrtf --html --nopict '" + rtfPath + "' >'" + out + "' 2>'" + err + "'";
    int status = std::system(command.c_str());
    // The shell creates both files before it starts unrtf, so if the program is missing these
    // reads still work and only the status tells.
    html = RtfReadFile(out);
    errors = RtfReadFile(err);
    return status;
}

bool RtfHaveLibreOffice() {
    return std::system("command -v soffice >/dev/null 2>&1") == 0;
}

int RtfRunLibreOffice(const std::string& path, const std::string& filter,
                      const std::string& directory, std::string& converted) {
    const std::string command = "soffice -env:UserInstallation=file://" + directory +
                                "/profile --headless --convert-to '" + filter + "' --outdir '" +
                                directory + "' '" + path + "' >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    std::string stem = std::filesystem::path(path).stem().string();
    // The part before the colon is the extension: "html:Name" gives "html", and a filter without a
    // colon is used whole.
    std::string extension = filter.substr(0, filter.find(':'));
    converted.clear();
    std::string made = directory + "/" + stem + "." + extension;
    if (std::filesystem::exists(made)) {
        converted = RtfReadFile(made);
    }
    return status;
}

std::string RtfCollapseSpace(const std::string& utf8) {
    std::string out;
    bool space = false;
    for (size_t i = 0; i < utf8.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        bool isSpace = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
        if (c == 0xC2 && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) == 0xA0) {
            isSpace = true;
            ++i;
        }
        if (isSpace) {
            // A blank is only remembered here and written before the next visible character, so "
            // a \n b " becomes "a b" with nothing at either end.
            space = !out.empty();
            continue;
        }
        if (space) {
            out += ' ';
            space = false;
        }
        out += static_cast<char>(c);
    }
    return out;
}

std::string RtfHtmlText(const std::string& html, const char* encoding) {
    // HTML_PARSE_IGNORE_ENC makes `encoding` win over a charset named in the document itself.
    htmlDocPtr document =
        htmlReadMemory(html.data(), static_cast<int>(html.size()), nullptr, encoding,
                       HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                           HTML_PARSE_NONET | HTML_PARSE_IGNORE_ENC);
    if (!document) {
        return {};
    }
    std::string text;
    xmlNode* root = xmlDocGetRootElement(document);
    for (xmlNode* node = root ? root->children : nullptr; node; node = node->next) {
        if (node->type == XML_ELEMENT_NODE &&
            xmlStrEqual(node->name, reinterpret_cast<const xmlChar*>("body"))) {
            // The content joins the text of all descendants with nothing between them:
            // "<p>a</p><p>b</p>" gives "ab" unless the markup holds white space there.
            xmlChar* content = xmlNodeGetContent(node);
            if (content) {
                text = reinterpret_cast<const char*>(content);
                xmlFree(content);
            }
        }
    }
    xmlFreeDoc(document);
    return RtfCollapseSpace(text);
}
