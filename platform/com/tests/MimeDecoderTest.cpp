/*
 * Runs whole MIME parts, headers included, through the decoder and compares the result with
 * Windows-1252 text. Decoding takes two calls on one object: the first parses the part and keeps
 * the text, the second hands it out. The parameterised suites create a new decoder through the
 * registry for each case, while the later tests call one object directly to check what it keeps
 * between calls. HTML and plain text differ on characters outside Windows-1252: HTML gets numeric
 * references, plain text makes the decode fail.
 */
#include "MimeDecoder.h"
#include "ComDispatch.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

// The name doubles as the test name, so it must be unique within its suite and hold only letters,
// digits or underscores. The part is a std::string because bodies may contain zero bytes.
struct DecodeCase {
    const char* name;
    std::string part;
    std::string expected;
};

// GoogleTest prints parameters through this operator; without it the output would be a dump of the
// object's bytes.
std::ostream& operator<<(std::ostream& out, const DecodeCase& c) {
    return out << c.name;
}

// Decodes through the registry with the two calls the store makes.
ComResult DecodeByProgId(const std::string& part, std::string& decoded, std::string& error) {
    // If creation fails, the function returns early and leaves decoded and error as the caller set
    // them.
    std::unique_ptr<IComDispatch> decoder;
    ComResult result = ComCreateInstance(kMimeDecoderProgId, decoder);
    if (result != kComOk) {
        return result;
    }
    std::string ignored;
    result = decoder->Invoke(kMimeDecodeMethod, {part}, ignored);
    // Read before the next Invoke, so that the text belongs to the decode and not to the fetch.
    error = decoder->GetErrorText();
    // The fetch runs even after a failed decode, which lets callers check that no text is left
    // behind. The decode's own failure still wins in the return value.
    ComResult fetched = decoder->Invoke(kMimeGetDecodedTextMethod, {}, decoded);
    return result != kComOk ? result : fetched;
}

class MimeDecodeTest : public testing::TestWithParam<DecodeCase> {};

TEST_P(MimeDecodeTest, DecodesToNativeText) {
    std::string decoded;
    std::string error;
    ASSERT_EQ(DecodeByProgId(GetParam().part, decoded, error), kComOk) << error;
    EXPECT_EQ(decoded, GetParam().expected);
}

// The charset says ISO-8859-1, yet the case built on this header expects 0x80 and 0x92 to survive
// as the Windows-1252 characters they stand for.
const std::string kStoredHeaderFromEncoding =
    "Content-Transfer-Encoding: binary\r\nContent-Type: text/html; charset=ISO-8859-1\r\n\r\n";

