/*
 * Moves rich-text values between a page's item and a caller's column buffer. FetchRichText exports
 * the item into m_value through a C stream, converts it there and sets the serving position to the
 * start; GetNextPiece then copies slice after slice until an empty one ends the value.
 * CreateSharedBuffer has to run before the first piece is asked for. In the other direction
 * BeginPutData and AppendPutData fill the source file, EndPutData closes it, ConvertRTFToHTML may
 * rewrite it and LoadSourceText reads it back. ResetForUpdate then supplies an empty file for the
 * next value.
 */
#include "VXRTFVz.h"

#include "ComDispatch.h"
#include "IVzDataSet.h"
#include "TempFile.h"
#include "TidyCleaner.h"
#include "VXAccessDef.h"
#include "VXCodes.h"
#include "VXRecordSet.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

namespace {

constexpr char kHtmlToRtfProgId[] = "HTML2RTF.Converter";
constexpr char kRtfToHtmlProgId[] = "Convert.HTMLConvert";
constexpr char kRtfToHtmlFailure[] =
    "Fatal : HTMLConvert, unable to convert RTF file to HTML file. Error: ";
constexpr char kHtmlToRtfFailure[] = "Fatal : HTML2RTF, unable to convert HTML to RTF. Error: ";
constexpr char kTidyFailure[] = "Fatal : Tidy, unable to convert HTML to XHTML. Error: ";

// A new empty private file in the temporary directory; empty when none could
// be made.
CString MakeTempFile(const char* prefix) {
    char directory[1024] = {};
    const DWORD length = GetTempPathA(sizeof directory, directory);
    // GetTempPathA answers 0 on failure and the size it needs when the buffer is too small. Both
    // end in an empty path, which the other methods take to mean that there is no file.
    if (length == 0 || length >= sizeof directory) {
        return CString();
    }
    char path[MAX_PATH] = {};
    if (GetTempFileNameA(directory, prefix, 0, path) == 0) {
        return CString();
    }
    return CString(path);
}

// The whole file, every byte to its end: 1, or 0 when it cannot be opened.
int ReadWholeFile(const CString& path, CString& text) {
    text.Empty();
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        return 0;
    }
    std::string bytes;
    char buffer[8192];
    std::size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        bytes.append(buffer, count);
    }
    std::fclose(file);
    // The length is given explicitly, so a zero byte inside the file does not cut the text. An
    // empty file gives an empty text and still 1.
    text = CString(bytes.data(), static_cast<int>(bytes.size()));
    return 1;
}

// The text as the platform's text mode writes it: each line feed becomes a
// carriage return and a line feed.
void AsTextLines(const CString& text, std::string& lines) {
    lines.clear();
    lines.reserve(static_cast<std::size_t>(text.GetLength()) + 64);
    for (int i = 0; i < text.GetLength(); ++i) {
        // "a\nb" grows from 3 to 4 bytes. A carriage return already in the text is copied as it
        // is, so "\r\n" becomes "\r\r\n".
        if (text[i] == '\n') {
            lines += '\r';
        }
        lines += text[i];
    }
}

// What the store writes into the stream is appended to the text behind
// `cookie`; 0 tells the stream that a write failed.
ssize_t AppendToText(void* cookie, const char* data, std::size_t size) {
    // The C library calls this function, and no exception may pass through its frames.
    try {
        static_cast<std::string*>(cookie)->append(data, size);
    } catch (const std::exception&) {
        return 0;
    }
    return static_cast<ssize_t>(size);
}

// A write-only C stream onto `text`, unbuffered, so that every byte written
// is in the text at once; none when it cannot be made.
std::FILE* OpenTextStream(std::string& text) {
    cookie_io_functions_t functions{};
    functions.write = AppendToText;
    // The stream keeps the address of `text`, so the string object must outlive it. Its contents
    // may change: FetchRichText clears and swaps m_value between exports while the stream stays
    // open.
    std::FILE* stream = fopencookie(&text, "w", functions);
    if (stream != nullptr) {
        std::setvbuf(stream, nullptr, _IONBF, 0);
    }
    return stream;
}

