#pragma once

#include <memory>
#include <string>

#include "QzDatetimes.h"
#include "QzNumbers.h"
#include "QzStatus.h"
#include "QzText.h"
#include "WinTypes.h"

struct QzNoteBody;

// One item of a note: a copy of its name, type, flags and value, bound to the
// note it came from so that SetValue and Append change the note's first item
// of that name in memory (saved with the note).
class QzItem {
public:
    QzItem() = default;
    QzItem(std::shared_ptr<QzNoteBody> body, std::string name, WORD type, DWORD flags,
           std::string value);

    bool IsEmpty() const { return m_body == nullptr; }
    const std::string& GetName() const { return m_name; }
    WORD GetType() const { return m_type; }
    DWORD GetFlags() const { return m_flags; }
    // Value bytes without the type word.
    const std::string& GetValueBytes() const { return m_value; }

    // QZ_ERR_WRONG_TYPE when the item holds another kind of value.
    QzStatus GetValue(QzText* value) const;
    QzStatus GetValue(QzNumbers* value) const;
    QzStatus GetValue(QzDatetimes* value) const;

    // Replace the value (type follows the value; flags stay).
    QzStatus SetValue(const QzText& value);
    QzStatus SetValue(const QzNumbers& value);
    QzStatus SetValue(const QzDatetimes& value);
    // Adds one text to a text item (a list from then on).
    QzStatus Append(const char* text);

private:
    QzStatus Write(WORD type, std::string value);

    std::shared_ptr<QzNoteBody> m_body;
    std::string m_name;
    WORD m_type = 0;
    DWORD m_flags = 0;
    std::string m_value;
};