// Transfer encoding is undone first, then the charset is applied: =E2=82=AC becomes three UTF-8
// bytes, then U+20AC, then the single byte 0x80. The same order lets charset=3Dutf-8 in a
// quoted-printable meta tag be read as charset=utf-8. Some literals are split, as in "a\xff"
// "b\xc3", because b would otherwise be read as another hex digit of the escape. The s suffix
// keeps the embedded zero byte, at which a plain literal would be cut off.
INSTANTIATE_TEST_SUITE_P(
    Encodings, MimeDecodeTest,
    testing::Values(
        // The store's own part, from its Content-Transfer-Encoding header on:
        // native bytes, 0x80-0x9F included, come back unchanged.
        DecodeCase{"StoredBinaryPartKeepsNativeBytes",
                   kStoredHeaderFromEncoding + "<html><body>caf\xe9 \x80 \x92</body></html>",
                   "<html><body>caf\xe9 \x80 \x92</body></html>"},
        DecodeCase{"QuotedPrintableHtmlFromEncodingHeaderOn",
                   "Content-Transfer-Encoding: quoted-printable\r\n"
                   "Content-Type: text/html; charset=utf-8\r\n\r\n"
                   "<HTML>caf=C3=A9 =E2=82=AC soft=\r\nbreak =3D</HTML>",
                   "<HTML>caf\xe9 \x80 softbreak =</HTML>"},
        DecodeCase{"QuotedPrintableNamesInUpperCase",
                   "CONTENT-TRANSFER-ENCODING: QUOTED-PRINTABLE\r\n"
                   "CONTENT-TYPE: TEXT/PLAIN; CHARSET=UTF-8\r\n\r\n"
                   "=C3=BC",
                   "\xfc"},
        DecodeCase{"Base64HtmlCyrillicBecomesReferences",
                   "Content-Transfer-Encoding: base64\r\n"
                   "Content-Type: text/html; charset=windows-1251\r\n\r\n"
                   "PGh0bWw+z/DoPC9odG1sPg==",
                   "<html>&#1055;&#1088;&#1080;</html>"},
        DecodeCase{"Base64Utf16WithByteOrderMark",
                   "Content-Transfer-Encoding: base64\r\n"
                   "Content-Type: text/plain; charset=utf-16\r\n\r\n"
                   "//5HAHIA/ADfAGUAIAAUICAAbwBrAA0ACgA=",
                   "Gr\xfc\xdf"
                   "e \x97 ok\r\n"},
        DecodeCase{"SevenBitAscii",
                   "Content-Transfer-Encoding: 7bit\r\n"
                   "Content-Type: text/plain; charset=us-ascii\r\n\r\n"
                   "plain words\r\n",
                   "plain words\r\n"},
        DecodeCase{"EightBitUtf8KeepsLineEnds",
                   "Content-Transfer-Encoding: 8bit\r\n"
                   "Content-Type: text/plain; charset=UTF-8\r\n\r\n"
                   "one \xc3\xa9\r\ntwo\r\n\r\n",
                   "one \xe9\r\ntwo\r\n\r\n"},
        DecodeCase{"BinaryKeepsZeroBytes",
                   "Content-Transfer-Encoding: binary\r\n\r\n<html>a\0b</html>"s,
                   "<html>a\0b</html>"s},
        DecodeCase{"UnknownTransferEncodingLeavesBody",
                   "Content-Transfer-Encoding: x-private\r\n\r\nas =3D is", "as =3D is"},
        DecodeCase{"FromContentTypeOnWithoutEncoding",
                   "Content-Type: text/plain; charset=\"utf-8\"\r\n\r\nna\xc3\xafve", "na\xefve"},
        DecodeCase{"LineFeedOnlyHeaders",
                   "Content-Transfer-Encoding: quoted-printable\nContent-Type: text/plain\n\nx=41",
                   "xA"},
        // A Content-Type header before the encoding header is not in the text the
        // store hands over; the HTML's own meta charset still names the charset.
        DecodeCase{"MetaCharsetStandsInForMissingContentType",
                   "Content-Transfer-Encoding: quoted-printable\r\n\r\n"
                   "<html><head><meta http-equiv=3D\"Content-Type\" "
                   "content=3D\"text/html; charset=3Dutf-8\"></head>caf=C3=A9 =E2=98=83</html>",
                   "<html><head><meta http-equiv=\"Content-Type\" "
                   "content=\"text/html; charset=utf-8\"></head>caf\xe9 &#9731;</html>"},
        DecodeCase{"NoCharsetAnywhereIsNativeText",
                   "Content-Transfer-Encoding: 8bit\r\n\r\n<html>\xe9\x80</html>",
                   "<html>\xe9\x80</html>"},
        DecodeCase{"OutsideNativeSetInHtmlBecomesReferences",
                   "Content-Type: text/html; charset=utf-8\r\n\r\n"
                   "\xe2\x80\x99\xc5\x92\xe2\x84\xa2 \xf0\x9f\x98\x80 \xce\xa9",
                   "\x92\x8c\x99 &#128512; &#937;"},
        DecodeCase{"InvalidUtf8InHtmlBecomesReplacementReferences",
                   "Content-Type: text/html; charset=utf-8\r\n\r\na\xff"
                   "b\xc3"
                   "c\xe0\x80\x80",
                   "a&#65533;b&#65533;c&#65533;"},
        DecodeCase{"ByteOrderMarkAtStartIsDropped",
                   "Content-Type: text/plain; charset=utf-8\r\n\r\n\xef\xbb\xbfhi", "hi"},
        DecodeCase{"EmptyBase64Body", "Content-Transfer-Encoding: base64\r\n\r\n", ""},
        DecodeCase{"HeadersWithoutBody", "Content-Type: text/html; charset=utf-8", ""}),
    [](const testing::TestParamInfo<DecodeCase>& info) { return info.param.name; });

// errorPart is a fragment to be found in the error text, so the wording around it may change
// without breaking the test.
struct FailureCase {
    const char* name;
    std::string part;
    const char* errorPart;
};

std::ostream& operator<<(std::ostream& out, const FailureCase& c) {
    return out << c.name;
}

class MimeFailureTest : public testing::TestWithParam<FailureCase> {};

TEST_P(MimeFailureTest, FailsWithAReasonAndNoText) {
    // A non-empty start value proves that the fetch overwrites the string with nothing, rather
    // than leaving it alone.
    std::string decoded = "stale";
    std::string error;
    EXPECT_EQ(DecodeByProgId(GetParam().part, decoded, error), kComFail);
    EXPECT_EQ(decoded, "");
    EXPECT_NE(error.find(GetParam().errorPart), std::string::npos) << error;
}