// The bytes a piece carries by its length or indicator.
std::size_t PieceLength(const tagVXFieldInfo& info) {
    if (info.m_data == nullptr || info.m_lengthOrIndicator == nullptr) {
        return 0;
    }
    const std::int32_t length = *info.m_lengthOrIndicator;
    // A zero-terminated text is measured. Any other indicator of 0 or below, such as that of a
    // NULL value, stands for no bytes.
    if (length == VX_NTS) {
        return std::strlen(static_cast<const char*>(info.m_data));
    }
    return length > 0 ? static_cast<std::size_t>(length) : 0;
}

long WritePiece(std::FILE* stream, const tagVXFieldInfo& info) {
    const std::size_t length = PieceLength(info);
    if (length == 0) {
        return 0;
    }
    return std::fwrite(info.m_data, 1, length, stream) == length ? 0 : -1;
}

} // namespace

CVXRTFVz::CVXRTFVz(CString name, CVXRecordSet* recordSet, IVzDataSet* dataSet)
    : m_name(name)
    , m_recordSet(recordSet)
    , m_dataSet(dataSet) {
    SetParent(recordSet);
    // A file that cannot be made is not reported here: its path stays empty, and BeginPutData and
    // LoadSourceText answer -1 for an empty source path.
    WorkFilePath = MakeTempFile("Vz");
    SourceFilePath = MakeTempFile("Src");
}

CVXRTFVz::~CVXRTFVz() {
    // The export stream writes into m_value, so it is closed while that member still exists.
    if (m_exportStream != nullptr) {
        std::fclose(m_exportStream);
    }
    CloseSourceFile();
    // Neither file may stay behind: the source file holds a page's body.
    if (!WorkFilePath.IsEmpty()) {
        DeleteFileA(WorkFilePath);
    }
    RemoveSourceFile();
}

long CVXRTFVz::CreateSharedBuffer() {
    // Nothing is exchanged through a system-wide object: the flag alone
    // marks the object ready, so no other process can break or read it.
    SharedSectionCreated = 1;
    return 0;
}

long CVXRTFVz::FetchRichText() {
    const CVXAccessDef* statement = m_recordSet != nullptr ? m_recordSet->GetAccessDef() : nullptr;
    // The lowest three bits choose the conversion, so a type of 11 acts as 11 & 7 = 3. Without a
    // statement the type is 0 and the value becomes RTF.
    const int richTextType = statement != nullptr ? (statement->GetRichTextType() & 7) : 0;
    long result = 0;
    EndOfData = 0;
    // The export stream only appends; without this the row before would stand in front of the new
    // value.
    m_value.clear();
    m_served = 0;
    std::FILE* stream = ExportStream();
    NoContent = 0;
    int isHtml = 0;
    void* note = nullptr;
    if (m_dataSet == nullptr || m_dataSet->OpenCurrentVzNote(note) == 0) {
        result = -1;
    } else {
        std::vector<char> itemName(m_name.GetString(), m_name.GetString() + m_name.GetLength() + 1);
        const WORD status =
            m_dataSet->GetRTF(note, itemName.data(), static_cast<WORD>(m_name.GetLength()), stream,
                              NoContent, static_cast<WORD>(richTextType), isHtml);
        // The failure is recorded and not returned at once, because the note and the document must
        // be closed in either case.
        if (status != 0) {
            result = Fail(VX_NATIVE_ERROR, "Failed to fetch Rich Text data.");
            if (m_recordSet != nullptr) {
                m_recordSet->SetNativeErrorCode(kExportFailedCode);
            }
        }
        m_dataSet->CloseCurrentVzNote(note);
        m_dataSet->CloseCurrentDocument();
    }
    // A note that could not be opened left the value empty: nothing to convert.
    if (stream == nullptr || result == -1) {
        return result;
    }
    // A type 3 item that is not HTML takes neither branch and is served as exported. An item
    // without content is not converted either; GetNextPiece reports it as NULL.
    if (richTextType == 3 && isHtml) {
        CTidyCleaner cleaner;
        if (cleaner.CleanText(m_value, m_converted) == 0) {
            m_value.swap(m_converted);
        } else {
            // A body Tidy refuses or fails on is no XHTML: nothing of it is
            // served, and the row says why.
            m_value.clear();
            const long refused =
                Fail(VX_NATIVE_ERROR, CString(kTidyFailure) + cleaner.GetErrorMessage().c_str());
            if (result == 0) {
                result = refused;
            }
        }
    } else if (richTextType == 0 && !NoContent) {
        CString rtf;
        const long converted =
            ConvertHTMLToRTF(CString(m_value.data(), static_cast<int>(m_value.size())), rtf);
        if (converted == 0) {
            AsTextLines(rtf, m_value);
        } else {
            // Nothing unconverted is served as RTF.
            m_value.clear();
            if (result == 0) {
                result = converted;
            }
        }
    }
    return result;
}

