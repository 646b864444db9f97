/*
 * Checks label lookup, UTF-8 repair, charset extraction and streamed decoding by comparing results
 * with fixed strings. The first three are stateless calls, so their cases stand alone. The stream
 * test feeds one decoder repeatedly, so each expectation there depends on the pieces fed before
 * it.
 */
#include "text_decoding.h"

#include <gtest/gtest.h>

namespace corvina::net {
namespace {

TEST(TextDecoding, LabelsNameTheirEncodings) {
  const std::pair<const char*, const char*> cases[] = {
      {"utf-8", "UTF-8"},
      {" UTF8 ", "UTF-8"},
      {"iso-8859-1", "windows-1252"},
      {"latin1", "windows-1252"},
      {"us-ascii", "windows-1252"},
      {"utf-16", "UTF-16LE"},
      {"unicodefffe", "UTF-16BE"},
      {"sjis", "Shift_JIS"},
      {"iso-2022-kr", "replacement"},
      {"iso-8859-9", "windows-1254"},
  };
  // " UTF8 " matches because case and surrounding spaces do not count; the failing label is
  // printed since the loop hides which case ran.
  for (const auto& [label, name] : cases) EXPECT_EQ(encoding_for_label(label), name) << label;
  EXPECT_EQ(encoding_for_label("utf-7"), std::nullopt);
  EXPECT_EQ(encoding_for_label(""), std::nullopt);
}

TEST(TextDecoding, MalformedUtf8BecomesOneReplacementPerMaximalSubpart) {
  // E2 82 begins a valid three-byte sequence, so both bytes share one U+FFFD, while C0 can start
  // nothing and C0 AF gives two. The last literal is split because "a" is a hex digit and would
  // otherwise join the \xBF escape.
  const std::pair<std::string, std::string> cases[] = {
      {"\xC3\xA5", "\u00E5"},
      {"\xFF", "\uFFFD"},
      {"\xE2\x82", "\uFFFD"},
      {"\xE2\x82x", "\uFFFDx"},
      {"\xF0\x9F\x98\x80", "\U0001F600"},
      {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},  // a surrogate is no subpart
      {"\xC0\xAF", "\uFFFD\uFFFD"},
      {"\xEF\xBB\xBF"
       "a",
       "\uFEFF"
       "a"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(decode_utf8_lossy(bytes), text);
}

TEST(TextDecoding, CharsetParameterOfContentType) {
  EXPECT_EQ(charset_of("text/html; charset=ISO-8859-1"), "ISO-8859-1");
  EXPECT_EQ(charset_of("text/html;Charset=\"utf-8\";x=y"), "utf-8");
  EXPECT_EQ(charset_of("text/html; x=y; charset=koi8-r"), "koi8-r");
  EXPECT_EQ(charset_of("text/html"), std::nullopt);
  // Without a slash the value is no media type, so its charset is ignored although "latin1" is a
  // known label.
  EXPECT_EQ(charset_of("nonsense; charset=latin1"), std::nullopt);
}

TEST(TextDecoding, StreamCarriesASplitCharacterToTheNextPiece) {
  Utf8StreamDecoder decoder;
  EXPECT_EQ(decoder.feed("bl\xC3"), "bl");
  EXPECT_EQ(decoder.feed("\xB8"), "\u00F8");
  EXPECT_EQ(decoder.feed("\xF0\x9F"), "");
  EXPECT_EQ(decoder.feed("\x98"), "");
  EXPECT_EQ(decoder.feed("\x80!"), "\U0001F600!");
  EXPECT_EQ(decoder.feed("\xC3x"), "\uFFFDx") << "a sequence broken inside one piece is still replaced";
  EXPECT_EQ(decoder.feed("\xFF"), "\uFFFD");
}

}  // namespace
}  // namespace corvina::net
