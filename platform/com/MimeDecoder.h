#pragma once

#include "ComDispatch.h"

#include <string>
#include <vector>

// ProgID and method names of the MIME decoder component.
constexpr const char kMimeDecoderProgId[] = "MIMEDecoder.MIMEDecoder";
constexpr const char kMimeDecodeMethod[] = "Decode";
constexpr const char kMimeGetDecodedTextMethod[] = "GetDecodedText";

// Decodes one MIME part held in memory into the native character set
// (Windows-1252). Callers reach it by ProgID through ComCreateInstance and call
// two methods, in this order:
//
//   Invoke("Decode", {partText}, ignored)
//       `partText` starts at a MIME header of the part (its
//       Content-Transfer-Encoding or Content-Type header) and runs to the end of
//       the body. The transfer encoding (quoted-printable, base64, uuencode,
//       7bit, 8bit, binary) is undone and the declared charset converted.
//       kComOk, or kComFail with GetErrorText() saying why (no MIME header, not
//       a single part, unknown charset); the decoded text is empty then.
//       kComInvalidArgument unless exactly one argument is given.
//   Invoke("GetDecodedText", {}, text)
//       kComOk with the body decoded by the last Decode (empty before any).
//
// The part is an HTML part when its Content-Type is text/html or, without a
// Content-Type header, when its body holds an <html tag; other parts are plain
// text. Characters outside Windows-1252 become numeric character references
// ("&#8364;" style) in HTML parts, as do byte sequences that are invalid in the
// declared charset; plain text holding either cannot be held natively and
// fails with kComFail. Without a charset parameter an HTML
// part's <meta> charset is used; failing that the body is taken as native
// text. US-ASCII and ISO-8859-1 are read as Windows-1252, as browsers do.
//
// Ownership: the object owns its decoded text; no file is used.
class CMimeDecoder : public IComDispatch {
public:
    CMimeDecoder();
    ~CMimeDecoder() override;

    // The component has no properties: always kComUnknownName.
    ComResult PutProperty(const std::string& name, bool value) override;
    ComResult Invoke(const std::string& method, const std::vector<std::string>& args,
                     std::string& result) override;
    std::string GetErrorText() const override;

    // The work behind "Decode": 1 with `decoded` set, 0 with the error text set.
    int Decode(const std::string& partText, std::string& decoded);

private:
    std::string m_decodedText;
    std::string m_errorText;
};
