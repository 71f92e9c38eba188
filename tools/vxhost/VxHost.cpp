/*
 * Carries out the host's commands against the driver: listing tables and columns, creating a
 * table, selecting, writing records with or without actions, and running a native script. Open has
 * to succeed first, since it makes the factory, session, database and table list that the others
 * use. Texts come in as UTF-8 and reach the driver in Windows-1252; the first one that cannot be
 * converted is remembered, and Refused reports it before the driver is asked to work. Failures go
 * through Fail, which stores the message and gives the exit code. Rows leave through CRowWriter.
 */
#include "VxHost.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "CharacterSet.h"
#include "OdbcTypes.h"
#include "PtrArray.h"
#include "QzStandinAdmin.h"
#include "StringArray.h"
#include "TempFile.h"
#include "VXAccessDef.h"
#include "VXAttach.h"
#include "VXClassFactory.h"
#include "VXCodes.h"
#include "VXCollection.h"
#include "VXDatabase.h"
#include "VXField.h"
#include "VXFieldInfo.h"
#include "VXMAction.h"
#include "VXRecordSet.h"
#include "VXSession.h"
#include "VXSysCats.h"
#include "VXTable.h"

namespace {

// Pieces are at most 65,535 bytes and buffer length - 1.
constexpr std::size_t kLongBuffer = 65536;
// The buffer size for a text column whose descriptor gives no length of its own.
constexpr std::size_t kTextBuffer = 1024;

// Every native text goes out whole and as valid UTF-8: the five bytes
// Windows-1252 leaves undefined as the control characters of their numbers.
std::string ToUtf8(const std::string& native) {
    return Cp1252ToUtf8Whole(native);
}

bool IsLong(short sqlType) {
    // Long columns are fetched and written in pieces, which is why they get the large buffer and
    // why a select without a column list leaves them out.
    return sqlType == SQL_LONGVARCHAR || sqlType == SQL_LONGVARBINARY;
}
bool IsDateTime(short sqlType) {
    return sqlType == SQL_TIMESTAMP || sqlType == SQL_DATE || sqlType == SQL_TIME;
}
bool IsNumber(short sqlType) {
    return sqlType == SQL_DOUBLE || sqlType == SQL_FLOAT;
}

bool IsAttachments(const tagVXFieldInfo& info) {
    // Attachment columns are known by their type name, in any case, and not by their SQL type.
    return CString(info.m_typeName).CompareNoCase("h_Attachments") == 0;
}

// One output column with the host's own buffer and indicator.
struct OutputColumn {
    std::string name; // UTF-8
    short sqlType = 0;
    // The driver's descriptors point straight at these bytes and at the indicator beside them. The
    // buffer must not be resized, nor the object moved, while a statement uses them; that is why
    // columns are held through unique_ptr.
    std::vector<char> buffer;
    std::int32_t indicator = 0;
};

// Sets `info` up as an output column over a buffer of its own.
std::unique_ptr<OutputColumn> MakeOutput(const std::string& name, tagVXFieldInfo& info) {
    auto output = std::make_unique<OutputColumn>();
    output->name = name;
    output->sqlType = info.m_sqlType;
    // The descriptor's own length is used for plain text only. Dates, numbers and long columns
    // replace it below with the size of the C type or the piece size.
    std::size_t size =
        info.m_bufferLength > 0 ? static_cast<std::size_t>(info.m_bufferLength) : kTextBuffer;
    if (IsDateTime(info.m_sqlType)) {
        info.m_cType = SQL_C_TIMESTAMP;
        size = sizeof(TIMESTAMP_STRUCT);
    } else if (IsNumber(info.m_sqlType)) {
        info.m_cType = SQL_C_DOUBLE;
        size = sizeof(double);
    } else if (IsLong(info.m_sqlType)) {
        info.m_cType = SQL_C_CHAR;
        size = kLongBuffer;
    } else {
        info.m_cType = SQL_C_CHAR;
    }
    output->buffer.assign(size, '\0');
    // From here the driver writes the column's value into the buffer and its length, or the NULL
    // mark, into the indicator. The caller must build its CVXField from info after this call,
    // because the pointers are set only now.
    info.m_dataDirection = VX_INOUT_OUTPUT;
    info.m_data = output->buffer.data();
    info.m_bufferLength = static_cast<std::int32_t>(size);
    info.m_lengthOrIndicator = &output->indicator;
    info.m_sortIndex = 0;
    info.m_sortOrder = 0;
    return output;
}

// A text column's bytes by the length the driver gave: a NUL inside is data.
std::string TextOf(const OutputColumn& output) {
    // One byte is kept for the terminating NUL. With a buffer of 1024 and an indicator of 3000,
    // the text was cut short and 1023 bytes are taken. A negative indicator gives no length, so
    // the text then runs to its first NUL.
    const std::size_t room = output.buffer.size() - 1;
    const std::size_t length = output.indicator >= 0
                                   ? std::min(static_cast<std::size_t>(output.indicator), room)
                                   : strnlen(output.buffer.data(), room);
    return std::string(output.buffer.data(), length);
}

// The column's value as the driver left it. The indicator stays: actions
// after the row read texts by their lengths, so the select resets it later.
CRowWriter::Value ValueOf(const OutputColumn& output) {
    CRowWriter::Value value = CRowWriter::Null();
    // NULL is tested first, because the buffer may still hold the bytes of an earlier row.
    if (output.indicator == SQL_NULL_DATA) {
        value = CRowWriter::Null();
    } else if (IsDateTime(output.sqlType)) {
        TIMESTAMP_STRUCT stamp{};
        // The bytes are copied into a real structure instead of being read through a cast pointer,
        // as the buffer is only an array of char.
        std::memcpy(&stamp, output.buffer.data(), sizeof stamp);
        char text[40];
        // The form is fixed and padded with zeros, such as 2024-03-07 09:05:00, so that the texts
        // sort by time. A fraction of a second is dropped.
        std::snprintf(text, sizeof text, "%04d-%02u-%02u %02u:%02u:%02u", stamp.year, stamp.month,
                      stamp.day, stamp.hour, stamp.minute, stamp.second);
        value = CRowWriter::Text(text);
    } else if (IsNumber(output.sqlType)) {
        double number = 0;
        std::memcpy(&number, output.buffer.data(), sizeof number);
        value = CRowWriter::Number(number);
    } else {
        value = CRowWriter::Text(ToUtf8(TextOf(output)));
    }
    return value;
}

VX_OPERATION OperationOf(const std::string& name) {
    // Any name other than insert and delete gives the update operation, and that includes select.
    return name == "insert" ? VX_OP_INSERT : name == "delete" ? VX_OP_DELETE : VX_OP_UPDATE;
}

// A record handed to the actions: descriptors over the host's buffers, all
// inputs (the values the operation writes or hands on).
struct Record {
    std::vector<tagVXFieldInfo> infos;
    CPtrArray fields; // points into `infos`
    // Call this once, after the last descriptor is in. The pointers go into the vector's storage,
    // and a later push_back could move it and leave them dangling.
    void Seal() {
        for (tagVXFieldInfo& info : infos) {
            fields.Add(&info);
        }
    }
};

// A statement made through the factory and released through it.
class Statement {
public:
    explicit Statement(CVXClassFactory& factory)
        : m_factory(factory) {}
    // Release happens on every way out of the calling method, so the early returns need no
    // clean-up. The factory is held by reference and has to outlive this object.
    ~Statement() {
        if (m_statement != nullptr) {
            m_factory.ReleaseVXAccessDef(m_statement);
        }
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // The statement, or null with the factory's text set.
    CVXAccessDef* Make(CVXTable* table, VXAccessType access) {
        if (m_factory.CreateVXAccessDef(table, VX_ACCESSDEF_TABLE, access, "", m_statement) != 0) {
            // Whatever a failed call left in the pointer is dropped, so the destructor does not
            // release it.
            m_statement = nullptr;
        }
        return m_statement;
    }

private:
    CVXClassFactory& m_factory;
    CVXAccessDef* m_statement = nullptr;
};

// Copies `source` to the new file `target` by reading it to its end: files
// that tell no size (those of /proc) come whole. False when either fails.
bool CopyByReading(const std::string& source, const std::string& target) {
    std::FILE* in = std::fopen(source.c_str(), "rb");
    if (in == nullptr) {
        return false;
    }
    // The x in the mode makes the open fail when the target exists, so no file is overwritten.
    std::FILE* out = std::fopen(target.c_str(), "wbx");
    bool copied = out != nullptr;
    std::vector<char> chunk(kLongBuffer);
    std::size_t read = 0;
    while (copied && (read = std::fread(chunk.data(), 1, chunk.size(), in)) > 0) {
        copied = std::fwrite(chunk.data(), 1, read, out) == read;
    }
    copied = copied && std::ferror(in) == 0;
    std::fclose(in);
    // Buffered bytes may reach the disk only at the close, so its result counts. It stands before
    // copied in the chain so that the file is closed even after a failed copy.
    return out != nullptr && std::fclose(out) == 0 && copied;
}

// The temporary directory as the driver's own temporary files have it,
// ending with "/": ASCII, so its path reads the same natively.
std::string TemporaryDirectory() {
    char directory[4096] = {};
    const DWORD length = GetTempPathA(sizeof directory, directory);
    // The call answers 0 on failure and the needed length when the buffer is too small. Both fall
    // back to /tmp/.
    return length > 0 && length < sizeof directory ? std::string(directory, length)
                                                   : std::string("/tmp/");
}

// The files an insert attaches, as copies in a private folder: the actions
// and the driver get only the copies, so no file of the user's is changed or
// removed, and an attachment script can name no other file. Names and paths
// go to the driver natively; the copies' names on disk are UTF-8.
class AttachmentCopies {
public:
    ~AttachmentCopies() {
        // The copies last as long as this object, which in RunWrite means until the write,
        // AttachFile and the actions after it are over. Errors of the removal are ignored, as a
        // destructor has nobody to tell.
        for (int i = 0; i < list.GetSize(); ++i) {
            delete list.GetAt(i);
        }
        if (!m_folder.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(m_folder, ignored);
        }
    }

