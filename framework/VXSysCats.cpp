/*
 * Loads the catalogue by streaming a JSON file through a SAX parser, so that a refusal can name
 * its place in the text. Load reads the whole file, wraps it in iterators that record how far the
 * parser has come, and passes a reader to receive the events. The reader is a small state machine:
 * a key event checks and stores the name, and the value event after it uses that name to find the
 * member, check the value and store it. The first handler to return false ends the parse. Load
 * takes over the reader's lists only after a parse without error.
 */
#include "VXSysCats.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <variant>

#include "CharacterSet.h"

namespace {

using json = nlohmann::json;

// Reads the text and remembers the furthest byte the parser has read, which
// is where the token that a parser event reports ends.
class CountingIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    // The mark lives outside the iterator because the parser works on copies; each copy writes
    // through the same pointer, so the caller sees the progress of all of them.
    CountingIterator(const char* at, const char** furthest)
        : m_at(at)
        , m_furthest(furthest) {}

    reference operator*() const { return *m_at; }
    CountingIterator& operator++() {
        ++m_at;
        // The mark only moves forward, so advancing an older copy does not pull it back.
        if (*m_furthest < m_at) {
            *m_furthest = m_at;
        }
        return *this;
    }
    CountingIterator operator++(int) {
        CountingIterator before = *this;
        ++*this;
        return before;
    }
    bool operator==(const CountingIterator& other) const { return m_at == other.m_at; }
    bool operator!=(const CountingIterator& other) const { return m_at != other.m_at; }

private:
    const char* m_at;
    const char** m_furthest;
};

// A typed member of a definition, and the range its number must lie in.
template <typename DEF>
struct FieldSpec {
    const char* name;
    // The alternative held here decides both which JSON type the field takes and how the value is
    // stored. The range below applies to the two numeric alternatives; text fields leave it at 0.
    std::variant<CString DEF::*, unsigned short DEF::*, int DEF::*> member;
    long long low = 0;
    long long high = 0;
};

using ActionField = FieldSpec<CVXActionDef>;
using SourceField = FieldSpec<CVXDataSourceDef>;

constexpr long long kWordMax = 0xFFFF;
constexpr long long kIntMin = -2147483647LL - 1;
constexpr long long kIntMax = 2147483647LL;

// Key checks, text values and numbers all look fields up in this table, so a new action field
// needs just a row here. A numeric row must state its range: with the default of 0 to 0 it would
// accept nothing but 0.
const ActionField kActionFields[] = {
    {"Name", &CVXActionDef::Name},
    {"FirstKey", &CVXActionDef::FirstKey},
    {"SecondKey", &CVXActionDef::SecondKey},
    {"SearchCondition", &CVXActionDef::SearchCondition},
    {"OperationMask", &CVXActionDef::OperationMask, 0, kWordMax},
    {"Kinds", &CVXActionDef::Kinds, 0, kWordMax},
    {"ScriptText", &CVXActionDef::ScriptText},
    {"ActionScriptType", &CVXActionDef::ActionScriptType, VX_SCRIPT_VBSCRIPT, VX_SCRIPT_JAVASCRIPT},
    {"NativeScript", &CVXActionDef::NativeScript},
    {"MailTo", &CVXActionDef::MailTo},
    {"MailCc", &CVXActionDef::MailCc},
    {"MailBcc", &CVXActionDef::MailBcc},
    {"MailSubject", &CVXActionDef::MailSubject},
    {"MailBody", &CVXActionDef::MailBody},
    {"AttachmentPath", &CVXActionDef::AttachmentPath},
    {"AttachmentName", &CVXActionDef::AttachmentName},
    {"DataSourceName", &CVXActionDef::DataSourceName},
    {"ProcedureName", &CVXActionDef::ProcedureName},
    {"ParameterList", &CVXActionDef::ParameterList},
    {"Reserved", &CVXActionDef::Reserved},
    {"RunBefore", &CVXActionDef::RunBefore},
    {"ReflexiveUpdateScript", &CVXActionDef::ReflexiveUpdateScript},
    {"ReflexiveDeleteScript", &CVXActionDef::ReflexiveDeleteScript},
    {"FirstSourceId", &CVXActionDef::FirstSourceId, 0, kWordMax},
    {"SecondSourceId", &CVXActionDef::SecondSourceId, 0, kWordMax},
    {"AttachmentScript", &CVXActionDef::AttachmentScript},
    {"Enabled", &CVXActionDef::Enabled, kIntMin, kIntMax},
};

