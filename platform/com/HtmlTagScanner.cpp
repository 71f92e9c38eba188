/*
 * Walks a borrowed text with one cursor, m_pos, that Next, ReadAttributes and SkipRawText share
 * and that moves only forward. Next finds a '<', classifies what follows and, for a start or end
 * tag, hands the cursor to ReadAttributes, which leaves it just past the tag. Next never skips raw
 * text by itself, so a caller that wants that calls SkipRawText before asking for another tag.
 */
#include "HtmlTagScanner.h"

#include <algorithm>

namespace {

bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsNameChar(char c) {
    return IsLetter(c) || (c >= '0' && c <= '9') || c == ':' || c == '-' || c == '_' || c == '.';
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// ASCII only, whatever the locale: the bytes of a multi-byte UTF-8 character pass unchanged.
char LowerChar(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

// `at` must not exceed text.size(), or the subtraction wraps; SkipRawText passes the position just
// after a "</" it found.
bool StartsWithNoCase(std::string_view text, size_t at, std::string_view lowerPrefix) {
    if (text.size() - at < lowerPrefix.size()) {
        return false;
    }
    for (size_t i = 0; i < lowerPrefix.size(); ++i) {
        if (LowerChar(text[at + i]) != lowerPrefix[i]) {
            return false;
        }
    }
    return true;
}

} // namespace

CHtmlTagScanner::CHtmlTagScanner(std::string_view html, int maxAttributes)
    : m_html(html)
    , m_maxAttributes(maxAttributes) {}

bool CHtmlTagScanner::IsRawText(std::string_view name) {
    return name == "script" || name == "style" || name == "textarea" || name == "title" ||
           name == "xmp" || name == "plaintext";
}

bool CHtmlTagScanner::Next(HtmlTag& tag) {
    const size_t n = m_html.size();
    while ((m_pos = m_html.find('<', m_pos)) != std::string_view::npos) {
        const size_t at = m_pos;
        // The caller's tag is reused, so these fields start afresh at each '<'; `kind` and `end`
        // keep old values when Next answers false.
        tag.begin = at;
        tag.name.clear();
        tag.attributes = 0;
        tag.attributeBytes = 0;
        tag.cut = HtmlTag::kNone;
        if (at + 1 >= n) {
            m_pos = n;
            return false;
        }
        const char next = m_html[at + 1];
        if (next == '!' || next == '?') {
            tag.kind = HtmlTag::Kind::Markup;
            size_t found = std::string_view::npos;
            if (m_html.compare(at, 4, "<!--") == 0) {
                found = m_html.find("-->", at + 4);
                tag.end = found == std::string_view::npos ? n : found + 3;
            } else {
                if (m_html.compare(at, 9, "<![CDATA[") == 0) {
                    found = m_html.find("]]>", at + 9);
                    // Without a "]]>" this sum wraps, and the branch below replaces it.
                    tag.end = found + 3;
                }
                if (found == std::string_view::npos) {
                    found = m_html.find('>', at + 2);
                    tag.end = found == std::string_view::npos ? n : found + 1;
                }
            }
            m_pos = tag.end;
            return true;
        }
        const bool closing = next == '/';
        const size_t nameStart = at + (closing ? 2 : 1);
        if (nameStart >= n || !IsLetter(m_html[nameStart])) {
            ++m_pos; // a '<' that starts no tag is text
            continue;
        }
        size_t nameEnd = nameStart;
        while (nameEnd < n && IsNameChar(m_html[nameEnd])) {
            tag.name += LowerChar(m_html[nameEnd]);
            ++nameEnd;
        }
        tag.kind = closing ? HtmlTag::Kind::End : HtmlTag::Kind::Start;
        m_pos = nameEnd;
        // An end tag's attributes are stepped over but not counted, so its `cut` stays kNone.
        ReadAttributes(tag, !closing);
        return true;
    }
    m_pos = n;
    return false;
}

void CHtmlTagScanner::ReadAttributes(HtmlTag& tag, bool count) {
    const size_t n = m_html.size();
    size_t pos = m_pos;
    while (true) {
        // A '/' between attributes separates like a blank, so "<br/>" has none.
        while (pos < n && (IsSpace(m_html[pos]) || m_html[pos] == '/')) {
            ++pos;
        }
        if (pos >= n) {
            break;
        }
        if (m_html[pos] == '>') {
            ++pos;
            break;
        }
        const size_t nameStart = pos;
        ++pos; // a name holds at least one character, even '='
        while (pos < n && !IsSpace(m_html[pos]) && m_html[pos] != '/' && m_html[pos] != '>' &&
               m_html[pos] != '=') {
            ++pos;
        }
        const size_t nameLength = pos - nameStart;
        size_t valueLength = nameLength; // a bare name is written as its own value
        // Looks past blanks without moving `pos`: in "<input checked >" no '=' follows, and the
        // name stands alone.
        size_t look = pos;
        while (look < n && IsSpace(m_html[look])) {
            ++look;
        }
        if (look < n && m_html[look] == '=') {
            pos = look + 1;
            while (pos < n && IsSpace(m_html[pos])) {
                ++pos;
            }
            const size_t valueStart = pos;
            if (pos < n && (m_html[pos] == '"' || m_html[pos] == '\'')) {
                size_t close = m_html.find(m_html[pos], pos + 1);
                if (close == std::string_view::npos) {
                    // Never closed: the value ends at the next '>', and so does the tag.
                    close = std::min(m_html.find('>', pos + 1), n);
                    valueLength = close - valueStart - 1;
                    // Stays on the '>' so that the outer loop ends the tag there.
                    pos = close;
                } else {
                    valueLength = close - valueStart - 1;
                    pos = close + 1;
                }
            } else {
                // A '/' belongs to an unquoted value: href=/a/b is read whole.
                while (pos < n && !IsSpace(m_html[pos]) && m_html[pos] != '>') {
                    ++pos;
                }
                valueLength = pos - valueStart;
            }
        }
        if (count) {
            // Equality holds once per tag, so later attributes don't move `cut`; with a cap of 100
            // it marks the 101st.
            if (++tag.attributes == m_maxAttributes + 1) {
                tag.cut = nameStart;
            }
            // The 4 are the blank, the '=' and two quotes: a bare "checked" adds 7 + 7 + 4 = 18.
            tag.attributeBytes += nameLength + valueLength + 4;
        }
    }
    tag.end = pos;
    m_pos = pos;
}

void CHtmlTagScanner::SkipRawText(std::string_view name) {
    const size_t n = m_html.size();
    size_t at = m_pos;
    while ((at = m_html.find("</", at)) != std::string_view::npos) {
        const size_t after = at + 2 + name.size();
        // The name must end here too: "</scripts>" does not close "script".
        if (StartsWithNoCase(m_html, at + 2, name) && (after >= n || !IsNameChar(m_html[after]))) {
            // Stops on the "</" itself, so Next reports the end tag.
            m_pos = at;
            return;
        }
        at += 2;
    }
    m_pos = n;
}
