#include "QzNames.h"

#include "QzNoteData.h"

namespace {

std::string TrimBlanks(const std::string& text) {
    const std::size_t begin = text.find_first_not_of(' ');
    if (begin == std::string::npos) {
        return "";
    }
    return text.substr(begin, text.find_last_not_of(' ') - begin + 1);
}

// One part without its label, when it has one of the name labels.
std::string Unlabelled(const std::string& part) {
    const std::size_t equals = part.find('=');
    if (equals == std::string::npos) {
        return part;
    }
    const std::string label = TrimBlanks(part.substr(0, equals));
    for (const char* known : {"CN", "OU", "O", "C"}) {
        if (QzNameEquals(label, known)) {
            return TrimBlanks(part.substr(equals + 1));
        }
    }
    return part;
}

} // namespace

std::string QzNames::Abbreviate(const std::string& name) {
    std::string abbreviated;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = name.find('/', start);
        const std::string part =
            name.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        abbreviated += (start == 0 ? "" : "/") + Unlabelled(TrimBlanks(part));
        if (slash == std::string::npos) {
            return abbreviated;
        }
        start = slash + 1;
    }
}

std::string QzNames::CommonName(const std::string& name) {
    const std::string abbreviated = Abbreviate(name);
    return abbreviated.substr(0, abbreviated.find('/'));
}

bool QzNames::Same(const std::string& a, const std::string& b) {
    return QzNameEquals(Abbreviate(a), Abbreviate(b));
}