// Connection and back-end types are enumerations carried as plain numbers.
struct SourceNumbers {
    // The numbers wait here until the definition's closing brace, where they are cast to the
    // enumerations. They are reset for each data source, so an omitted type is 0 and not the
    // previous definition's.
    int connectionType = 0;
    int backEndType = 0;
};

// ConnectionType and BackEndType have no row, since FieldSpec cannot point to an enumeration
// member; key() and Number() treat them by name.
const SourceField kSourceFields[] = {
    {"Name", &CVXDataSourceDef::Name},
    {"SecondDatabaseString", &CVXDataSourceDef::SecondDatabaseString},
    {"DatabasePath", &CVXDataSourceDef::DatabasePath},
    {"ServerName", &CVXDataSourceDef::ServerName},
    {"UserName", &CVXDataSourceDef::UserName},
    {"PasswordEnv", &CVXDataSourceDef::PasswordEnv},
};

// What the reader is inside of.
enum class Where {
    Start,      // before the top-level value
    Top,        // the top-level object
    ActionList, // "Actions"
    SourceList, // "DataSources"
    Action,     // one action definition
    Source,     // one data-source definition
    Mail,       // "Mail"
    Done,       // after the top-level object
};

// A SAX reader that checks every event against the catalogue's shape and
// stops at the first refusal with its position.
class CatalogueReader {
public:
    // The reader keeps a reference to the text and the pointer to the mark, so both must outlive
    // it.
    CatalogueReader(const std::string& text, const char** furthest)
        : m_text(text)
        , m_furthest(furthest) {}

    std::vector<std::unique_ptr<CVXActionDef>> actions;
    std::vector<std::unique_ptr<CVXDataSourceDef>> sources;
    int mailType = 0;
    std::string error;

    bool null() { return Scalar("null"); }
    bool boolean(bool) { return Scalar("a boolean"); }
    bool number_integer(json::number_integer_t value) {
        m_lookahead = 1;
        return Number(value);
    }
    bool number_unsigned(json::number_unsigned_t value) {
        m_lookahead = 1;
        // The parser reports non-negative integers here and negative ones through number_integer.
        // The bound is tested while the value is still unsigned: 18446744073709551615 converted
        // first could become -1, which a field such as Enabled accepts.
        if (value > static_cast<json::number_unsigned_t>(kIntMax)) {
            return Refuse("number out of range for \"" + m_key + "\"");
        }
        return Number(static_cast<long long>(value));
    }
    bool number_float(json::number_float_t, const json::string_t&) {
        m_lookahead = 1;
        return Scalar("a fractional number");
    }
    bool binary(json::binary_t&) { return Scalar("binary data"); }

    bool string(json::string_t& value) {
        if (m_where == Where::Action || m_where == Where::Source) {
            // A JSON string can carry a NUL through an escape, so the parsed text has to be
            // searched for one.
            if (value.find('\0') != std::string::npos) {
                return Refuse("\"" + m_key + "\" holds a NUL character");
            }
            return m_where == Where::Action ? SetString(kActionFields, *actions.back(), value)
                                            : SetString(kSourceFields, *sources.back(), value);
        }
        return Scalar("a string");
    }

    bool start_object(std::size_t) {
        switch (m_where) {
        case Where::Start:
            m_where = Where::Top;
            return true;
        case Where::ActionList:
            // The definition joins the list before its fields arrive, and the value handlers write
            // to actions.back(). In the Action state the list is therefore not empty; the same
            // holds for sources.
            actions.push_back(std::make_unique<CVXActionDef>());
            return Enter(Where::Action);
        case Where::SourceList:
            sources.push_back(std::make_unique<CVXDataSourceDef>());
            m_numbers = SourceNumbers{};
            return Enter(Where::Source);
        case Where::Top:
            // key() has let through just three names at this level, so what is refused below is
            // "Actions" or "DataSources" given as an object.
            if (m_key == "Mail") {
                return Enter(Where::Mail);
            }
            return Refuse("\"" + m_key + "\" must be an array");
        default:
            // This also refuses an object nested in a definition or in "Mail". The depth stays
            // bounded, and Enter needs to save only one outer level.
            return Scalar("an object");
        }
    }