// One character that does not fit fails the whole part. WvOzdw== decodes to 5A F3 B3 77; in
// ISO-8859-2, F3 exists in Windows-1252 too, but B3 is U+0142, which does not. A UTF-8 sequence
// cut short at the end of plain text fails likewise, where HTML would get &#65533;.
INSTANTIATE_TEST_SUITE_P(
    BadParts, MimeFailureTest,
    testing::Values(FailureCase{"EmptyText", "", "MIME header"},
                    FailureCase{"TextWithoutHeader", "<HTML>no header</HTML>", "MIME header"},
                    FailureCase{"MultipartContainer",
                                "Content-Type: multipart/alternative; boundary=b\r\n\r\n--b\r\n"
                                "Content-Type: text/plain\r\n\r\nhi\r\n--b--\r\n",
                                "multipart/alternative"},
                    FailureCase{"UnknownCharset",
                                "Content-Type: text/plain; charset=x-no-such-set\r\n\r\nx",
                                "x-no-such-set"},
                    // Plain text cannot hold what Windows-1252 lacks: never "?" silently.
                    FailureCase{"Base64PlainLatin2OutsideNativeSet",
                                "Content-Transfer-Encoding: base64\r\n"
                                "Content-Type: text/plain; charset=iso-8859-2\r\n\r\n"
                                "WvOzdw==\r\n",
                                "Windows-1252"},
                    FailureCase{"OutsideNativeSetInPlainText",
                                "Content-Type: text/plain; charset=utf-8\r\n\r\n"
                                "\xe2\x80\x99 \xf0\x9f\x98\x80 \xce\xa9",
                                "Windows-1252"},
                    FailureCase{"InvalidUtf8InPlainText",
                                "Content-Type: text/plain; charset=utf-8\r\n\r\nend\xe2\x82",
                                "Windows-1252"}),
    [](const testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

// Uses one object throughout, since the registry helper makes a new decoder each time and could
// not show text surviving from an earlier decode.
TEST(MimeDecoderCalls, FailedDecodeClearsTheTextOfTheLastOne) {
    CMimeDecoder decoder;
    std::string result;
    ASSERT_EQ(decoder.Invoke(kMimeDecodeMethod, {"Content-Type: text/plain\r\n\r\nfirst"}, result),
              kComOk);
    EXPECT_EQ(result, ""); // the text comes from the second call only
    ASSERT_EQ(decoder.Invoke(kMimeGetDecodedTextMethod, {}, result), kComOk);
    EXPECT_EQ(result, "first");
    // This text has no MIME header, so the decode fails after an earlier one has succeeded; the
    // fetch below must then succeed with empty text instead of returning "first".
    EXPECT_EQ(decoder.Invoke(kMimeDecodeMethod, {"junk"}, result), kComFail);
    ASSERT_EQ(decoder.Invoke(kMimeGetDecodedTextMethod, {}, result), kComOk);
    EXPECT_EQ(result, "");
}

// Fetching too early is not an error: the call succeeds and overwrites the caller's string with an
// empty one.
TEST(MimeDecoderCalls, TextIsEmptyBeforeAnyDecode) {
    CMimeDecoder decoder;
    std::string result = "stale";
    ASSERT_EQ(decoder.Invoke(kMimeGetDecodedTextMethod, {}, result), kComOk);
    EXPECT_EQ(result, "");
}

// Mistakes in the call itself have their own result codes, distinct from the kComFail of a part
// that cannot be decoded. Decode takes exactly one argument and the fetch takes none.
TEST(MimeDecoderCalls, WrongNamesAndArgumentCountsAreRefused) {
    CMimeDecoder decoder;
    std::string result;
    EXPECT_EQ(decoder.Invoke("DecodeFile", {".\\TempMimeFile.txt"}, result), kComUnknownName);
    // The error text repeats the refused name, which shows the caller which method was asked for.
    EXPECT_NE(decoder.GetErrorText().find("DecodeFile"), std::string::npos);
    EXPECT_EQ(decoder.Invoke(kMimeDecodeMethod, {}, result), kComInvalidArgument);
    EXPECT_EQ(decoder.Invoke(kMimeDecodeMethod, {"a", "b"}, result), kComInvalidArgument);
    EXPECT_EQ(decoder.Invoke(kMimeGetDecodedTextMethod, {"a"}, result), kComInvalidArgument);
    EXPECT_EQ(decoder.PutProperty("PreserveFontFace", true), kComUnknownName);
}

} // namespace