    // 0, or 1 with `error` set.
    int Copy(const std::vector<std::string>& files, std::string& error) {
        // Without files no folder is made, and the destructor has none to remove.
        if (files.empty()) {
            return 0;
        }
        // A page's file names are native; the page keeps one file per name,
        // whatever its case: a second of the same name would replace the first.
        std::vector<std::string> names;
        // The keys are the upper-case forms used for comparing; names keeps the spelling that goes
        // to the driver. So Plan.txt and PLAN.TXT are refused together, even when they come from
        // different folders.
        std::vector<CString> keys;
        for (const std::string& file : files) {
            std::string native;
            if (ConvertUtf8ToCp1252(std::filesystem::path(file).filename().string(), native) !=
                TRUE) {
                error = "The file [" + file +
                        "] has a name that Windows-1252 cannot hold: a page's file names are "
                        "written in it";
                return 1;
            }
            names.push_back(native);
            keys.emplace_back(native.c_str());
            keys.back().MakeUpper();
            // The newest key is compared with those before it and not with itself, so j + 1 stops
            // short of the last entry. files[j] is the earlier file, because the lists grow in
            // step.
            for (std::size_t j = 0; j + 1 < keys.size(); ++j) {
                if (keys[j] == keys.back()) {
                    error = "The files [" + files[j] + "] and [" + file +
                            "] have one name: a page holds one file of a name";
                    return 1;
                }
            }
        }
        std::string pattern = TemporaryDirectory() + "attach-XXXXXX";
        // mkdtemp replaces the six X in place and makes the folder for this user alone. m_folder
        // is set only after it succeeded, so the destructor removes nothing that was not made
        // here.
        if (mkdtemp(pattern.data()) == nullptr) {
            error = "No private folder for the attachments: " + std::string(std::strerror(errno));
            return 1;
        }
        m_folder = pattern;
        for (std::size_t i = 0; i < files.size(); ++i) {
            const std::filesystem::path source(files[i]);
            // Each copy keeps its own file name inside a numbered folder: the first file goes to
            // 0/name, the second to 1/name.
            const std::filesystem::path copy =
                std::filesystem::path(m_folder) / std::to_string(i) / source.filename();
            std::error_code failed;
            std::filesystem::create_directory(copy.parent_path(), failed);
            // Folders, devices and missing files are turned away before any reading; a pipe would
            // otherwise hold up the copy.
            if (failed || !std::filesystem::is_regular_file(source) ||
                !CopyByReading(files[i], copy.string())) {
                error = "The file [" + files[i] + "] cannot be attached";
                return 1;
            }
            // The folder is ASCII and the name converted above: the copy's
            // native path is the folder and the native name.
            const std::string nativePath =
                (std::filesystem::path(m_folder) / std::to_string(i)).string() + "/" + names[i];
            auto* attach = new CVXAttach(VX_ATTACH_FILE);
            attach->PutAttachName(names[i].c_str());
            attach->PutAttachPath(nativePath.c_str());
            list.Add(attach);
        }
        return 0;
    }

    // The first path of the list outside the private folder (native),
    // empty when none.
    std::string Outside() const {
        // A script may have changed the list, so each path is judged again by its text alone. A
        // path such as folder/0/../../x is first reduced to x beside the folder, and its relative
        // form ../x shows that it left. An entry of another type, or with an empty path, is
        // reported as (none).
        for (int i = 0; i < list.GetSize(); ++i) {
            const auto* attach = dynamic_cast<const CVXAttach*>(list.GetAt(i));
            const std::string path = attach != nullptr ? std::string(attach->GetAttachPath()) : "";
            const std::string relative = std::filesystem::path(ToUtf8(path))
                                             .lexically_normal()
                                             .lexically_relative(m_folder)
                                             .string();
            if (attach == nullptr || relative.empty() || relative.rfind("..", 0) == 0) {
                return path.empty() ? std::string("(none)") : path;
            }
        }
        return "";
    }

    CObArray list; // owns its CVXAttach objects

private:
    std::string m_folder;
};

// The whole file in `bytes`; false when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string& bytes) {
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) {
        return false;
    }
    std::vector<char> chunk(kLongBuffer);
    std::size_t read = 0;
    while ((read = std::fread(chunk.data(), 1, chunk.size(), in)) > 0) {
        bytes.append(chunk.data(), read);
    }
    // fread answers 0 both at the end of the file and on an error; only ferror tells them apart.
    const bool failed = std::ferror(in) != 0;
    std::fclose(in);
    return !failed;
}

// An HTML file's content read whole and converted from UTF-8 into the
// native set, characters it lacks as numeric character references: 0, or 2
// with `error` naming the file (`what` says what it is) when it cannot be
// read, holds a NUL byte or is not UTF-8.
int ReadHtmlFile(const std::string& path, const std::string& what, std::string& html,
                 std::string& error) {
    std::string bytes;
    if (!ReadWholeFile(path, bytes)) {
        error = "The " + what + " [" + path + "] cannot be read";
        return 2;
    }
    // The position is counted from 0, so it equals the number of bytes before the NUL: in ab
    // followed by NUL the message says 2.
    if (const std::size_t nul = bytes.find('\0'); nul != std::string::npos) {
        error = "The " + what + " [" + path + "] holds a NUL byte after " + std::to_string(nul) +
                " bytes: an HTML body holds none";
        return 2;
    }
    if (ConvertUtf8ToCp1252Html(bytes, html) != TRUE) {
        error = "The " + what + " [" + path + "] is not UTF-8 text";
        return 2;
    }
    return 0;
}

