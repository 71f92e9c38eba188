#include "VXRTFVz.h"

#include "ComDispatch.h"
#include "IVzDataSet.h"
#include "TempFile.h"
#include "TidyCleaner.h"
#include "VXAccessDef.h"
#include "VXCodes.h"
#include "VXRecordSet.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/stat.h>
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
    text = CString(bytes.data(), static_cast<int>(bytes.size()));
    return 1;
}

// Writes the text as the platform's text mode does: each line feed becomes a
// carriage return and a line feed. 1, or 0 when the file cannot be opened.
int WriteTextFile(const CString& path, const CString& text) {
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) {
        return 0;
    }
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(text.GetLength()) + 64);
    for (int i = 0; i < text.GetLength(); ++i) {
        if (text[i] == '\n') {
            bytes += '\r';
        }
        bytes += text[i];
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written ? 1 : 0;
}

// The bytes a piece carries by its length or indicator.
std::size_t PieceLength(const tagVXFieldInfo& info) {
    if (info.m_data == nullptr || info.m_lengthOrIndicator == nullptr) {
        return 0;
    }
    const std::int32_t length = *info.m_lengthOrIndicator;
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
    WorkFilePath = MakeTempFile("Vz");
    SourceFilePath = MakeTempFile("Src");
}

CVXRTFVz::~CVXRTFVz() {
    CloseWorkFile();
    CloseSourceFile();
    // Both files hold page bodies: neither may stay behind.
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
    const int richTextType = statement != nullptr ? (statement->GetRichTextType() & 7) : 0;
    long result = 0;
    EndOfData = 0;
    CloseWorkFile();
    if (!WorkFilePath.IsEmpty()) {
        m_workFile = std::fopen(WorkFilePath, "wb+");
    }
    NoContent = 0;
    int isHtml = 0;
    void* note = nullptr;
    if (m_dataSet == nullptr || m_dataSet->OpenCurrentVzNote(note) == 0) {
        result = -1;
    } else {
        std::vector<char> itemName(m_name.GetString(), m_name.GetString() + m_name.GetLength() + 1);
        const WORD status =
            m_dataSet->GetRTF(note, itemName.data(), static_cast<WORD>(m_name.GetLength()),
                              m_workFile, NoContent, static_cast<WORD>(richTextType), isHtml);
        if (status != 0) {
            result = Fail(VX_NATIVE_ERROR, "Failed to fetch Rich Text data.");
            if (m_recordSet != nullptr) {
                m_recordSet->SetNativeErrorCode(kExportFailedCode);
            }
        }
        m_dataSet->CloseCurrentVzNote(note);
        m_dataSet->CloseCurrentDocument();
    }
    if (m_workFile == nullptr) {
        return result;
    }
    CloseWorkFile();
    // A note that could not be opened left the file empty: nothing to convert.
    if (result != -1 && richTextType == 3 && isHtml) {
        CTidyCleaner cleaner;
        if (cleaner.CleanFile(WorkFilePath.GetString(), WorkFilePath.GetString()) != 0) {
            // A body Tidy refuses or fails on is no XHTML: nothing of it is
            // served, and the row says why.
            WriteTextFile(WorkFilePath, CString());
            const long refused =
                Fail(VX_NATIVE_ERROR, CString(kTidyFailure) + cleaner.GetErrorMessage().c_str());
            if (result == 0) {
                result = refused;
            }
        }
    } else if (result != -1 && richTextType == 0 && !NoContent) {
        CString text;
        ReadWholeFile(WorkFilePath, text);
        CString rtf;
        long converted = ConvertHTMLToRTF(text, rtf);
        if (converted == 0 && WriteTextFile(WorkFilePath, rtf) == 0) {
            converted = Fail(VX_NATIVE_ERROR, "Failed to fetch Rich Text data.");
        }
        if (converted != 0) {
            // Nothing unconverted is served as RTF.
            WriteTextFile(WorkFilePath, CString());
            if (result == 0) {
                result = converted;
            }
        }
    }
    m_workFile = std::fopen(WorkFilePath, "rb");
    if (m_workFile == nullptr && result == 0) {
        result = errno == ENOENT ? 0 : -1;
    }
    return result;
}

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
    if (info.m_data == nullptr || info.m_lengthOrIndicator == nullptr || info.m_bufferLength < 2) {
        Fail(-1, "The column buffer cannot hold a piece of rich text.");
        return -1;
    }
    std::size_t count = 0;
    if (NoContent) {
        *info.m_lengthOrIndicator = VX_NULL_DATA;
    } else {
        std::size_t request = static_cast<std::size_t>(info.m_bufferLength) - 1;
        if (request > kMaxPieceBytes) {
            request = kMaxPieceBytes;
        }
        char* data = static_cast<char*>(info.m_data);
        if (m_workFile != nullptr) {
            count = std::fread(data, 1, request, m_workFile);
        }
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
    m_sourceFile = SourceFilePath.IsEmpty() ? nullptr : std::fopen(SourceFilePath, "wb+");
    if (m_sourceFile == nullptr) {
        return -1;
    }
    PutOpen = 1;
    return WritePiece(m_sourceFile, info);
}

long CVXRTFVz::AppendPutData(const tagVXFieldInfo& info) {
    if (!PutOpen) {
        return 0;
    }
    if (m_sourceFile == nullptr) {
        return -1;
    }
    return WritePiece(m_sourceFile, info);
}

long CVXRTFVz::EndPutData() {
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

long CVXRTFVz::Fail(long code, const CString& text) {
    if (m_recordSet != nullptr) {
        m_recordSet->SetNativeErrorText(text);
    }
    return code;
}

void CVXRTFVz::CloseWorkFile() {
    if (m_workFile != nullptr) {
        std::fclose(m_workFile);
        m_workFile = nullptr;
    }
}

void CVXRTFVz::CloseSourceFile() {
    if (m_sourceFile != nullptr) {
        std::fclose(m_sourceFile);
        m_sourceFile = nullptr;
    }
}