    bool key(json::string_t& name) {
        // Value events do not carry their field's name, so it is kept here for them and for the
        // refusal messages.
        m_key = name;
        if (!m_seen.insert(name).second) {
            return Refuse("field \"" + name + "\" given twice");
        }
        switch (m_where) {
        case Where::Top:
            if (name == "Actions" || name == "DataSources" || name == "Mail") {
                return true;
            }
            return Refuse("unknown field \"" + name + "\"");
        case Where::Action:
            return Known(kActionFields, name);
        case Where::Source:
            // Tested ahead of the table, so that the message points to PasswordEnv instead of
            // reporting an unknown field.
            if (name == "Password") {
                return Refuse("passwords are not kept in the catalogue; name the environment "
                              "variable that holds it in \"PasswordEnv\"");
            }
            if (name == "ConnectionType" || name == "BackEndType") {
                return true;
            }
            return Known(kSourceFields, name);
        case Where::Mail:
            if (name == "MailType") {
                return true;
            }
            return Refuse("unknown field \"" + name + "\"");
        default:
            return Refuse("unexpected field \"" + name + "\"");
        }
    }

    bool end_object() {
        switch (m_where) {
        case Where::Top:
            m_where = Where::Done;
            return true;
        case Where::Source:
            // The two types reach the definition only here, whatever position they had among its
            // fields.
            sources.back()->ConnectionType =
                static_cast<VXConnectionType>(m_numbers.connectionType);
            sources.back()->BackEndType = static_cast<VXODBCType>(m_numbers.backEndType);
            Leave();
            return true;
        default:
            Leave();
            return true;
        }
    }

    bool start_array(std::size_t) {
        // Lists change the state without Enter, so the top-level keys stay in m_seen between
        // definitions. A second "Actions" is thus still caught as a duplicate after the first list
        // has been read.
        if (m_where == Where::Top && m_key == "Actions") {
            m_where = Where::ActionList;
            return true;
        }
        if (m_where == Where::Top && m_key == "DataSources") {
            m_where = Where::SourceList;
            return true;
        }
        if (m_where == Where::Top) {
            return Refuse("\"" + m_key + "\" must be an object");
        }
        return Scalar("an array");
    }

    bool end_array() {
        // start_array accepts an array at the top level only, so there is just one state to return
        // to.
        m_where = Where::Top;
        return true;
    }

    bool parse_error(std::size_t position, const std::string&,
                     const nlohmann::detail::exception& ex) {
        // The library's text names the position already; keep what follows
        // its "[json.exception...] " tag.
        std::string what = ex.what();
        const std::size_t tag = what.find("] ");
        what = tag == std::string::npos ? what : what.substr(tag + 2);
        (void)position;
        // A refusal already recorded is kept, since it was the earlier problem.
        if (error.empty()) {
            error = what;
        }
        return false;
    }

private:
    bool Enter(Where where) {
        // There is one saved level and not a stack: a second Enter before Leave would overwrite
        // the top-level state and its keys.
        m_outer = m_where;
        m_where = where;
        m_seenOuter = std::move(m_seen);
        // A moved-from set has unspecified contents; without the clear, a leftover top-level key
        // could make a definition's field look like a duplicate.
        m_seen.clear();
        return true;
    }

    void Leave() {
        m_where = m_outer;
        m_seen = std::move(m_seenOuter);
        m_seenOuter.clear();
    }

    template <typename DEF, std::size_t N>
    bool Known(const FieldSpec<DEF> (&fields)[N], const std::string& name) {
        // Only the name is checked here; whether the type fits is decided when the value event
        // arrives.
        for (const auto& field : fields) {
            if (name == field.name) {
                return true;
            }
        }
        return Refuse("unknown field \"" + name + "\"");
    }