// Serves the value from m_served onwards. With 10 bytes and a buffer of 5, the calls deliver 4, 4
// and 2 bytes, then an empty piece that sets EndOfData, and after that VX_NO_MORE_DATA. The caller
// must go on past the last bytes to see the end.
long CVXRTFVz::GetNextPiece(tagVXFieldInfo& info) {
    if (EndOfData) {
        if (info.m_lengthOrIndicator != nullptr) {
            *info.m_lengthOrIndicator = 0;
        }
        return VX_NO_MORE_DATA;
    }
    if (!SharedSectionCreated) {
        return -1;
    }
    // One byte goes to the closing zero. A buffer of 1 would leave room for 0 bytes, and that
    // empty piece would look like the end of the value.
    if (info.m_data == nullptr || info.m_lengthOrIndicator == nullptr || info.m_bufferLength < 2) {
        Fail(-1, "The column buffer cannot hold a piece of rich text.");
        return -1;
    }
    std::size_t count = 0;
    if (NoContent) {
        *info.m_lengthOrIndicator = VX_NULL_DATA;
    } else {
        const std::size_t request = std::min<std::size_t>(
            static_cast<std::size_t>(info.m_bufferLength) - 1, kMaxPieceBytes);
        count = std::min(request, m_value.size() - m_served);
        char* data = static_cast<char*>(info.m_data);
        std::memcpy(data, m_value.data() + m_served, count);
        m_served += count;
        *info.m_lengthOrIndicator = static_cast<std::int32_t>(count);
        data[count] = '\0';
    }
    if (count == 0) {
        EndOfData = 1;
    }
    return 0;
}

long CVXRTFVz::BeginPutData(const tagVXFieldInfo& info) {
    CloseSourceFile();
    // The mode "wb+" empties the file, so a second call discards what was collected before.
    m_sourceFile = SourceFilePath.IsEmpty() ? nullptr : std::fopen(SourceFilePath, "wb+");
    if (m_sourceFile == nullptr) {
        return -1;
    }
    PutOpen = 1;
    return WritePiece(m_sourceFile, info);
}

long CVXRTFVz::AppendPutData(const tagVXFieldInfo& info) {
    // A piece without an open collection is dropped and still answers 0; PutValue therefore asks
    // IsPutOpen and begins a collection first.
    if (!PutOpen) {
        return 0;
    }
    if (m_sourceFile == nullptr) {
        return -1;
    }
    return WritePiece(m_sourceFile, info);
}

long CVXRTFVz::EndPutData() {
    // Closing writes out the buffered bytes. Conversion, measuring and loading go by the file's
    // path and would miss them otherwise.
    CloseSourceFile();
    PutOpen = 0;
    return 0;
}

