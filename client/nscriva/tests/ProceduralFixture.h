#pragma once

#include <gtest/gtest.h>

#include <string>

#include "PlaceFixture.h"
#include "nSCRIVA.h"

// The place fixture with raw-note helpers.
class ProceduralFixture : public PlaceFixture {
protected:
    // A saved page with one text item.
    QzDocument Page(const char* name, const char* value) {
        return PlaceFixture::Page({{name, value}});
    }

    ScvNote OpenRaw(const QzDocument& doc) {
        ScvNote note = 0;
        EXPECT_EQ(ScvNoteOpenById(m_handle, doc.GetNoteID(), SCV_OPEN_RAW_MIME, &note), 0);
        return note;
    }

    // The bytes of an item's value block (type word first).
    static std::string Value(ScvNote note, const char* name) {
        ScvBlock value;
        DWORD length = 0;
        if (ScvItemFind(note, name, static_cast<WORD>(std::char_traits<char>::length(name)),
                        nullptr, nullptr, &value, &length) != 0) {
            return "";
        }
        const char* bytes = static_cast<const char*>(ScvBlockLock(value));
        std::string copy = bytes != nullptr ? std::string(bytes, length) : "";
        ScvBlockUnlock(value);
        return copy;
    }
};