// One attachment whose versions carry their content, oldest first: a wiki
// page's version history. It names the newest file; no file is attached.
// Each content is HTML, as the body. 0, or 2 with `error` naming the file
// that cannot be read or whose name Windows-1252 cannot hold.
int MakeVersions(const std::vector<std::string>& files, CObArray& list, std::string& error) {
    if (files.empty()) {
        return 0;
    }
    // The attachment stays in this pointer until each version has been read. A version file that
    // fails therefore leaves the caller's list as it was and frees what was built so far.
    auto attachment = std::make_unique<CVXAttach>(VX_ATTACH_FILE);
    std::string name;
    if (ConvertUtf8ToCp1252(std::filesystem::path(files.back()).filename().string(), name) !=
        TRUE) {
        error = "The version file [" + files.back() +
                "] has a name that Windows-1252 cannot hold: a page's file names are written in it";
        return 2;
    }
    attachment->PutAttachName(name.c_str());
    attachment->SetContentFlag(1);
    for (std::size_t i = 0; i < files.size(); ++i) {
        std::string content;
        if (const int read = ReadHtmlFile(files[i], "version file", content, error); read != 0) {
            return read;
        }
        auto version = std::make_unique<CVXAttach>(VX_ATTACH_FILE);
        const std::string number = std::to_string(i + 1);
        // Versions carry the newest file's name and a number from 1. For a.html and b.html, the
        // attachment is b.html, version b.html$1 holds the content of a.html, and b.html$2 holds
        // that of b.html.
        version->PutAttachName((name + "$" + number).c_str());
        version->SetVersionNumber(number.c_str());
        // Measured by its length, as the body.
        version->SetVersionContent(CString(content.data(), static_cast<int>(content.size())));
        attachment->AddVersion(version.release());
    }
    list.Add(attachment.release());
    return 0;
}

// Removes the page an insert made, the current page of its record set:
// what the message says of it.
std::string RemoveInsertedPage(CVXRecordSet* recordSet,
                               const std::vector<std::unique_ptr<OutputColumn>>& returned) {
    // The delete acts on the record set's current row, so it has to run before CloseRecordSet.
    if (recordSet != nullptr && recordSet->CursorDelete() == 0) {
        return "; the page it made was removed";
    }
    // When the page stays behind, the message names its UNID, if the driver gave one, so that it
    // can be found and removed by hand.
    std::string key;
    for (const auto& column : returned) {
        if (column->name == "UNID" && column->indicator > 0) {
            key = " " + TextOf(*column);
        }
    }
    const std::string text =
        recordSet != nullptr ? ToUtf8(std::string(recordSet->GetNativeErrorText())) : "";
    return "; the page" + key + " it made cannot be removed" + (text.empty() ? "" : ": " + text);
}

std::string Hex(long code) {
    char text[16];
    // The mask keeps 32 bits. Where long has 64, a code of -1 would otherwise print sixteen F
    // digits instead of 0xFFFFFFFF, more than the 16 characters of text can hold.
    std::snprintf(text, sizeof text, "0x%lX", static_cast<unsigned long>(code) & 0xFFFFFFFFUL);
    return text;
}

} // namespace

bool ParseSort(const std::string& text, std::pair<std::string, bool>& sort) {
    // The search runs from the end and only a known order is cut off, so a column name may hold
    // colons itself: a:b:desc sorts a:b downwards, while a:b is one name sorted upwards. An empty
    // name, as in :desc, is refused.
    const std::size_t colon = text.rfind(':');
    if (colon != std::string::npos) {
        const std::string order = text.substr(colon + 1);
        if (order == "desc" || order == "asc") {
            sort = {text.substr(0, colon), order == "desc"};
            return !sort.first.empty();
        }
    }
    sort = {text, false};
    return !text.empty();
}

int RichTextType(const std::string& name) {
    // Any other name gives 3, the value for which RunSelect takes long texts as UTF-8 already.
    return name == "rtf" ? 0 : name == "html" ? 1 : name == "text" ? 2 : 3;
}

CVxHost::CVxHost() = default;

CVxHost::~CVxHost() {
    if (m_factory) {
        // The order is the reverse of Open: the database is closed and released before the session
        // it was made from, and the factory that releases both goes last.
        if (m_database != nullptr) {
            m_database->Close();
            m_factory->ReleaseVXDatabase(m_database);
        }
        m_factory->ReleaseVXSession(m_session);
    }
}

int CVxHost::Fail(const std::string& message) {
    // The answer is constant so that callers can store the message and leave in one return
    // statement. A later call replaces the message.
    m_errorMessage = message;
    return 1;
}

std::string CVxHost::Keep(const std::string& utf8, const std::string& message) {
    std::string native;
    if (ConvertUtf8ToCp1252(utf8, native) == TRUE) {
        return native;
    }
    // Only the first text that fails is remembered, so the message names the first cause. The
    // caller gets an empty string and can go on converting; it must ask Refused before it acts on
    // the results.
    if (m_unconvertible.empty()) {
        m_unconvertible = message;
    }
    return std::string();
}

std::string CVxHost::Native(const std::string& utf8, const std::string& what) {
    return Keep(utf8, "The " + what + " [" + utf8 + "] cannot be written in Windows-1252");
}

std::string CVxHost::NativeValue(const std::string& utf8, const std::string& column) {
    return Keep(utf8, "The value [" + utf8 + "] of column [" + column +
                          "] cannot be written in Windows-1252");
}

bool CVxHost::Refused() {
    // One call can check a whole run of Native and NativeValue calls. The kept message is not
    // cleared here, so asking again gives the same answer.
    if (m_unconvertible.empty()) {
        return false;
    }
    Fail(m_unconvertible);
    return true;
}

int CVxHost::Written(CRowWriter& writer) {
    // Rows may still sit in the stream's buffer, so a command counts as done only when the flush
    // has worked. An earlier failed row also ends here, because Flush repeats the writer's failed
    // state.
    return writer.Flush() ? 0 : Fail(writer.GetErrorMessage());
}

void CVxHost::Step(const std::string& text) const {
    if (m_verbose) {
        // Progress goes to standard error, apart from the rows.
        std::fprintf(stderr, "vxhost: %s\n", text.c_str());
    }
}

const std::vector<std::string>& CVxHost::TableColumnHeader() {
    // The writer pairs names with values by position, so this order has to match the row that
    // Tables builds.
    static const std::vector<std::string> header{"table", "readOnly"};
    return header;
}

const std::vector<std::string>& CVxHost::ColumnHeader() {
    // These eight names match, by position, the eight values Columns writes for a field.
    static const std::vector<std::string> header{"column",    "typeName",      "sqlType",
                                                 "cType",     "size",          "bufferLength",
                                                 "direction", "classification"};
    return header;
}

int CVxHost::Open(const VxHostConnection& connection) {
    const auto backEnd = static_cast<VXODBCType>(connection.backEnd);
    // The factory comes first: it makes the session, then the database, and it releases both in
    // the destructor. When a later step fails, what has been made stays in the members for the
    // destructor to release.
    m_factory = std::make_unique<CVXClassFactory>(backEnd);
    // The client signs its sessions in as its own user, as an installation
    // does with its identity: the connection's user, when one is given.
    const std::string user = Native(connection.user, "user name");
    const std::string program = Native(connection.program, "program name");
    const std::string server = Native(connection.server, "server name");
    const std::string path = Native(connection.databasePath, "database path");
    // One check covers the four texts above, before the session is created with any of them.
    if (Refused()) {
        return 1;
    }
    // The password is converted as every input, and never shown.
    std::string password;
    // The password does not go through Native, whose message would quote the text.
    if (ConvertUtf8ToCp1252(connection.password, password) != TRUE) {
        return Fail("The password holds characters that Windows-1252 cannot hold");
    }
    if (!user.empty()) {
        // This has to come before the session is created, as sessions sign in under the default
        // user.
        QzStandinAdmin::SetDefaultUserName(user.c_str());
    }
    Step("session");
    const long made = m_factory->CreateVXSession(static_cast<VXConnectionType>(0), program.c_str(),
                                                 user.c_str(), password.c_str(), m_session);
    // The converted copy is wiped before the result is tested, so a failed sign-in leaves none
    // behind either.
    explicit_bzero(password.data(), password.size());
    if (made != 0) {
        return Fail(ToUtf8(std::string(m_factory->GetNativeErrorText())));
    }
    m_session->Open();
    Step("database " + connection.databasePath);
    if (m_factory->CreateVXDatabase(m_session, backEnd, server.c_str(), "", path.c_str(),
                                    m_database) != 0) {
        return Fail(ToUtf8(std::string(m_factory->GetNativeErrorText())));
    }
    if (m_database->Open() != 0) {
        return Fail(ToUtf8(std::string(m_database->GetNativeErrorText())));
    }
    Step("tables");
    // The list built here is what FindTable, Tables and CreateTable search later.
    if (m_database->BuildTableCollection("") != 0) {
        return Fail(ToUtf8(std::string(m_database->GetNativeErrorText())));
    }
    return 0;
}