    template <typename DEF, std::size_t N>
    bool SetString(const FieldSpec<DEF> (&fields)[N], DEF& def, const std::string& value) {
        for (const auto& field : fields) {
            if (m_key == field.name) {
                if (const auto* member = std::get_if<CString DEF::*>(&field.member)) {
                    // The catalogue is UTF-8; texts inside are native.
                    std::string native;
                    // The conversion goes to a local string first, so a text that does not fit
                    // leaves the member untouched.
                    if (ConvertUtf8ToCp1252(value, native) != TRUE) {
                        return Refuse("\"" + m_key +
                                      "\" holds characters that Windows-1252 cannot hold");
                    }
                    def.*(*member) = CString(native.c_str(), static_cast<int>(native.size()));
                    return true;
                }
                return Refuse("\"" + m_key + "\" must be a number");
            }
        }
        // key() has refused unknown names, so the fields that get here are a data source's
        // ConnectionType and BackEndType, which have no row in the table.
        return Refuse("\"" + m_key + "\" must be a number");
    }

    bool Number(long long value) {
        if (m_where == Where::Mail) {
            // The comma expression yields true after the assignment. Returning the assigned value
            // itself would make a MailType of 0 look like a refusal and stop the parse.
            return InRange(value, kIntMin, kIntMax) && (mailType = static_cast<int>(value), true);
        }
        if (m_where == Where::Source) {
            if (!InRange(value, kIntMin, kIntMax)) {
                return false;
            }
            if (m_key == "ConnectionType") {
                m_numbers.connectionType = static_cast<int>(value);
                return true;
            }
            if (m_key == "BackEndType") {
                m_numbers.backEndType = static_cast<int>(value);
                return true;
            }
            // The remaining names that key() accepts in a data source are those of its table,
            // which are all texts.
            return Refuse("\"" + m_key + "\" must be a string");
        }
        if (m_where != Where::Action) {
            return Scalar("a number");
        }
        for (const auto& field : kActionFields) {
            if (m_key != field.name) {
                continue;
            }
            if (std::holds_alternative<CString CVXActionDef::*>(field.member)) {
                return Refuse("\"" + m_key + "\" must be a string");
            }
            // The check must precede the narrowing below: 70000 for Kinds is refused here, where
            // the cast to unsigned short would quietly store 4464.
            if (!InRange(value, field.low, field.high)) {
                return false;
            }
            CVXActionDef& def = *actions.back();
            if (const auto* word = std::get_if<unsigned short CVXActionDef::*>(&field.member)) {
                def.*(*word) = static_cast<unsigned short>(value);
            } else {
                // Texts and words are dealt with above, so int is the one alternative left and
                // std::get cannot throw.
                def.*std::get<int CVXActionDef::*>(field.member) = static_cast<int>(value);
            }
            return true;
        }
        return Refuse("unknown field \"" + m_key + "\"");
    }

    bool InRange(long long value, long long low, long long high) {
        if (value < low || value > high) {
            return Refuse("\"" + m_key + "\" must lie between " + std::to_string(low) + " and " +
                          std::to_string(high));
        }
        return true;
    }

    // A value of a kind that the place it stands in does not take.
    bool Scalar(const char* kind) {
        // Each branch refuses; the state only selects the wording. A null is refused as well, so a
        // field that should keep its default has to be left out.
        switch (m_where) {
        case Where::Start:
            return Refuse("the catalogue must be a JSON object");
        case Where::ActionList:
        case Where::SourceList:
            return Refuse("each definition must be an object, not " + std::string(kind));
        case Where::Top:
            return Refuse("\"" + m_key + "\" cannot be " + kind);
        default:
            return Refuse("\"" + m_key + "\" has the wrong type: " + kind);
        }
    }

