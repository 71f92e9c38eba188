#include "VxJob.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "CharacterSet.h"

namespace {

using json = nlohmann::json;

// The deepest nesting the format needs: the job, its steps, a step, and a
// step's lists and objects. Deeper files are refused while they are read.
constexpr int kMaxNesting = 4;

// Thrown by the tracker where the text nests too deep: the offset.
struct TooDeep {
    std::size_t at;
};

// "the job file F, line L, column C: " for the offset `at` of `text`.
std::string Where(const std::string& path, const std::string& text, std::size_t at) {
    int line = 1;
    int column = 1;
    for (std::size_t i = 0; i < at && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return "the job file " + path + ", line " + std::to_string(line) + ", column " +
           std::to_string(column) + ": ";
}

// Where each key and value of the parsed text ends, by JSON pointer, taken
// from the stream's read position while the parser runs.
class PositionTracker {
public:
    // The stream must be the one the parser reads, built over this same text, so that a read
    // position is also an index into the text. Both are held by reference and must outlive the
    // tracker.
    PositionTracker(std::istringstream& in, const std::string& text)
        : m_in(in)
        , m_text(text) {}

    bool Event(int depth, json::parse_event_t event, json& parsed) {
        const auto at = static_cast<std::size_t>(std::max<std::streamoff>(0, m_in.tellg()));
        switch (event) {
        case json::parse_event_t::key:
            m_frames.back().key = parsed.get<std::string>();
            positions[Child()] = KeyStart(at);
            break;
        case json::parse_event_t::object_start:
        case json::parse_event_t::array_start:
            if (depth >= kMaxNesting) {
                throw TooDeep{at > 0 ? at - 1 : 0}; // the bracket just read
            }
            if (!m_frames.empty() && m_frames.back().array) {
                positions[Child()] = at;
            }
            m_frames.push_back({event == json::parse_event_t::array_start, Child(), 0, ""});
            break;
        case json::parse_event_t::object_end:
        case json::parse_event_t::array_end:
            m_frames.pop_back();
            Advance();
            break;
        case json::parse_event_t::value:
            positions[Child()] = at;
            Advance();
            break;
        }
        return true;
    }

    // Complete once the parse has returned. Keys are joined with "/" and not escaped, which
    // matches how the checker builds its pointers.
    std::map<std::string, std::size_t> positions;

private:
    // An open container. An array uses index for its next element, an object uses key for the
    // member being read.
    struct Frame {
        bool array = false;
        std::string pointer;
        int index = 0;
        std::string key;
    };
    std::string Child() const {
        if (m_frames.empty()) {
            return "";
        }
        const Frame& top = m_frames.back();
        return top.pointer + "/" + (top.array ? std::to_string(top.index) : top.key);
    }
    // Does nothing when the parent is an object or there is none, since members are told apart by
    // their key.
    void Advance() {
        if (!m_frames.empty() && m_frames.back().array) {
            ++m_frames.back().index;
        }
    }

    // The key's opening quote: the second quote back from where the parser
    // stopped reading.
    std::size_t KeyStart(std::size_t at) const {
        const std::size_t close = at == 0 ? std::string::npos : m_text.rfind('"', at - 1);
        if (close == std::string::npos || close == 0) {
            return at;
        }
        const std::size_t open = m_text.rfind('"', close - 1);
        return open == std::string::npos ? at : open;
    }

    std::istringstream& m_in;
    const std::string& m_text;
    std::vector<Frame> m_frames;
};

// Checks one parsed object against the keys it may hold; the first refusal
// is kept with its line and column.
class Checker {
public:
    // Keeps references only, so the path, the text and the offsets must outlive the checker.
    Checker(const std::string& path, const std::string& text,
            const std::map<std::string, std::size_t>& positions)
        : m_path(path)
        , m_text(text)
        , m_positions(positions) {}

    bool Refuse(const std::string& pointer, const std::string& what) {
        if (!error.empty()) {
            return false;
        }
        const auto found = m_positions.find(pointer);
        error = Where(m_path, m_text, found != m_positions.end() ? found->second : 0) + what;
        return false;
    }

    // False (refused) when `object` is not an object or holds a key outside `keys`.
    bool Keys(const json& object, const std::string& pointer, const std::set<std::string>& keys) {
        if (!object.is_object()) {
            return Refuse(pointer, (pointer.empty() ? std::string("the job") : Name(pointer)) +
                                       " must be an object");
        }
        // The parsed object iterates in sorted key order, so of several unknown keys the
        // alphabetically first is reported, not the first in the file.
        for (const auto& [key, value] : object.items()) {
            if (keys.count(key) == 0) {
                return Refuse(pointer + "/" + key, "unknown key \"" + key + "\"");
            }
        }
        return true;
    }

    bool Text(const json& object, const std::string& pointer, const char* key, std::string& out,
              bool required = false) {
        if (!object.contains(key)) {
            return !required || Refuse(pointer, std::string("\"") + key + "\" is missing");
        }
        if (!object[key].is_string()) {
            return Refuse(pointer + "/" + key, std::string("\"") + key + "\" must be a text");
        }
        out = object[key].get<std::string>();
        const std::string what = std::string("\"") + key + "\"";
        return WithoutNul(out, pointer + "/" + key, what) &&
               (IsFileKey(key) || Native(out, pointer + "/" + key, what));
    }

    // A whole number from `low` to `high`: a number out of that range would
    // wrap into another one.
    bool Integer(const json& object, const std::string& pointer, const char* key, int& out, int low,
                 int high) {
        if (!object.contains(key)) {
            return true;
        }
        const json& value = object[key];
        if (!value.is_number_integer()) {
            return Refuse(pointer + "/" + key,
                          std::string("\"") + key + "\" must be a whole number");
        }
        bool inRange = false;
        if (value.is_number_unsigned()) {
            const std::uint64_t number = value.get<std::uint64_t>();
            inRange = high >= 0 && number <= static_cast<std::uint64_t>(high) &&
                      static_cast<std::int64_t>(number) >= low;
        } else {
            const std::int64_t number = value.get<std::int64_t>();
            inRange = number >= low && number <= high;
        }
        if (!inRange) {
            return Refuse(pointer + "/" + key, std::string("\"") + key + "\" must be from " +
                                                   std::to_string(low) + " to " +
                                                   std::to_string(high) + ": " + value.dump());
        }
        out = value.get<int>();
        return true;
    }

    bool Texts(const json& object, const std::string& pointer, const char* key,
               std::vector<std::string>& out) {
        if (!object.contains(key)) {
            return true;
        }
        const json& list = object[key];
        bool ok = list.is_array();
        for (std::size_t i = 0; ok && i < list.size(); ++i) {
            ok = list[i].is_string();
        }
        if (!ok) {
            return Refuse(pointer + "/" + key,
                          std::string("\"") + key + "\" must be a list of texts");
        }
        for (std::size_t i = 0; i < list.size(); ++i) {
            out.push_back(list[i].get<std::string>());
            const std::string at = pointer + "/" + key + "/" + std::to_string(i);
            const std::string what = std::string("\"") + key + "\"";
            if (!WithoutNul(out.back(), at, what) ||
                (!IsFileKey(key) && !Native(out.back(), at, what))) {
                return false;
            }
        }
        return true;
    }

    bool Pairs(const json& object, const std::string& pointer, const char* key,
               std::vector<std::pair<std::string, std::string>>& out) {
        if (!object.contains(key)) {
            return true;
        }
        const json& map = object[key];
        bool ok = map.is_object();
        for (auto it = map.begin(); ok && it != map.end(); ++it) {
            ok = it->is_string();
        }
        if (!ok) {
            return Refuse(pointer + "/" + key,
                          std::string("\"") + key + "\" must be an object of column texts");
        }
        for (const auto& [column, value] : map.items()) {
            out.emplace_back(column, value.get<std::string>());
            const std::string at = pointer + "/" + key + "/" + column;
            const std::string what = std::string("\"") + key + "\"";
            if (!WithoutNul(column, at, "a column name of " + what) ||
                !WithoutNul(out.back().second, at, what) ||
                !Native(column, at, "a column name of " + what) ||
                !Native(out.back().second, at,
                        "the value of column \"" + column + "\" in " + what)) {
                return false;
            }
        }
        return true;
    }

    // The comparison is case-sensitive, and `out` changes only on a match, so the caller's default
    // survives an absent key.
    bool Choice(const json& object, const std::string& pointer, const char* key,
                const std::vector<std::string>& choices, std::string& out) {
        std::string value;
        // Two cases meet here: Text refused a value that is no text, which has set the error and
        // gives false, or the key is absent, which gives true.
        if (!Text(object, pointer, key, value) || !object.contains(key)) {
            return error.empty();
        }
        for (const std::string& choice : choices) {
            if (value == choice) {
                out = value;
                return true;
            }
        }
        std::string list;
        for (const std::string& choice : choices) {
            list += (list.empty() ? "" : ", ") + choice;
        }
        return Refuse(pointer + "/" + key,
                      std::string("\"") + key + "\" must be one of " + list + ": " + value);
    }

    // The file name of `path` in the native set, as a page keeps it.
    bool NativeName(const std::string& path, const std::string& pointer, const std::string& what) {
        return Native(std::filesystem::path(path).filename().string(), pointer, what);
    }

    // Empty as long as nothing was refused; Choice and Load rely on that.
    std::string error;

private:
    // A text is passed on whole: one holding a NUL would be cut at it, and
    // a cut value can name other pages.
    bool WithoutNul(const std::string& text, const std::string& pointer, const std::string& what) {
        const std::size_t at = text.find('\0');
        return at == std::string::npos ||
               Refuse(pointer, what + " holds a NUL character (\\u0000) after " +
                                   std::to_string(at) + " bytes");
    }

    // The texts go to the place in its native set: one it cannot hold is
    // refused here, before anything runs, rather than at its step.
    bool Native(const std::string& text, const std::string& pointer, const std::string& what) {
        std::string native;
        return ConvertUtf8ToCp1252(text, native) == TRUE ||
               Refuse(pointer, what + " holds characters that Windows-1252 cannot hold: " + text);
    }

    // Files and variables are named as the system around the host names
    // them, and stay as they are.
    static bool IsFileKey(const char* key) {
        for (const char* file : {"catalog", "passwordFile", "passwordEnv", "attach"}) {
            if (std::strcmp(key, file) == 0) {
                return true;
            }
        }
        return false;
    }

    // The last part of the pointer in quotes: /connection gives "connection", and a step that is
    // no object is named by its index, as "1" for /steps/1.
    static std::string Name(const std::string& pointer) {
        return "\"" + pointer.substr(pointer.rfind('/') + 1) + "\"";
    }

    const std::string& m_path;
    const std::string& m_text;
    const std::map<std::string, std::size_t>& m_positions;
};

bool ReadStep(Checker& check, const json& object, const std::string& pointer, VxStep& step) {
    static const std::set<std::string> keys = {
        "operation", "actions", "table", "columns",   "search",   "where",  "params",
        "filter",    "docKind", "sort",  "recursive", "richText", "values", "attach"};
    if (!check.Keys(object, pointer, keys) ||
        !check.Choice(object, pointer, "operation", {"select", "insert", "update", "delete"},
                      step.operation) ||
        !check.Choice(object, pointer, "actions", {"insert", "update", "delete"},
                      step.actionsOperation) ||
        !check.Text(object, pointer, "table", step.table, true) ||
        !check.Texts(object, pointer, "columns", step.select.columns) ||
        !check.Pairs(object, pointer, "search", step.select.searches) ||
        !check.Text(object, pointer, "where", step.select.where) ||
        !check.Texts(object, pointer, "params", step.select.parameters) ||
        !check.Text(object, pointer, "filter", step.select.filter) ||
        !check.Integer(object, pointer, "docKind", step.select.documentKind, 0, kMaxDocumentKind) ||
        !check.Pairs(object, pointer, "values", step.values) ||
        !check.Texts(object, pointer, "attach", step.attachments)) {
        return false;
    }
    // A page's file names are native: a file whose name is not would be
    // refused at its step, after the steps before it ran.
    for (std::size_t i = 0; i < step.attachments.size(); ++i) {
        if (!check.NativeName(step.attachments[i], pointer + "/attach/" + std::to_string(i),
                              "the name of the file to attach")) {
            return false;
        }
    }
    std::vector<std::string> sorts;
    if (!check.Texts(object, pointer, "sort", sorts)) {
        return false;
    }
    for (const std::string& sort : sorts) {
        std::pair<std::string, bool> parsed;
        if (!ParseSort(sort, parsed)) {
            return check.Refuse(pointer + "/sort", "\"sort\" takes COL or COL:desc: " + sort);
        }
        step.select.sorts.push_back(parsed);
    }
    if (object.contains("recursive")) {
        if (!object["recursive"].is_boolean()) {
            return check.Refuse(pointer + "/recursive", "\"recursive\" must be true or false");
        }
        step.select.recursive = object["recursive"].get<bool>();
    }
    std::string richText = "xhtml";
    if (!check.Choice(object, pointer, "richText", {"rtf", "html", "text", "xhtml"}, richText)) {
        return false;
    }
    step.select.richTextType = RichTextType(richText);
    if (step.operation == "select" && step.actionsOperation.empty()) {
        return check.Refuse(pointer, "a select step needs \"actions\": the operation "
                                     "(insert, update or delete) its records are read for");
    }
    if ((step.operation == "update" || step.operation == "delete") &&
        step.select.searches.empty() && step.select.where.empty()) {
        return check.Refuse(pointer, (step.operation == "update" ? "an " : "a ") + step.operation +
                                         " step needs \"search\" or \"where\" to name its "
                                         "records");
    }
    if (step.operation != "insert" && !step.attachments.empty()) {
        return check.Refuse(pointer + "/attach", "only an insert step takes \"attach\"");
    }
    if (step.operation == "select" && !step.values.empty()) {
        return check.Refuse(pointer + "/values", "a select step takes no \"values\"");
    }
    return true;
}

} // namespace

int CVxJob::Load(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        m_errorMessage = "the job file " + path + " cannot be read";
        return 2;
    }
    std::ostringstream read;
    read << file.rdbuf();
    const std::string text = read.str();
    std::istringstream in(text);
    PositionTracker tracker(in, text);
    json root;
    try {
        root = json::parse(in, [&](int depth, json::parse_event_t event, json& parsed) {
            return tracker.Event(depth, event, parsed);
        });
    } catch (const json::parse_error& error) {
        // The parser's message carries the line and column.
        const std::string what = error.what();
        const std::size_t text = what.find("parse error");
        m_errorMessage =
            "the job file " + path + ": " + (text == std::string::npos ? what : what.substr(text));
        return 2;
    } catch (const TooDeep& deep) {
        m_errorMessage = Where(path, text, deep.at) + "lists and objects nest deeper than " +
                         std::to_string(kMaxNesting) + " levels, more than a job file has";
        return 2;
    }
    Checker check(path, text, tracker.positions);
    static const std::set<std::string> topKeys = {"name", "connection", "catalog", "scriptType",
                                                  "steps"};
    static const std::set<std::string> connectionKeys = {
        "backend", "server", "db", "program", "user", "passwordEnv", "passwordFile"};
    std::string script = "vbscript";
    bool ok = check.Keys(root, "", topKeys) && check.Text(root, "", "name", name) &&
              check.Text(root, "", "catalog", catalog, true) &&
              check.Choice(root, "", "scriptType", {"vbscript", "javascript"}, script);
    if (ok && !root.contains("connection")) {
        ok = check.Refuse("", "\"connection\" is missing");
    }
    if (ok) {
        const json& c = root["connection"];
        ok = check.Keys(c, "/connection", connectionKeys) &&
             check.Integer(c, "/connection", "backend", connection.backEnd,
                           std::numeric_limits<int>::min(), std::numeric_limits<int>::max()) &&
             check.Text(c, "/connection", "server", connection.server) &&
             check.Text(c, "/connection", "db", connection.databasePath, true) &&
             check.Text(c, "/connection", "program", connection.program) &&
             check.Text(c, "/connection", "user", connection.user) &&
             check.Text(c, "/connection", "passwordEnv", passwordEnv) &&
             check.Text(c, "/connection", "passwordFile", passwordFile);
        if (ok && !passwordEnv.empty() && !passwordFile.empty()) {
            ok = check.Refuse("/connection/passwordFile",
                              "give \"passwordEnv\" or \"passwordFile\", not both");
        }
    }
    if (ok && (!root.contains("steps") || !root["steps"].is_array() || root["steps"].empty())) {
        ok = check.Refuse(root.contains("steps") ? "/steps" : "",
                          "\"steps\" must be a list of one step or more");
    }
    for (std::size_t i = 0; ok && i < root["steps"].size(); ++i) {
        VxStep step;
        ok = ReadStep(check, root["steps"][i], "/steps/" + std::to_string(i), step);
        steps.push_back(std::move(step));
    }
    if (!ok) {
        m_errorMessage = check.error;
        return 2;
    }
    scriptType = script == "javascript" ? 1 : 0;
    const std::filesystem::path jobPath(path);
    if (name.empty()) {
        name = jobPath.stem().string();
    }
    // Every file a job names is found from the job file's folder, wherever
    // the job is run from.
    const auto fromJob = [&jobPath](std::string& file) {
        if (!file.empty() && std::filesystem::path(file).is_relative()) {
            file = (jobPath.parent_path() / file).string();
        }
    };
    fromJob(catalog);
    fromJob(passwordFile);
    for (VxStep& step : steps) {
        for (std::string& attachment : step.attachments) {
            fromJob(attachment);
        }
    }
    return 0;
}