CVXTable* CVxHost::FindTable(const std::string& name) {
    // A null answer means that the message is already stored, so callers just return 1. The
    // table's columns are built on each call, because GetField and GetFieldCollection are used on
    // the result right away.
    CVXTable* table = nullptr;
    const std::string native = Native(name, "table name");
    if (Refused()) {
        return nullptr;
    }
    // Without an open database the answer is the same as for an unknown name.
    if (m_database == nullptr || m_database->GetTableDef(native.c_str(), table) != 0 ||
        table == nullptr) {
        Fail("Table [" + name + "] not found");
        return nullptr;
    }
    Step("columns of " + name);
    if (table->BuildFieldCollection(0) != 0) {
        Fail(ToUtf8(std::string(table->GetNativeErrorText())));
        return nullptr;
    }
    return table;
}

int CVxHost::Tables(CRowWriter& writer) {
    POSITION position = m_database->GetStartTablePosition();
    CVXTable* table = nullptr;
    while (position != nullptr && m_database->GetNextTable(position, table) == 0) {
        if (table == nullptr) {
            continue;
        }
        if (!writer.WriteRow({CRowWriter::Text(ToUtf8(std::string(table->GetTableName()))),
                              CRowWriter::Number(table->GetTableROFlag())})) {
            // Leaving the loop is enough: the writer remembers its failure, and Written turns it
            // into the message and the exit code.
            break;
        }
    }
    return Written(writer);
}

int CVxHost::Columns(const std::string& name, CRowWriter& writer) {
    CVXTable* table = FindTable(name);
    if (table == nullptr) {
        return 1;
    }
    CVXCollection& fields = table->GetFieldCollection();
    POSITION position = fields.GetStartObjectPosition();
    while (position != nullptr) {
        // The collection hands out a base type; an entry that is not a CVXField is passed over.
        auto* field = dynamic_cast<CVXField*>(fields.GetNextObject(position));
        if (field == nullptr) {
            continue;
        }
        const tagVXFieldInfo info = field->GetFieldInfo();
        if (!writer.WriteRow({CRowWriter::Text(ToUtf8(std::string(info.m_name))),
                              CRowWriter::Text(ToUtf8(std::string(info.m_typeName))),
                              CRowWriter::Number(info.m_sqlType), CRowWriter::Number(info.m_cType),
                              CRowWriter::Number(info.m_columnSize),
                              CRowWriter::Number(info.m_bufferLength),
                              CRowWriter::Number(info.m_dataDirection),
                              CRowWriter::Number(info.m_classification)})) {
            break;
        }
    }
    return Written(writer);
}

int CVxHost::CreateTable(const std::string& name,
                         const std::vector<std::pair<std::string, short>>& columns,
                         CRowWriter& writer) {
    // The place finds folders and forms whatever their case: a table of
    // the name in another case is that table, and a new one would take none
    // of the columns.
    const CString native = Native(name, "table name").c_str();
    // All names are converted before the table is touched, so one bad column name refuses the
    // whole request and no half-made definition is left.
    std::vector<std::string> nativeColumns;
    nativeColumns.reserve(columns.size());
    for (const auto& column : columns) {
        nativeColumns.push_back(Native(column.first, "column name"));
    }
    if (Refused()) {
        return 1;
    }
    CVXTable* table = nullptr;
    POSITION position = m_database->GetStartTablePosition();
    while (position != nullptr && m_database->GetNextTable(position, table) == 0) {
        // Comparing without case finds a table Tasks when tasks is asked for. The message gives
        // the existing spelling.
        if (table != nullptr && native.CompareNoCase(table->GetTableName()) == 0) {
            return Fail("Table [" + ToUtf8(std::string(table->GetTableName())) +
                        "] exists already: create-table makes new tables only");
        }
    }
    // The search above used the same variable and may have left the last table in it; cleared, a
    // null after CreateTableDef means that none was made.
    table = nullptr;
    if (m_database->CreateTableDef(native, "", table) != 0 || table == nullptr) {
        const std::string text = ToUtf8(std::string(m_database->GetNativeErrorText()));
        return Fail("The driver refused to make table [" + name + "]" +
                    (text.empty() ? "" : ": " + text));
    }
    for (std::size_t i = 0; i < columns.size(); ++i) {
        tagVXFieldInfo info;
        info.m_name = nativeColumns[i].c_str();
        info.m_sqlType = columns[i].second;
        info.m_classification = 1;
        CVXField field(table, info);
        // Up to here only the definition grows. The table itself is made by CreateTable below, so
        // a refused column returns before that call.
        if (table->AddFieldToCollection(field) != 0) {
            return Fail("Column [" + columns[i].first +
                        "] cannot be added: " + ToUtf8(std::string(table->GetNativeErrorText())));
        }
    }
    Step("create table " + name);
    if (const long made = table->CreateTable(); made != 0) {
        const std::string text = ToUtf8(std::string(table->GetNativeErrorText()));
        return Fail("The driver refused to create table [" + name + "] (" + Hex(made) + ")" +
                    (text.empty() ? "" : ": " + text));
    }
    // The table is looked up again and its columns are read back from the driver, so the output
    // shows what was made and not what was asked for.
    return Columns(name, writer);
}

int CVxHost::Select(const std::string& name, const VxSelectOptions& options,
                    CRowWriter::Format format, std::FILE* out) {
    // A plain select has no actions; the operation is then not used, and 0 only fills the place.
    return RunSelect(name, options, format, out, nullptr, 0);
}

int CVxHost::AddConditions(CVXTable* table, const std::string& name, const VxSelectOptions& options,
                           CVXAccessDef* statement) {
    // Shared by the selects, the writes and the native script. Parameters are passed on only with
    // a condition to fill. Unconvertible texts are only noted here, so a caller that adds
    // conditions must ask Refused before PrepareSQL.
    if (!options.where.empty()) {
        statement->SetSQLText(
            ("SELECT * FROM t WHERE " + Native(options.where, "WHERE condition")).c_str());
        CStringArray parameters;
        for (const std::string& parameter : options.parameters) {
            parameters.Add(Native(parameter, "parameter").c_str());
        }
        statement->SetParameterValues(parameters);
    }
    for (const auto& [column, value] : options.searches) {
        CVXField* field = nullptr;
        if (table->GetField(Native(column, "column name").c_str(), field) != 0 ||
            field == nullptr) {
            // Refused is asked first, because a name that cannot be converted was looked up as an
            // empty string; saying that it is not a column would hide the real cause.
            return Refused()
                       ? 1
                       : Fail("Column [" + column + "] is not a column of table [" + name + "]");
        }
        tagVXFieldInfo info = field->GetFieldInfo();
        info.m_cType = SQL_C_CHAR;
        info.m_dataDirection = VX_INOUT_INPUT;
        const std::string native = NativeValue(value, column);
        auto* search = new CVXField(table, info);
        // The converted text lives for one turn of the loop only, so it goes into the field with
        // its length instead of being pointed at by the descriptor.
        search->SetOwnedValue(native.data(), static_cast<std::int32_t>(native.size()));
        statement->AddToSearchFields(search);
    }
    return 0;
}

