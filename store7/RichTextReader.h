#pragma once

#include <cstdio>

#include "QzDocument.h"
#include "QzStatus.h"
#include "String.h"
#include "WinTypes.h"

// Writes one rich-text item of a page into a caller's open file: the HTML or
// plain-text MIME part of a raw note (decoded in memory by the MIME decoder
// component, images shown from attachments turned into attach links), or the
// class library's plain text of the item.
//
// Ownership: the file belongs to the caller and is only appended to; the
// raw note and the document belong to the caller and must outlive the calls.
class CRichTextReader {
public:
    explicit CRichTextReader(std::FILE* file);

    // 1 when an HTML part (or a text item) of `name` was written; 0 when the
    // item has none or a status of the walk, a write or the decoding failed.
    int GetMIMEHTML(DWORD note, const char* name, WORD nameLength);
    // The same for a plain-text part, which is always decoded.
    int GetMIMEPlainText(DWORD note, const char* name, WORD nameLength);
    // The class library's plain text of item `name` of `document` (of a
    // number or date-time item its text, one value a line): 1 when written;
    // 0 when the item is absent or the text cannot be made or written. A
    // status the client returned or threw goes to `status`.
    int GetPlainText(const QzDocument& document, const char* name, QzStatus& status);

    // 1 when the part holds HTML; `start` is where the text to write (or
    // to decode from) begins and `needsDecoding` whether the decoder must
    // see it. `text` is the part as stored: headers, empty line, body.
    static int GetHTMLBuffer(const CString& text, int& start, int& needsDecoding);
    // 1 when the part holds plain text with a header to decode from.
    static int GetPlainTextBuffer(const CString& text, int& start, int& needsDecoding);
    // The Content-Type value of an upper-cased part (its media type only),
    // appended to `contentType` and trimmed; "" without the header.
    static void GetMIMEContentType(const CString& upperText, CString& contentType);
    // Replaces each upper-case image tag that shows an attached .GIF or .JPG
    // file by the attach link of that file name.
    static void ReplaceIMGtagWithtvXAttachlink(CString& text);

    // 1 once a part was found but could not be decoded: the body is lost
    // and must not pass for exported.
    int HasDecodingFailed() const;
    CString GetErrorMessage() const;

private:
    // Walks the MIME parts of `name` for the first one `select` accepts.
    int WalkParts(DWORD note, const char* name, WORD nameLength, bool html);
    // 1 with the part decoded into the native character set; 0 with the
    // error text set.
    int DecodePart(const CString& part, CString& decoded);
    int Write(const char* data, std::size_t length);

    std::FILE* m_file; // not owned
    int m_decodingFailed;
    CString m_errorMessage;
};
