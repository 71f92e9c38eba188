#pragma once

#include <string>

// The forms of a hierarchical name of a user, a server or a group:
// "CN=Ann Lee/O=Harbour" (canonical) and "Ann Lee/Harbour" (abbreviated) are
// one name, whose common name is "Ann Lee". A flat name ("Harbour Team",
// "LocalDomainServers", a role "[h_Managers]") is its own abbreviation.
// Comparisons ignore ASCII case and blanks around the parts.
class QzNames {
public:
    // The parts without their "CN=", "OU=", "O=" or "C=" labels, joined by "/".
    static std::string Abbreviate(const std::string& name);
    // The first part of the abbreviation.
    static std::string CommonName(const std::string& name);
    // True when both are one name in any of its forms.
    static bool Same(const std::string& a, const std::string& b);
};