int CVxHost::RunSelect(const std::string& name, const VxSelectOptions& options,
                       CRowWriter::Format format, std::FILE* out, VxActions* actions,
                       int operation) {
    // The work runs in a fixed order: pick the columns, bind a buffer to each, add sorts and
    // conditions, check the texts, execute, then fetch row by row. With actions, each row passes
    // through ExecuteBefore, the writer and ExecuteAfter, in that order. Without actions the same
    // path serves a plain select.
    CVXTable* table = FindTable(name);
    if (table == nullptr) {
        return 1;
    }
    // The columns: those asked for, or every column a select can read.
    // Attachment columns are never outputs (the record set serves them through
    // DetachFile), and the password column is shown only when asked for.
    std::vector<std::string> wanted = options.columns;
    // The defaults apply only to an empty list. A long or password column named by the caller is
    // served; an attachment column is refused further down.
    if (wanted.empty()) {
        CVXCollection& fields = table->GetFieldCollection();
        POSITION position = fields.GetStartObjectPosition();
        while (position != nullptr) {
            auto* field = dynamic_cast<CVXField*>(fields.GetNextObject(position));
            if (field == nullptr) {
                continue;
            }
            const tagVXFieldInfo info = field->GetFieldInfo();
            const std::string column = ToUtf8(std::string(info.m_name));
            if (IsAttachments(info) || column == "Password" || IsLong(info.m_sqlType)) {
                continue;
            }
            wanted.push_back(column);
        }
    }

    Step("statement on " + name);
    Statement made(*m_factory);
    CVXAccessDef* statement = made.Make(table, VX_ACCESS_SELECT);
    if (statement == nullptr) {
        return Fail(ToUtf8(std::string(m_factory->GetNativeErrorText())));
    }

    // A negative kind means that none was chosen, and the statement keeps its own setting.
    if (options.documentKind >= 0) {
        statement->SetDocumentKind(static_cast<unsigned short>(options.documentKind));
    }
    statement->SetFilterText(Native(options.filter, "filter").c_str());
    statement->SetRecursiveFetch(options.recursive ? 1 : 0);
    statement->SetRichTextType(options.richTextType);

    std::vector<std::unique_ptr<OutputColumn>> outputs;
    for (const std::string& column : wanted) {
        CVXField* field = nullptr;
        if (table->GetField(Native(column, "column name").c_str(), field) != 0 ||
            field == nullptr) {
            return Refused()
                       ? 1
                       : Fail("Column [" + column + "] is not a column of table [" + name + "]");
        }
        tagVXFieldInfo info = field->GetFieldInfo();
        if (IsAttachments(info)) {
            return Fail("Column [" + column +
                        "] holds attachments, which a select does not serve as values");
        }
        // MakeOutput has to come before the field is made, as it puts the buffer addresses into
        // info. Moving the unique_ptr into outputs later leaves those addresses valid.
        auto output = MakeOutput(column, info);
        for (std::size_t s = 0; s < options.sorts.size(); ++s) {
            if (options.sorts[s].first == column) {
                // Sort positions count from 1, since 0 marks a column that is not sorted. With the
                // sorts Title desc and Date asc, Title gets index 1 and order 2, Date gets index 2
                // and order 1.
                info.m_sortIndex = static_cast<std::int16_t>(s + 1);
                info.m_sortOrder = options.sorts[s].second ? 2 : 1;
            }
        }
        statement->AddToFields(new CVXField(table, info));
        outputs.push_back(std::move(output));
    }
    // Sorting is stored on the output columns themselves, so a sort on any other column would be
    // dropped without a word; it is refused instead.
    for (const auto& [column, value] : options.sorts) {
        bool found = false;
        for (const std::string& w : wanted) {
            found = found || w == column;
        }
        if (!found) {
            return Fail("Sort column [" + column + "] is not an output column");
        }
    }
    if (AddConditions(table, name, options, statement) != 0) {
        return 1;
    }
    // The record the actions see: the row's buffers, handed on as inputs.
    Record record;
    if (actions != nullptr) {
        for (int i = 0; i < statement->GetFieldSize(); ++i) {
            // The descriptors are taken from the statement's own fields and so point at the same
            // buffers the fetch fills. What an action writes there before the row is read shows up
            // in the output.
            tagVXFieldInfo info = statement->GetFieldFromFields(i)->GetFieldInfo();
            info.m_dataDirection = VX_INOUT_INPUT;
            info.m_sortIndex = 0;
            info.m_sortOrder = 0;
            info.m_keyField = CString(info.m_name).CompareNoCase("UNID") == 0 ? 1 : 0;
            record.infos.push_back(info);
        }
        record.Seal();
    }
    const CString job = Native(actions != nullptr ? actions->jobName : "", "job name").c_str();
    const CString second = Native(name, "table name").c_str();
    // The directory is made on disk as given and named to the driver natively.
    const std::string detachDirectory = Native(options.detachDirectory, "detach directory");
    // This is the last stop before the driver runs anything. It covers the filter, the conditions,
    // the job name and the directory, whose conversions were left unchecked above.
    if (Refused()) {
        return 1;
    }
    Step("prepare and execute");
    if (statement->PrepareSQL() != 0 || statement->ExecuteSQL() != 0) {
        return Fail(ToUtf8(std::string(statement->GetNativeErrorText())));
    }
    CVXRecordSet* recordSet = nullptr;
    if (statement->OpenRecordSet(recordSet) != 0 || recordSet == nullptr) {
        return Fail(ToUtf8(std::string(statement->GetNativeErrorText())));
    }
    // The header follows the order in which the columns were bound, with the detached paths last.
    // Each row below is filled in the same order.
    std::vector<std::string> header;
    header.reserve(outputs.size() + 1);
    for (const auto& output : outputs) {
        header.push_back(output->name);
    }
    if (!options.detachDirectory.empty()) {
        header.emplace_back("detached");
    }
    CRowWriter writer(out, format, header);
    const bool progress = isatty(STDERR_FILENO) == 1;
    unsigned long rows = 0;
    long fetched = 0;
    // 0 means that a row has arrived. Any other answer ends the loop, and the code after it tells
    // the normal end from a failure.
    while ((fetched = recordSet->FetchNextRecord()) == 0) {
        if (actions != nullptr &&
            actions->action->ExecuteBefore(actions->cats, static_cast<VX_OPERATION>(operation), job,
                                           second, record.fields, statement, recordSet) != 0) {
            // A failed action is counted and the select goes on; the caller sees the count in its
            // actions object.
            ++actions->failedCalls;
        }
        std::vector<CRowWriter::Value> values;
        for (std::size_t i = 0; i < outputs.size(); ++i) {
            OutputColumn& output = *outputs[i];
            if (!IsLong(output.sqlType) || output.indicator == SQL_NULL_DATA) {
                values.push_back(ValueOf(output));
                continue;
            }
            // A long text comes in pieces: the fetch brings the first.
            std::string whole = TextOf(output);
            // The index is the column's place among the statement's fields, which equals its place
            // in outputs. A text of 150,000 bytes comes as 65,535 from the fetch, then 65,535 and
            // 18,930 from two calls. The loop ends when a call fails or brings no bytes.
            while (recordSet->GetValue(static_cast<unsigned int>(i)) == 0 && output.indicator > 0) {
                whole.append(
                    output.buffer.data(),
                    std::min(static_cast<std::size_t>(output.indicator), output.buffer.size() - 1));
            }
            output.indicator = 0;
            // XHTML comes out of HTML Tidy in UTF-8 already; every other text is native.
            values.push_back(CRowWriter::Text(options.richTextType == 3 ? whole : ToUtf8(whole)));
        }
        if (!options.detachDirectory.empty()) {
            std::string paths;
            if (Detach(recordSet, options.detachDirectory, detachDirectory, paths) != 0) {
                statement->CloseRecordSet();
                return 1;
            }
            values.push_back(CRowWriter::Text(paths));
        }
        if (!writer.WriteRow(values)) {
            // Nothing more is fetched for a reader who gets none of it, and
            // no action runs after a row that was not delivered.
            statement->CloseRecordSet();
            return Fail(writer.GetErrorMessage());
        }
        if (actions != nullptr &&
            actions->action->ExecuteAfter(actions->cats, static_cast<VX_OPERATION>(operation), job,
                                          second, record.fields, statement, recordSet) != 0) {
            ++actions->failedCalls;
        }
        // The actions after the row read its texts by their lengths: reset
        // only once they ran.
        for (const auto& output : outputs) {
            output->indicator = 0;
        }
        ++rows;
        // The count is rewritten in place by the carriage return, and only on a terminal, so a log
        // file does not fill up with it. The line break after the loop is needed only once a count
        // was printed.
        if (progress && rows % 1000 == 0) {
            std::fprintf(stderr, "\rvxhost: %lu rows", rows);
        }
    }
    if (progress && rows >= 1000) {
        std::fprintf(stderr, "\n");
    }
    // The driver's text is taken before the record set is closed, since recordSet is not used
    // after that.
    const std::string failure = std::string(recordSet->GetNativeErrorText());
    statement->CloseRecordSet();
    if (fetched != VX_NO_MORE_DATA) {
        return Fail(failure.empty() ? std::string("The fetch failed") : ToUtf8(failure));
    }
    Step(std::to_string(rows) + " rows");
    return Written(writer);
}