long CVXRTFVz::ConvertRTFToHTML(CString input, CString output) {
    std::unique_ptr<IComDispatch> converter;
    if (ComCreateInstance(kRtfToHtmlProgId, converter) != kComOk || !converter) {
        CString text = kRtfToHtmlFailure;
        text += "the component \"Convert.HTMLConvert\" is not registered";
        return Fail(-1, text);
    }
    std::string answer;
    const ComResult status =
        converter->Invoke("HTMLConvert", {input.GetString(), output.GetString()}, answer);
    if (status != kComOk) {
        Fail(status, CString(kRtfToHtmlFailure) + converter->GetErrorText().c_str());
        return status;
    }
    char* end = nullptr;
    const long number = std::strtol(answer.c_str(), &end, 10);
    // Success is an answer that is entirely a number and is 0. "0" passes, "5" returns 5, and both
    // an empty answer and "5 files" return -1.
    if (answer.empty() || *end != '\0' || number != 0) {
        const long code = (answer.empty() || *end != '\0') ? -1 : number;
        Fail(code, CString(kRtfToHtmlFailure) + "the component answered " + answer.c_str());
        return code;
    }
    return 0;
}

long CVXRTFVz::GetSourceFileSize() {
    struct stat status {};
    if (!SourceFilePath.IsEmpty() && stat(SourceFilePath, &status) == 0) {
        SourceSize = static_cast<int>(status.st_size);
    }
    return 0;
}

long CVXRTFVz::LoadSourceText() {
    SourceText.Empty();
    CloseSourceFile();
    if (SourceFilePath.IsEmpty() || ReadWholeFile(SourceFilePath, SourceText) == 0) {
        return -1;
    }
    return 0;
}

long CVXRTFVz::RemoveSourceFile() {
    if (!SourceFilePath.IsEmpty()) {
        DeleteFileA(SourceFilePath);
    }
    return 0;
}

// Closes and deletes the old file before a new one is made. If that fails, the path is empty and
// the next BeginPutData answers -1.
long CVXRTFVz::ResetForUpdate() {
    CloseSourceFile();
    SourceSize = 0;
    RemoveSourceFile();
    SourceFilePath = MakeTempFile("Src");
    PutOpen = 0;
    SourceText.Empty();
    return 0;
}

long CVXRTFVz::ConvertHTMLToRTF(const CString& text, CString& rtf) {
    rtf.Empty();
    std::unique_ptr<IComDispatch> converter;
    if (ComCreateInstance(kHtmlToRtfProgId, converter) != kComOk || !converter) {
        CString message = kHtmlToRtfFailure;
        message += "the component \"HTML2RTF.Converter\" is not registered";
        return Fail(VX_NATIVE_ERROR, message);
    }
    for (const char* property :
         {"PreserveFontFace", "PreserveFontSize", "PreserveFontColor", "PreserveTables",
          "PreserveAlignment", "PreserveHyperlinks", "PreserveTableWidth"}) {
        converter->PutProperty(property, true);
    }
    std::string answer;
    if (converter->Invoke("Convert", {std::string(text.GetString(), text.GetLength()), "", ""},
                          answer) != kComOk) {
        return Fail(VX_NATIVE_ERROR,
                    CString(kHtmlToRtfFailure) + converter->GetErrorText().c_str());
    }
    rtf = CString(answer.data(), static_cast<int>(answer.size()));
    return 0;
}

// Hands the code back so that a caller can report and return in one statement. Without a record
// set the text is lost and the code remains.
long CVXRTFVz::Fail(long code, const CString& text) {
    if (m_recordSet != nullptr) {
        m_recordSet->SetNativeErrorText(text);
    }
    return code;
}

std::FILE* CVXRTFVz::ExportStream() {
    if (m_exportStream == nullptr) {
        m_exportStream = OpenTextStream(m_value);
    } else {
        // A write that failed on the row before must not fail this one.
        std::clearerr(m_exportStream);
    }
    return m_exportStream;
}

void CVXRTFVz::CloseSourceFile() {
    // Clearing the pointer makes repeated calls harmless. PutOpen is not touched; EndPutData and
    // ResetForUpdate lower it.
    if (m_sourceFile != nullptr) {
        std::fclose(m_sourceFile);
        m_sourceFile = nullptr;
    }
}