    bool Refuse(const std::string& why) {
        // The last byte read ends the token being refused, except after a
        // number, whose end the parser finds by reading one byte past it.
        const char* begin = m_text.data();
        const std::size_t read = static_cast<std::size_t>(*m_furthest - begin);
        const std::size_t back = 1 + static_cast<std::size_t>(m_lookahead);
        // With 6 bytes read and no lookahead the offset is 5, and on the first line the loop then
        // reports column 6, the last byte of the token. The test keeps the unsigned subtraction
        // from wrapping when hardly anything has been read.
        const std::size_t offset = read > back ? read - back : 0;
        std::size_t line = 1;
        std::size_t column = 1;
        // Columns count bytes, so a character that takes two bytes in UTF-8 advances the column by
        // two.
        for (std::size_t i = 0; i < offset && i < m_text.size(); ++i) {
            if (m_text[i] == '\n') {
                ++line;
                column = 1;
            } else {
                ++column;
            }
        }
        error = "line " + std::to_string(line) + ", column " + std::to_string(column) + ": " + why;
        return false;
    }

    const std::string& m_text;
    const char** m_furthest;
    Where m_where = Where::Start;
    Where m_outer = Where::Start;
    std::string m_key;
    std::set<std::string> m_seen;      // keys of the object being read
    std::set<std::string> m_seenOuter; // keys of the top-level object
    SourceNumbers m_numbers;
    int m_lookahead = 0; // 1 while a number is being refused
};

// A message of UTF-8 pieces (file names, keys) in the native set; what the
// set lacks stays readable as a character reference.
CString NativeMessage(const std::string& utf8) {
    std::string native;
    // If the conversion fails, the bytes are used as they are, so that the message still has its
    // text.
    if (ConvertUtf8ToCp1252Html(utf8, native) != TRUE) {
        native = utf8;
    }
    return CString(native.c_str(), static_cast<int>(native.size()));
}

} // namespace

CVXSysCats::CVXSysCats() = default;

CVXSysCats::~CVXSysCats() = default;

long CVXSysCats::Load(const char* path) {
    // Everything is reset before the file is opened, so each failure below leaves an empty
    // catalogue. Pointers handed out earlier become invalid even when this load fails.
    m_actions.clear();
    m_dataSources.clear();
    m_mailType = static_cast<VXMailType>(0);
    m_errorMessage.Empty();
    // A null path becomes an empty name, which cannot be opened and so ends in the ordinary read
    // error.
    const std::string name = path != nullptr ? path : "";
    // Binary mode keeps line ends untranslated, so that positions count the bytes of the file.
    std::ifstream file(name, std::ios::binary);
    if (!file) {
        m_errorMessage = NativeMessage("Cannot read the catalogue " + name);
        return -1;
    }
    std::ostringstream content;
    content << file.rdbuf();
    const std::string text = content.str();

    // The mark starts at the first byte and is compared with pointers into this buffer, so the
    // text must not change or move until the parse is over.
    const char* furthest = text.data();
    CatalogueReader reader(text, &furthest);
    CountingIterator first(text.data(), &furthest);
    CountingIterator last(text.data() + text.size(), &furthest);
    bool ok = false;
    try {
        ok = json::sax_parse(first, last, &reader);
    } catch (const std::exception& ex) {
        reader.error = ex.what();
    }
    if (!ok || !reader.error.empty()) {
        const std::string why = reader.error.empty() ? "not a catalogue" : reader.error;
        m_errorMessage = NativeMessage("Catalogue " + name + ": " + why);
        return -1;
    }
    // Up to this point the definitions belong to the reader, so an error in the last one discards
    // those read before it as well.
    m_actions = std::move(reader.actions);
    m_dataSources = std::move(reader.sources);
    m_mailType = static_cast<VXMailType>(reader.mailType);
    return 0;
}

const CVXActionDef* CVXSysCats::GetAction(int index) const {
    // The negative test must come before the cast to size_t, which would turn -1 into a huge
    // index.
    if (index < 0 || index >= GetActionCount()) {
        return nullptr;
    }
    return m_actions[static_cast<std::size_t>(index)].get();
}

const CVXDataSourceDef* CVXSysCats::GetDataSource(int index) const {
    if (index < 0 || index >= GetDataSourceCount()) {
        return nullptr;
    }
    return m_dataSources[static_cast<std::size_t>(index)].get();
}

const CVXDataSourceDef* CVXSysCats::FindDataSource(const char* name) const {
    // Load does not refuse two data sources of the same name. The search takes the first in file
    // order, and a later one can be reached only by index.
    for (const auto& source : m_dataSources) {
        if (source->Name == name) {
            return source.get();
        }
    }
    return nullptr;
}