int CVxHost::Detach(CVXRecordSet* recordSet, const std::string& directory,
                    const std::string& nativeDirectory, std::string& paths) {
    std::error_code failed;
    if (!std::filesystem::is_directory(directory, failed)) {
        // The folder is made for this user alone. mkdir makes one level only, so the parent has to
        // exist.
        if (mkdir(directory.c_str(), 0700) != 0) {
            return Fail("The directory [" + directory +
                        "] cannot be made: " + std::string(std::strerror(errno)));
        }
    }
    // The same directory is needed in two forms: as given for the calls on disk, and in
    // Windows-1252 for the driver.
    recordSet->SetAttachmentDirectory(nativeDirectory.c_str());
    CObArray files;
    const long detached = recordSet->DetachFile(files);
    // The objects in the list belong to this method. They are deleted before the result is tested,
    // so a refusal that comes after some files leaks nothing.
    for (int i = 0; i < files.GetSize(); ++i) {
        const auto* attach = dynamic_cast<const CVXAttach*>(files.GetAt(i));
        if (attach != nullptr) {
            // The paths of one row share a single field, one to a line.
            paths += (paths.empty() ? "" : "\n") + ToUtf8(std::string(attach->GetAttachPath()));
        }
        delete files.GetAt(i);
    }
    if (detached != 0) {
        const std::string text = ToUtf8(std::string(recordSet->GetNativeErrorText()));
        return Fail("The driver refused to detach the attachments (" + Hex(detached) + ")" +
                    (text.empty() ? "" : ": " + text));
    }
    return 0;
}

int CVxHost::RunStep(const VxStep& step, VxActions& actions, CRowWriter::Format format,
                     std::FILE* out) {
    // A step may run with the actions of another operation: a delete whose actionsOperation is
    // insert deletes records but runs the insert actions. Without that setting, the step's own
    // operation chooses them.
    const std::string& named =
        step.actionsOperation.empty() ? step.operation : step.actionsOperation;
    const VX_OPERATION operation = OperationOf(named);
    Step(step.operation + " on " + step.table + " with the actions of " + named);
    return step.operation == "select"
               ? RunSelect(step.table, step.select, format, out, &actions, operation)
               : RunWrite(step, actions, operation, format, out);
}

int CVxHost::Write(const VxStep& step, CRowWriter::Format format, std::FILE* out) {
    // An empty actions object stands for no actions; RunWrite tests its action pointer before each
    // call.
    VxActions none;
    Step(step.operation + " on " + step.table);
    return RunWrite(step, none, OperationOf(step.operation), format, out);
}

