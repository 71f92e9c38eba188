#pragma once

#include "String.h"
#include "VXFieldInfo.h"
#include "VXObject.h"

#include <cstddef>
#include <cstdio>
#include <string>

class CVXRecordSet;
class IVzDataSet;

// The value of one rich-text column on its way between a page and the
// framework, in pieces. Reading: the data set exports the page's item into
// memory, where it is converted by the statement's rich-text type (3: XHTML
// through HTML Tidy when the item was HTML; 0: RTF through the component
// "HTML2RTF.Converter"; others as exported) and then served piece by piece;
// no row's value goes through a file, so a row costs no disk round trip.
// Writing: incoming pieces are collected in a source file, an RTF source is
// converted to HTML by "Convert.HTMLConvert" (which takes paths), and the
// result is loaded into SourceText for the data set's UpdateRTF.
//
// The work and source files are private temporary files (mode 0600,
// unpredictable names), made by the constructor and removed by the
// destructor; the work file stays empty and is there for callers that name
// it.
//
// Ownership: the record set (the parent) and the data set are not owned; both
// must outlive the object. Failures set the record set's native code and text.
class CVXRTFVz : public CVXObject {
public:
    // Pieces are read with a 16-bit count.
    static constexpr int kMaxPieceBytes = 65535;
    static constexpr long kExportFailedCode = 9999;

    // `name` is the internal name of the place's rich-text item.
    CVXRTFVz(CString name, CVXRecordSet* recordSet, IVzDataSet* dataSet);
    ~CVXRTFVz() override;
    CVXRTFVz(const CVXRTFVz&) = delete;
    CVXRTFVz& operator=(const CVXRTFVz&) = delete;

    int IsSharedBufferCreated() const { return SharedSectionCreated; }
    // Readies the object to serve pieces; 0.
    long CreateSharedBuffer();
    // Exports the current page's item and converts it: 0; 0x202 when the
    // export or the conversion failed or Tidy refused the body (record set's
    // text set, and its code after a failed export; nothing unconverted is
    // served); -1 when the note cannot be opened (an empty value is served).
    long FetchRichText();
    // The next piece into the descriptor's buffer (at most buffer length - 1
    // bytes and 65,535, NUL after them): 0 for a piece, the empty piece that
    // ends the value, or the NULL piece (indicator -1) of an item without
    // content; 0x301 after the end; -1 before CreateSharedBuffer or for a
    // buffer shorter than 2 bytes (nothing read).
    long GetNextPiece(tagVXFieldInfo& info);
    // Starts collecting with the descriptor's piece: 0, or -1 when the source
    // file cannot be opened.
    long BeginPutData(const tagVXFieldInfo& info);
    // Appends a piece: 0 (nothing written when no collection is open), -1
    // when a collection is open without a stream or the write fails.
    long AppendPutData(const tagVXFieldInfo& info);
    long EndPutData();
    int IsPutOpen() const { return PutOpen; }
    // RTF file to HTML file (the paths may be the same): 0; the component's
    // failure status or number, or -1 when it is missing (record set's text
    // set, output untouched).
    long ConvertRTFToHTML(CString input, CString output);
    // Measures the source file into SourceSize; 0.
    long GetSourceFileSize();
    // The source file into SourceText: 0, or -1 when it cannot be opened.
    long LoadSourceText();
    long RemoveSourceFile();
    // A fresh source file for the next update; 0.
    long ResetForUpdate();

    CString GetName() const { return m_name; }

    int SharedSectionCreated = 0;
    int EndOfData = 0;
    CString WorkFilePath;
    int NoContent = 0;
    CString SourceFilePath;
    CString SourceText; // read by the record set after LoadSourceText
    int SourceSize = 0;
    int PutOpen = 0;

private:
    // Exported HTML (or text) in `text` to RTF: 0, or 0x202 with the record
    // set's text when the component is missing or fails.
    long ConvertHTMLToRTF(const CString& text, CString& rtf);
    long Fail(long code, const CString& text);
    // The stream the store exports into, appending to m_value; none when it
    // cannot be made.
    std::FILE* ExportStream();
    void CloseSourceFile();

    CString m_name;
    CVXRecordSet* m_recordSet;           // not owned; the parent
    IVzDataSet* m_dataSet;               // not owned
    std::FILE* m_exportStream = nullptr; // owned; made on the first fetch
    std::FILE* m_sourceFile = nullptr;   // owned while collecting
    std::string m_value;                 // the current row's value, as served
    std::string m_converted;             // a conversion's output, swapped into m_value
    std::size_t m_served = 0;            // bytes of m_value served so far
};