int CVxHost::RunWrite(const VxStep& step, VxActions& actions, int operation,
                      CRowWriter::Format format, std::FILE* out) {
    // Everything that can be refused without the driver is checked first: columns, body, versions,
    // texts and attachments. Then the actions run and may change the record, the statement is
    // built from what they left, and it is executed. Body pieces, files and versions follow on the
    // open record set, and the after-actions come last. The answer is 1 for a refusal and 2 for a
    // given file that cannot be used.
    CVXTable* table = FindTable(step.table);
    if (table == nullptr) {
        return 1;
    }
    const bool insert = step.operation == "insert";
    const VXAccessType access = insert                       ? VX_ACCESS_INSERT
                                : step.operation == "delete" ? VX_ACCESS_DELETE
                                                             : VX_ACCESS_UPDATE;
    Step(step.operation + " statement on " + step.table);
    Statement made(*m_factory);
    CVXAccessDef* statement = made.Make(table, access);
    if (statement == nullptr) {
        return Fail(ToUtf8(std::string(m_factory->GetNativeErrorText())));
    }
    // A response names its parent page by key.
    std::vector<std::pair<std::string, std::string>> values = step.values;
    if (!step.parent.empty()) {
        statement->SetDocumentKind(VX_DOC_RESPONSE);
        // The parent's key joins the end of values, so it is written as an ordinary column and
        // still counts among the values when they are told from the search values below.
        values.emplace_back("$REF", step.parent);
    }

    // The record: the values to write, then the search values naming the
    // records (key columns), each in a buffer the scripts may fill.
    std::vector<std::vector<char>> buffers;
    // Sized in full at the start, because each descriptor keeps a pointer to its entry; growing
    // the vector later could move the entries.
    std::vector<std::int32_t> indicators(values.size() + step.select.searches.size());
    Record record;
    const auto add = [&](const std::string& column, const std::string& value, bool key) {
        CVXField* field = nullptr;
        if (table->GetField(Native(column, "column name").c_str(), field) != 0 ||
            field == nullptr) {
            return Refused() ? 1
                             : Fail("Column [" + column + "] is not a column of table [" +
                                    step.table + "]");
        }
        tagVXFieldInfo info = field->GetFieldInfo();
        const std::string native = NativeValue(value, column);
        // Scripts may put in a longer text than the one given, so the buffer takes the column's
        // full length. For a value of 5 bytes in a column of 255 that makes 256; for one of 300
        // bytes it makes 301. A negative length counts as 0.
        const std::size_t size =
            std::max<std::size_t>(native.size() + 1, std::max(info.m_bufferLength, 0) + 1);
        buffers.emplace_back(size, '\0');
        std::memcpy(buffers.back().data(), native.data(), native.size());
        // The descriptor is not in the list yet, so the list's size is the index this one will
        // get.
        indicators[record.infos.size()] = static_cast<std::int32_t>(native.size());
        info.m_cType = SQL_C_CHAR;
        info.m_dataDirection = VX_INOUT_INPUT;
        info.m_data = buffers.back().data();
        info.m_bufferLength = static_cast<std::int32_t>(size);
        info.m_lengthOrIndicator = &indicators[record.infos.size()];
        info.m_keyField = key ? 1 : 0;
        record.infos.push_back(info);
        return 0;
    };
    buffers.reserve(indicators.size());
    for (const auto& [column, value] : values) {
        if (add(column, value, false) != 0) {
            return 1;
        }
    }
    for (const auto& [column, value] : step.select.searches) {
        if (add(column, value, true) != 0) {
            return 1;
        }
    }
    // Nothing may be added to the record from here on, since the actions get pointers into it.
    record.Seal();
    // The body is read whole before anything is written: a file that cannot
    // be read writes nothing.
    std::string body;
    CVXField* bodyTemplate = nullptr;
    if (!step.bodyFile.empty()) {
        if (table->GetField(Native(step.bodyColumn, "column name").c_str(), bodyTemplate) != 0 ||
            bodyTemplate == nullptr) {
            return Refused() ? 1
                             : Fail("Column [" + step.bodyColumn + "] is not a column of table [" +
                                    step.table + "]");
        }
        // HTML goes only into a long column, the kind that can take the body piece by piece.
        if (!IsLong(bodyTemplate->GetFieldInfo().m_sqlType)) {
            return Fail("Column [" + step.bodyColumn + "] holds no rich text");
        }
        std::string unreadable;
        if (const int read = ReadHtmlFile(step.bodyFile, "body file", body, unreadable);
            read != 0) {
            Fail(unreadable);
            return read;
        }
    }
    // The versions too are read before anything is written.
    CObArray versions; // owns its CVXAttach objects
    // This frees the versions on each of the many returns below. It is declared after the list and
    // so is destroyed before it.
    struct Owned {
        CObArray& list;
        ~Owned() {
            for (int i = 0; i < list.GetSize(); ++i) {
                delete list.GetAt(i);
            }
        }
    } ownedVersions{versions};
    std::string unreadable;
    if (const int made = MakeVersions(step.versionFiles, versions, unreadable); made != 0) {
        Fail(unreadable);
        return made;
    }
    if (versions.GetSize() > 0) {
        statement->SetVersionHistory(1);
    }
    const CString job = Native(actions.jobName, "job name").c_str();
    const CString second = Native(step.table, "table name").c_str();
    // The condition goes to the statement after the actions, which may
    // change the record: its texts are checked before anything runs.
    Native(step.select.where, "WHERE condition");
    // The converted texts are thrown away here; the calls only make sure that a bad one is noted
    // before Refused is asked. AddConditions converts them again later.
    for (const std::string& parameter : step.select.parameters) {
        Native(parameter, "parameter");
    }
    if (Refused()) {
        return 1;
    }
    // The files to attach are copied before any action runs: one that
    // cannot be read or named refuses the record before anything happens.
    AttachmentCopies attachments;
    std::string refused;
    if (attachments.Copy(step.attachments, refused) != 0) {
        Fail(refused);
        return 2; // a file given to attach, not the driver's refusal
    }
    const auto op = static_cast<VX_OPERATION>(operation);
    // No record set exists yet, so the action gets a null one. A failed action is counted and does
    // not stop the write.
    if (actions.action != nullptr &&
        actions.action->ExecuteBefore(actions.cats, op, job, second, record.fields, statement,
                                      nullptr) != 0) {
        ++actions.failedCalls;
    }
    // A record with attachments: their scripts run before the write, so the
    // page gets the list as the actions left it.
    if (actions.action != nullptr && attachments.list.GetSize() > 0 &&
        actions.action->ExecuteAttachmentAction(actions.cats, op, job, second, record.fields,
                                                attachments.list) != 0) {
        ++actions.failedCalls;
    }
    // This comes after the attachment scripts, which may have renamed or replaced entries, and
    // before anything is written.
    if (const std::string outside = attachments.Outside(); !outside.empty()) {
        return Fail("The attachment [" + ToUtf8(outside) +
                    "] is not one of the files given to attach");
    }
    // The operation takes the record as the actions left it.
    VxSelectOptions conditions;
    conditions.where = step.select.where;
    conditions.parameters = step.select.parameters;
    for (std::size_t i = 0; i < record.infos.size(); ++i) {
        const tagVXFieldInfo& info = record.infos[i];
        // A script can rewrite the buffer without setting the length, so the text is measured to
        // its first NUL, within the buffer. A negative indicator gives an empty value.
        const std::size_t length = *info.m_lengthOrIndicator < 0
                                       ? 0
                                       : strnlen(static_cast<const char*>(info.m_data),
                                                 static_cast<std::size_t>(info.m_bufferLength));
        const std::string value(static_cast<const char*>(info.m_data), length);
        // The record holds the values first and the searches after them. With 3 values, entry 3 is
        // the first search and i - values.size() gives 0.
        if (i < values.size()) {
            statement->AddToFields(new CVXField(table, info));
        } else {
            conditions.searches.emplace_back(step.select.searches[i - values.size()].first,
                                             ToUtf8(value));
        }
    }
    if (AddConditions(table, step.table, conditions, statement) != 0) {
        return 1;
    }
    // The body's first piece goes with the statement, the rest after it.
    CVXField* bodyField = nullptr;
    unsigned int bodyIndex = 0;
    std::size_t sent = 0;
    if (bodyTemplate != nullptr) {
        statement->SetRichTextType(VX_RICHTEXT_HTML);
        tagVXFieldInfo info = bodyTemplate->GetFieldInfo();
        // The body goes as binary with an exact length.
        info.m_sqlType = SQL_LONGVARBINARY;
        info.m_cType = SQL_C_BINARY;
        info.m_dataDirection = VX_INOUT_INPUT;
        bodyField = new CVXField(table, info);
        // A body of 100,000 bytes is split into 65,535 here and 34,465 in the loop after the
        // execute. The count in sent carries over between the two.
        sent = std::min(body.size(), kLongBuffer - 1);
        bodyField->SetOwnedValue(body.data(), static_cast<std::int32_t>(sent));
        // The index is taken before the field is added, when the number of fields equals the place
        // the body will get. PutValue uses it later.
        bodyIndex = static_cast<unsigned int>(statement->GetFieldSize());
        statement->AddToFields(bodyField);
    }
    // What the driver hands back: an insert's new key and times; an update
    // or a delete fetches the pages it writes and needs an output column.
    std::vector<std::unique_ptr<OutputColumn>> returned;
    // UNID stands first for an insert, so the new key leads the printed row. For the other
    // operations the order is a preference: Computed_Key when the table has it, else UNID.
    const std::vector<std::string> wanted =
        insert ? std::vector<std::string>{"UNID", "$CREATION_DATE", "$Modified"}
               : std::vector<std::string>{"Computed_Key", "UNID"};
    for (const std::string& column : wanted) {
        CVXField* field = nullptr;
        if (table->GetField(column.c_str(), field) != 0 || field == nullptr) {
            // A table without one of these columns is no error; the column is just not returned.
            continue;
        }
        if (!insert && !returned.empty()) {
            break; // one key column is enough to fetch by
        }
        tagVXFieldInfo info = field->GetFieldInfo();
        // The output buffers have to stay alive until the row is printed, or until
        // RemoveInsertedPage has read the key from them.
        returned.push_back(MakeOutput(column, info));
        info.m_returnedValue = insert ? 1 : 0;
        statement->AddToFields(new CVXField(table, info));
    }
    Step("prepare and execute");
    long answer = statement->PrepareSQL();
    // A statement that was not prepared is not executed; answer then holds the code of whichever
    // step failed.
    if (answer == 0) {
        answer = statement->ExecuteSQL();
    }
    if (answer != 0) {
        const std::string text = ToUtf8(std::string(statement->GetNativeErrorText()));
        return Fail("The driver refused the " + step.operation + " on table [" + step.table +
                    "] (" + Hex(answer) + ")" + (text.empty() ? "" : ": " + text));
    }
    CVXRecordSet* recordSet = nullptr;
    if (statement->OpenRecordSet(recordSet) != 0) {
        // No error yet: a write without body or files needs no record set. The steps that do need
        // one test for null and report VX_FAILURE.
        recordSet = nullptr;
    }
    // An insert is several saves (the page, its body, its files): a later
    // one that fails removes the page again, so that a retry does not
    // duplicate it.
    const auto refusedBy = [&](const char* what, long code) {
        // The driver's text is read before the removal, which makes driver calls of its own on the
        // same record set. Only then is the record set closed.
        const std::string text =
            recordSet != nullptr ? ToUtf8(std::string(recordSet->GetNativeErrorText())) : "";
        const std::string removal = insert ? RemoveInsertedPage(recordSet, returned) : "";
        statement->CloseRecordSet();
        return Fail("The driver refused " + std::string(what) + " on table [" + step.table + "] (" +
                    Hex(code) + ")" + (text.empty() ? "" : ": " + text) + removal);
    };
    if (bodyField != nullptr) {
        long put = recordSet != nullptr ? 0 : VX_FAILURE;
        while (put == 0) {
            // When everything has been sent, the piece has length 0; it is still put once, and
            // that ends the loop. An empty body takes this path at once.
            const std::size_t piece = std::min(body.size() - sent, kLongBuffer - 1);
            bodyField->SetOwnedValue(body.data() + sent, static_cast<std::int32_t>(piece));
            put = recordSet->PutValue(bodyIndex);
            sent += piece;
            if (piece == 0) {
                break; // the empty piece completes the body
            }
        }
        if (put != 0) {
            return refusedBy("the body", put);
        }
    }
    if (attachments.list.GetSize() > 0) {
        // Files go on after the body is complete. A failure here takes an inserted page away
        // again, body included, while an update keeps what was already written.
        const long attached =
            recordSet != nullptr ? recordSet->AttachFile(attachments.list) : VX_FAILURE;
        if (attached != 0) {
            return refusedBy("the attachments", attached);
        }
    }
    if (versions.GetSize() > 0) {
        // The version history uses the same call as the files, but in a list of its own, with the
        // content inside the objects and no path on disk.
        const long written = recordSet != nullptr ? recordSet->AttachFile(versions) : VX_FAILURE;
        if (written != 0) {
            return refusedBy("the versions", written);
        }
    }
    // The action still gets the open record set, so this has to come before CloseRecordSet.
    if (actions.action != nullptr &&
        actions.action->ExecuteAfter(actions.cats, op, job, second, record.fields, statement,
                                     recordSet) != 0) {
        ++actions.failedCalls;
    }
    statement->CloseRecordSet();
    // Updates and deletes print nothing, and neither does an insert without a stream. The values
    // are read from the host's own buffers, which outlive the closed record set.
    if (insert && out != nullptr) {
        std::vector<std::string> header;
        std::vector<CRowWriter::Value> row;
        for (const auto& column : returned) {
            header.push_back(column->name);
            row.push_back(ValueOf(*column));
        }
        CRowWriter writer(out, format, header);
        if (!writer.WriteRow(row) || !writer.Flush()) {
            // The page is written: its key must not be lost with the output.
            return Fail(writer.GetErrorMessage() + "; the new page's key is " +
                        (row.empty() ? std::string() : row.front().text));
        }
    }
    return 0;
}

int CVxHost::NativeScript(const std::string& name, const VxSelectOptions& options,
                          const std::string& formula, const std::string& resultColumn,
                          CRowWriter::Format format, std::FILE* out) {
    // Runs the formula once on each record the select finds and prints the key, the answer code
    // and, when a column is named, the text result. The statement needs only a key column to fetch
    // by; conditions and filter work as in a select. The first answer other than 0 ends the run
    // with an error.
    CVXTable* table = FindTable(name);
    if (table == nullptr) {
        return 1;
    }
    Statement made(*m_factory);
    CVXAccessDef* statement = made.Make(table, VX_ACCESS_SELECT);
    if (statement == nullptr) {
        return Fail(ToUtf8(std::string(m_factory->GetNativeErrorText())));
    }
    statement->SetFilterText(Native(options.filter, "filter").c_str());
    CVXField* field = nullptr;
    const char* keyName = "Computed_Key";
    if (table->GetField(keyName, field) != 0 || field == nullptr) {
        // UNID is tried only when the table has no Computed_Key. keyName keeps the choice and
        // becomes the first header.
        keyName = "UNID";
        if (table->GetField(keyName, field) != 0 || field == nullptr) {
            return Fail("Table [" + name + "] has no key column");
        }
    }
    tagVXFieldInfo info = field->GetFieldInfo();
    std::unique_ptr<OutputColumn> key = MakeOutput(keyName, info);
    statement->AddToFields(new CVXField(table, info));
    // The column the formula's text result is written into, row by row.
    std::unique_ptr<OutputColumn> result;
    // The native name is kept in a variable of its own because the script call below takes a
    // pointer to its characters.
    std::string resultName = Native(resultColumn, "column name");
    if (!resultColumn.empty()) {
        CVXField* target = nullptr;
        if (table->GetField(resultName.c_str(), target) != 0 || target == nullptr) {
            return Refused() ? 1
                             : Fail("Column [" + resultColumn + "] is not a column of table [" +
                                    name + "]");
        }
        tagVXFieldInfo targetInfo = target->GetFieldInfo();
        // The result arrives as text in the column's buffer, so columns whose buffers hold a date,
        // a number or pieces are refused.
        if (IsLong(targetInfo.m_sqlType) || IsDateTime(targetInfo.m_sqlType) ||
            IsNumber(targetInfo.m_sqlType) || IsAttachments(targetInfo)) {
            return Fail("Column [" + resultColumn + "] holds no plain text for the result");
        }
        result = MakeOutput(resultColumn, targetInfo);
        statement->AddToFields(new CVXField(table, targetInfo));
    }
    if (AddConditions(table, name, options, statement) != 0) {
        return 1;
    }
    const CString native = Native(formula, "formula").c_str();
    // Covers the filter, the conditions and the formula in one check before the driver runs.
    if (Refused()) {
        return 1;
    }
    Step("prepare and execute");
    if (statement->PrepareSQL() != 0 || statement->ExecuteSQL() != 0) {
        return Fail(ToUtf8(std::string(statement->GetNativeErrorText())));
    }
    CVXRecordSet* recordSet = nullptr;
    if (statement->OpenRecordSet(recordSet) != 0 || recordSet == nullptr) {
        return Fail(ToUtf8(std::string(statement->GetNativeErrorText())));
    }
    std::vector<std::string> header{keyName, "answer"};
    if (result) {
        header.push_back(resultColumn);
    }
    CRowWriter writer(out, format, header);
    long fetched = 0;
    while ((fetched = recordSet->FetchNextRecord()) == 0) {
        // The key is read before the script runs, so the row names the record as it was fetched.
        std::vector<CRowWriter::Value> row{ValueOf(*key)};
        long answer = 0;
        if (result) {
            int length = 0;
            int second = 0;
            answer = recordSet->ExecuteNativeScript(native, length, second, resultName.data());
        } else {
            answer = recordSet->ExecuteNativeScript(native);
        }
        row.push_back(CRowWriter::Number(static_cast<double>(answer)));
        if (result) {
            // Read only after the script has run, because the call is what fills this column's
            // buffer for the row.
            row.push_back(ValueOf(*result));
        }
        if (!writer.WriteRow(row)) {
            statement->CloseRecordSet();
            return Fail(writer.GetErrorMessage());
        }
        // The row is written before this test, so the output ends with the record that failed and
        // its code, and the message adds the driver's text.
        if (answer != 0) {
            const std::string text = ToUtf8(std::string(recordSet->GetNativeErrorText()));
            statement->CloseRecordSet();
            return Fail("The driver refused the native script (" + Hex(answer) + ")" +
                        (text.empty() ? "" : ": " + text));
        }
    }
    const std::string failure = std::string(recordSet->GetNativeErrorText());
    statement->CloseRecordSet();
    // As in a select, only VX_NO_MORE_DATA is a normal end. The error text was taken above, while
    // the record set was still open.
    if (fetched != VX_NO_MORE_DATA) {
        return Fail(failure.empty() ? std::string("The fetch failed") : ToUtf8(failure));
    }
    return Written(writer);
}
