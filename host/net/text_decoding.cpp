/*
 * Turns response bytes in many encodings into UTF-8 text, putting U+FFFD where input cannot be
 * decoded instead of failing. For a whole body, a byte order mark decides first, then the charset
 * label of the content type, and UTF-8 is the fallback. Labels are mapped to encoding names, which
 * select a decoder: UTF-8 and UTF-16 are handled here, single-byte encodings go through tables
 * built from iconv, and multibyte ones through iconv itself. The tables are shared by all threads
 * under a lock. Streamed UTF-8 takes a separate path that carries an unfinished character from one
 * piece to the next.
 */
#include "text_decoding.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <map>
#include <mutex>

#include "../base/utf8_sequence.h"

namespace corvina::net {
namespace {

struct Label {
  // Must be written in lower case without surrounding spaces, since the lookup key is brought into
  // that form and then compared exactly.
  std::string_view label;
  // Must be spelled exactly as decode_as or the iconv list below compares it; an unknown spelling
  // would silently be decoded as UTF-8.
  std::string_view encoding;
};

// The WHATWG Encoding Standard's label table.
constexpr Label kLabels[] = {
    {"unicode-1-1-utf-8", "UTF-8"}, {"unicode11utf8", "UTF-8"}, {"unicode20utf8", "UTF-8"}, {"utf-8", "UTF-8"},
    {"utf8", "UTF-8"}, {"x-unicode20utf8", "UTF-8"},
    {"866", "IBM866"}, {"cp866", "IBM866"}, {"csibm866", "IBM866"}, {"ibm866", "IBM866"},
    {"csisolatin2", "ISO-8859-2"}, {"iso-8859-2", "ISO-8859-2"}, {"iso-ir-101", "ISO-8859-2"},
    {"iso8859-2", "ISO-8859-2"}, {"iso88592", "ISO-8859-2"}, {"iso_8859-2", "ISO-8859-2"},
    {"iso_8859-2:1987", "ISO-8859-2"}, {"l2", "ISO-8859-2"}, {"latin2", "ISO-8859-2"},
    {"csisolatin3", "ISO-8859-3"}, {"iso-8859-3", "ISO-8859-3"}, {"iso-ir-109", "ISO-8859-3"},
    {"iso8859-3", "ISO-8859-3"}, {"iso88593", "ISO-8859-3"}, {"iso_8859-3", "ISO-8859-3"},
    {"iso_8859-3:1988", "ISO-8859-3"}, {"l3", "ISO-8859-3"}, {"latin3", "ISO-8859-3"},
    {"csisolatin4", "ISO-8859-4"}, {"iso-8859-4", "ISO-8859-4"}, {"iso-ir-110", "ISO-8859-4"},
    {"iso8859-4", "ISO-8859-4"}, {"iso88594", "ISO-8859-4"}, {"iso_8859-4", "ISO-8859-4"},
    {"iso_8859-4:1988", "ISO-8859-4"}, {"l4", "ISO-8859-4"}, {"latin4", "ISO-8859-4"},
    {"csisolatincyrillic", "ISO-8859-5"}, {"cyrillic", "ISO-8859-5"}, {"iso-8859-5", "ISO-8859-5"},
    {"iso-ir-144", "ISO-8859-5"}, {"iso8859-5", "ISO-8859-5"}, {"iso88595", "ISO-8859-5"},
    {"iso_8859-5", "ISO-8859-5"}, {"iso_8859-5:1988", "ISO-8859-5"},
    {"arabic", "ISO-8859-6"}, {"asmo-708", "ISO-8859-6"}, {"csiso88596e", "ISO-8859-6"},
    {"csiso88596i", "ISO-8859-6"}, {"csisolatinarabic", "ISO-8859-6"}, {"ecma-114", "ISO-8859-6"},
    {"iso-8859-6", "ISO-8859-6"}, {"iso-8859-6-e", "ISO-8859-6"}, {"iso-8859-6-i", "ISO-8859-6"},
    {"iso-ir-127", "ISO-8859-6"}, {"iso8859-6", "ISO-8859-6"}, {"iso88596", "ISO-8859-6"},
    {"iso_8859-6", "ISO-8859-6"}, {"iso_8859-6:1987", "ISO-8859-6"},
    {"csisolatingreek", "ISO-8859-7"}, {"ecma-118", "ISO-8859-7"}, {"elot_928", "ISO-8859-7"},
    {"greek", "ISO-8859-7"}, {"greek8", "ISO-8859-7"}, {"iso-8859-7", "ISO-8859-7"}, {"iso-ir-126", "ISO-8859-7"},
    {"iso8859-7", "ISO-8859-7"}, {"iso88597", "ISO-8859-7"}, {"iso_8859-7", "ISO-8859-7"},
    {"iso_8859-7:1987", "ISO-8859-7"}, {"sun_eu_greek", "ISO-8859-7"},
    {"csiso88598e", "ISO-8859-8"}, {"csisolatinhebrew", "ISO-8859-8"}, {"hebrew", "ISO-8859-8"},
    {"iso-8859-8", "ISO-8859-8"}, {"iso-8859-8-e", "ISO-8859-8"}, {"iso-ir-138", "ISO-8859-8"},
    {"iso8859-8", "ISO-8859-8"}, {"iso88598", "ISO-8859-8"}, {"iso_8859-8", "ISO-8859-8"},
    {"iso_8859-8:1988", "ISO-8859-8"}, {"visual", "ISO-8859-8"},
    {"csiso88598i", "ISO-8859-8-I"}, {"iso-8859-8-i", "ISO-8859-8-I"}, {"logical", "ISO-8859-8-I"},
    {"csisolatin6", "ISO-8859-10"}, {"iso-8859-10", "ISO-8859-10"}, {"iso-ir-157", "ISO-8859-10"},
    {"iso8859-10", "ISO-8859-10"}, {"iso885910", "ISO-8859-10"}, {"l6", "ISO-8859-10"}, {"latin6", "ISO-8859-10"},
    {"iso-8859-13", "ISO-8859-13"}, {"iso8859-13", "ISO-8859-13"}, {"iso885913", "ISO-8859-13"},
    {"iso-8859-14", "ISO-8859-14"}, {"iso8859-14", "ISO-8859-14"}, {"iso885914", "ISO-8859-14"},
    {"csisolatin9", "ISO-8859-15"}, {"iso-8859-15", "ISO-8859-15"}, {"iso8859-15", "ISO-8859-15"},
    {"iso885915", "ISO-8859-15"}, {"iso_8859-15", "ISO-8859-15"}, {"l9", "ISO-8859-15"},
    {"iso-8859-16", "ISO-8859-16"},
    {"cskoi8r", "KOI8-R"}, {"koi", "KOI8-R"}, {"koi8", "KOI8-R"}, {"koi8-r", "KOI8-R"}, {"koi8_r", "KOI8-R"},
    {"koi8-ru", "KOI8-U"}, {"koi8-u", "KOI8-U"},
    {"csmacintosh", "macintosh"}, {"mac", "macintosh"}, {"macintosh", "macintosh"}, {"x-mac-roman", "macintosh"},
    {"dos-874", "windows-874"}, {"iso-8859-11", "windows-874"}, {"iso8859-11", "windows-874"},
    {"iso885911", "windows-874"}, {"tis-620", "windows-874"}, {"windows-874", "windows-874"},
    {"cp1250", "windows-1250"}, {"windows-1250", "windows-1250"}, {"x-cp1250", "windows-1250"},
    {"cp1251", "windows-1251"}, {"windows-1251", "windows-1251"}, {"x-cp1251", "windows-1251"},
    {"ansi_x3.4-1968", "windows-1252"}, {"ascii", "windows-1252"}, {"cp1252", "windows-1252"},
    {"cp819", "windows-1252"}, {"csisolatin1", "windows-1252"}, {"ibm819", "windows-1252"},
    {"iso-8859-1", "windows-1252"}, {"iso-ir-100", "windows-1252"}, {"iso8859-1", "windows-1252"},
    {"iso88591", "windows-1252"}, {"iso_8859-1", "windows-1252"}, {"iso_8859-1:1987", "windows-1252"},
    {"l1", "windows-1252"}, {"latin1", "windows-1252"}, {"us-ascii", "windows-1252"},
    {"windows-1252", "windows-1252"}, {"x-cp1252", "windows-1252"},
    {"cp1253", "windows-1253"}, {"windows-1253", "windows-1253"}, {"x-cp1253", "windows-1253"},
    {"cp1254", "windows-1254"}, {"csisolatin5", "windows-1254"}, {"iso-8859-9", "windows-1254"},
    {"iso-ir-148", "windows-1254"}, {"iso8859-9", "windows-1254"}, {"iso88599", "windows-1254"},
    {"iso_8859-9", "windows-1254"}, {"iso_8859-9:1989", "windows-1254"}, {"l5", "windows-1254"},
    {"latin5", "windows-1254"}, {"windows-1254", "windows-1254"}, {"x-cp1254", "windows-1254"},
    {"cp1255", "windows-1255"}, {"windows-1255", "windows-1255"}, {"x-cp1255", "windows-1255"},
    {"cp1256", "windows-1256"}, {"windows-1256", "windows-1256"}, {"x-cp1256", "windows-1256"},
    {"cp1257", "windows-1257"}, {"windows-1257", "windows-1257"}, {"x-cp1257", "windows-1257"},
    {"cp1258", "windows-1258"}, {"windows-1258", "windows-1258"}, {"x-cp1258", "windows-1258"},
    {"x-mac-cyrillic", "x-mac-cyrillic"}, {"x-mac-ukrainian", "x-mac-cyrillic"},
    {"chinese", "GBK"}, {"csgb2312", "GBK"}, {"csiso58gb231280", "GBK"}, {"gb2312", "GBK"}, {"gb_2312", "GBK"},
    {"gb_2312-80", "GBK"}, {"gbk", "GBK"}, {"iso-ir-58", "GBK"}, {"x-gbk", "GBK"},
    {"gb18030", "gb18030"},
    {"big5", "Big5"}, {"big5-hkscs", "Big5"}, {"cn-big5", "Big5"}, {"csbig5", "Big5"}, {"x-x-big5", "Big5"},
    {"cseucpkdfmtjapanese", "EUC-JP"}, {"euc-jp", "EUC-JP"}, {"x-euc-jp", "EUC-JP"},
    {"csiso2022jp", "ISO-2022-JP"}, {"iso-2022-jp", "ISO-2022-JP"},
    {"csshiftjis", "Shift_JIS"}, {"ms932", "Shift_JIS"}, {"ms_kanji", "Shift_JIS"}, {"shift-jis", "Shift_JIS"},
    {"shift_jis", "Shift_JIS"}, {"sjis", "Shift_JIS"}, {"windows-31j", "Shift_JIS"}, {"x-sjis", "Shift_JIS"},
    {"cseuckr", "EUC-KR"}, {"csksc56011987", "EUC-KR"}, {"euc-kr", "EUC-KR"}, {"iso-ir-149", "EUC-KR"},
    {"korean", "EUC-KR"}, {"ks_c_5601-1987", "EUC-KR"}, {"ks_c_5601-1989", "EUC-KR"}, {"ksc5601", "EUC-KR"},
    {"ksc_5601", "EUC-KR"}, {"windows-949", "EUC-KR"},
    {"csiso2022kr", "replacement"}, {"hz-gb-2312", "replacement"}, {"iso-2022-cn", "replacement"},
    {"iso-2022-cn-ext", "replacement"}, {"iso-2022-kr", "replacement"}, {"replacement", "replacement"},
    {"unicodefffe", "UTF-16BE"}, {"utf-16be", "UTF-16BE"},
    {"csunicode", "UTF-16LE"}, {"iso-10646-ucs-2", "UTF-16LE"}, {"ucs-2", "UTF-16LE"}, {"unicode", "UTF-16LE"},
    {"unicodefeff", "UTF-16LE"}, {"utf-16", "UTF-16LE"}, {"utf-16le", "UTF-16LE"},
    {"x-user-defined", "x-user-defined"},
};

// Encodings decoded through glibc's iconv, by the name iconv knows them under.
struct IconvName {
  std::string_view encoding;
  // Differs from the encoding's name where iconv's table of another name is wanted, as with CP932
  // for Shift_JIS or CP949 for EUC-KR.
  const char* iconv;
  // True selects the 128-entry table for the upper half, false a conversion of the whole text
  // through iconv.
  bool single_byte;
};
// ISO-8859-8-I shares iconv's ISO-8859-8, as the two differ in text direction and not in their
// characters. Encodings that are missing here need a branch of their own in decode_as.
constexpr IconvName kIconv[] = {
    {"IBM866", "IBM866", true}, {"ISO-8859-2", "ISO-8859-2", true}, {"ISO-8859-3", "ISO-8859-3", true},
    {"ISO-8859-4", "ISO-8859-4", true}, {"ISO-8859-5", "ISO-8859-5", true}, {"ISO-8859-6", "ISO-8859-6", true},
    {"ISO-8859-7", "ISO-8859-7", true}, {"ISO-8859-8", "ISO-8859-8", true}, {"ISO-8859-8-I", "ISO-8859-8", true},
    {"ISO-8859-10", "ISO-8859-10", true}, {"ISO-8859-13", "ISO-8859-13", true},
    {"ISO-8859-14", "ISO-8859-14", true}, {"ISO-8859-15", "ISO-8859-15", true},
    {"ISO-8859-16", "ISO-8859-16", true}, {"KOI8-R", "KOI8-R", true}, {"KOI8-U", "KOI8-U", true},
    {"macintosh", "MACINTOSH", true}, {"windows-874", "CP874", true}, {"windows-1250", "CP1250", true},
    {"windows-1251", "CP1251", true}, {"windows-1252", "CP1252", true}, {"windows-1253", "CP1253", true},
    {"windows-1254", "CP1254", true}, {"windows-1255", "CP1255", true}, {"windows-1256", "CP1256", true},
    {"windows-1257", "CP1257", true}, {"windows-1258", "CP1258", true},
    {"x-mac-cyrillic", "MAC-CYRILLIC", true}, {"GBK", "GBK", false}, {"gb18030", "GB18030", false},
    {"Big5", "BIG5-HKSCS", false}, {"EUC-JP", "EUC-JP", false}, {"ISO-2022-JP", "ISO-2022-JP", false},
    {"Shift_JIS", "CP932", false}, {"EUC-KR", "CP949", false},
};

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Decodes UTF-8; each maximal invalid subpart becomes one U+FFFD. With `keep_tail`, an unfinished
// sequence at the very end is left undecoded and its length returned.
size_t decode_utf8_into(std::string& out, std::string_view s, bool keep_tail) {
  size_t i = 0;
  while (i < s.size()) {
    // Runs of ASCII are copied in one append, so the sequence check is needed only from the first
    // byte of 0x80 or above.
    size_t j = i;
    while (j < s.size() && (unsigned char)s[j] < 0x80) ++j;
    out.append(s.substr(i, j - i));
    i = j;
    if (i >= s.size()) break;
    auto [kind, length] = utf8_sequence(s.substr(i));
    if (kind == Utf8Sequence::kIncomplete) {
      // For "a" followed by E2 82, the "a" is written, i is 1, and the result is 3 - 1 = 2 bytes
      // for the caller to keep.
      if (keep_tail) return s.size() - i;
      out += kReplacement;
      // The unfinished sequence reaches to the end of the input, so one U+FFFD stands for all of
      // it.
      break;
    }
    if (kind == Utf8Sequence::kValid) out.append(s.substr(i, length));
    else out += kReplacement;
    // For an invalid sequence the length is that of the bad part alone, so decoding resumes at the
    // next byte that could start a character. It must be at least 1 or the loop would not advance.
    i += length;
  }
  return 0;
}

// Joins surrogate pairs and replaces lone surrogates. The caller has already removed any byte
// order mark it wants gone; one left in the input is decoded like other text.
std::string decode_utf16(std::string_view bytes, bool big_endian) {
  std::string out;
  auto unit = [&](size_t i) -> uint16_t {
    // Going through unsigned char keeps bytes of 0x80 and above from becoming negative before the
    // shift.
    unsigned char a = bytes[i], b = bytes[i + 1];
    return big_endian ? uint16_t(a << 8 | b) : uint16_t(b << 8 | a);
  };
  size_t i = 0;
  for (; i + 1 < bytes.size(); i += 2) {
    uint16_t u = unit(i);
    if (u >= 0xD800 && u <= 0xDBFF) {
      // A pair needs four bytes from i, so the last index read is i + 3.
      if (i + 3 < bytes.size()) {
        uint16_t low = unit(i + 2);
        if (low >= 0xDC00 && low <= 0xDFFF) {
          // For D83D DE00 this is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
          append_utf8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (low - 0xDC00));
          // Together with the loop's own step this skips both units of the pair.
          i += 2;
          continue;
        }
      }
      // Only the high surrogate is replaced; the unit after it is decoded in its own right on the
      // next round.
      out += kReplacement;
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      out += kReplacement;
    } else {
      append_utf8(out, u);
    }
  }
  // A single byte left at the end is half a unit.
  if (i < bytes.size()) out += kReplacement;
  return out;
}

// Owns one iconv descriptor for its scope. iconv_open reports failure as iconv_t(-1), which must
// not be passed to iconv or iconv_close, so callers test ok() first.
struct IconvHandle {
  iconv_t cd;
  explicit IconvHandle(const char* from) : cd(iconv_open("UTF-8", from)) {}
  ~IconvHandle() {
    if (cd != iconv_t(-1)) iconv_close(cd);
  }
  bool ok() const { return cd != iconv_t(-1); }
};

// Upper half of a single-byte encoding, built once from iconv one byte at a time.
using HighTable = std::array<std::string, 128>;

// Returns the cached table, building it on first use. The reference stays valid after the lock is
// released, because map nodes do not move and no entry is erased or changed later.
const HighTable& high_table(const IconvName& name) {
  static std::mutex mutex;
  // The keys are views of the string literals in kIconv, which live as long as the program.
  static std::map<std::string_view, HighTable> tables;
  std::lock_guard lock(mutex);
  auto found = tables.find(name.encoding);
  if (found != tables.end()) return found->second;
  HighTable table;
  IconvHandle handle(name.iconv);
  // Only these encodings fall back to control characters for bytes 0x80 to 0x9F; in the others an
  // unmapped byte becomes U+FFFD.
  const bool windows = name.encoding.starts_with("windows-");
  for (int b = 0x80; b <= 0xFF; ++b) {
    std::string& entry = table[b - 0x80];
    if (handle.ok()) {
      char in = char(b), buffer[16];
      char* in_ptr = &in;
      char* out_ptr = buffer;
      size_t in_left = 1, out_left = sizeof buffer;
      // Puts the converter back into its initial state, so that a failed or held-back byte cannot
      // affect the next one.
      iconv(handle.cd, nullptr, nullptr, nullptr, nullptr);
      // The second call, with no input, flushes the converter. Some, such as glibc's CP1255 and
      // CP1258, hold a letter back in case a combining mark follows, and without the flush its
      // entry would stay empty.
      if (iconv(handle.cd, &in_ptr, &in_left, &out_ptr, &out_left) != size_t(-1) &&
          iconv(handle.cd, nullptr, nullptr, &out_ptr, &out_left) != size_t(-1) && out_ptr != buffer)
        entry.assign(buffer, out_ptr);
    }
    // The WHATWG windows-* indexes map the code page's unassigned bytes 0x80-0x9F to the C1 controls.
    if (entry.empty() && windows && b <= 0x9F) append_utf8(entry, char32_t(b));
    // Reached for unassigned bytes and also when iconv does not know the encoding, so a table has
    // no empty entries and no byte vanishes from the text.
    if (entry.empty()) entry = kReplacement;
  }
  return tables.emplace(name.encoding, std::move(table)).first->second;
}

std::string decode_multibyte(std::string_view bytes, const char* iconv_name) {
  IconvHandle handle(iconv_name);
  // If iconv lacks the encoding, the bytes are read as UTF-8, which at least keeps their ASCII
  // part.
  if (!handle.ok()) return decode_utf8_lossy(bytes);
  std::string out;
  char buffer[4096];
  // iconv's signature wants a non-const pointer, but it only reads the input.
  char* in_ptr = const_cast<char*>(bytes.data());
  size_t in_left = bytes.size();
  while (in_left > 0) {
    char* out_ptr = buffer;
    size_t out_left = sizeof buffer;
    size_t rc = iconv(handle.cd, &in_ptr, &in_left, &out_ptr, &out_left);
    // iconv may have converted a good part before it stopped, so its output is kept before the
    // error is looked at.
    out.append(buffer, out_ptr);
    if (rc != size_t(-1)) break;
    // The buffer was full. in_ptr and in_left already point past the converted part, so the next
    // round goes on from there with an empty buffer.
    if (errno == E2BIG) continue;
    out += kReplacement;
    if (errno == EINVAL) break;  // an unfinished sequence at the end
    // Skips one byte of an invalid sequence and tries again. In GBK, FF followed by "A" stops at
    // FF, gives one U+FFFD, and then converts the "A".
    ++in_ptr;
    --in_left;
    // After an error a stateful encoding starts afresh; for ISO-2022-JP that means going back to
    // ASCII.
    iconv(handle.cd, nullptr, nullptr, nullptr, nullptr);
  }
  char* out_ptr = buffer;
  size_t out_left = sizeof buffer;
  // Writes out a character the converter is still holding, which would otherwise be missing from
  // the end of the text.
  iconv(handle.cd, nullptr, nullptr, &out_ptr, &out_left);
  out.append(buffer, out_ptr);
  return out;
}

// Changes only A to Z, whatever the locale is, so labels compare the same on every machine. Other
// bytes pass through unchanged.
std::string ascii_lower_trimmed(std::string_view s) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  return out;
}

}  // namespace

// " Latin1 " becomes "latin1" and gives "windows-1252". The returned view refers to the static
// table, so it may outlive the label; an unknown label gives no value.
std::optional<std::string_view> encoding_for_label(std::string_view label) {
  const std::string key = ascii_lower_trimmed(label);
  for (const auto& entry : kLabels)
    if (entry.label == key) return entry.encoding;
  return std::nullopt;
}

std::string decode_utf8_lossy(std::string_view bytes) {
  std::string out;
  // Only a first estimate: an invalid byte grows to the three bytes of U+FFFD, so the string may
  // still have to expand.
  out.reserve(bytes.size());
  decode_utf8_into(out, bytes, false);
  return out;
}

// Expects a name from the label table in its exact case, not a raw label; callers with a label go
// through encoding_for_label first.
std::string decode_as(std::string_view bytes, std::string_view encoding) {
  if (encoding == "UTF-8") return decode_utf8_lossy(bytes);
  if (encoding == "UTF-16LE") return decode_utf16(bytes, false);
  if (encoding == "UTF-16BE") return decode_utf16(bytes, true);
  // This encoding stands for ones that are deliberately not decoded: input of any length gives a
  // single U+FFFD, and empty input stays empty.
  if (encoding == "replacement") return bytes.empty() ? std::string() : std::string(kReplacement);
  if (encoding == "x-user-defined") {
    std::string out;
    // The upper half moves into the private use area: 0x80 becomes U+F780 and 0xFF becomes U+F7FF,
    // so the original bytes can be recovered.
    for (unsigned char b : bytes) append_utf8(out, b < 0x80 ? char32_t(b) : char32_t(0xF780 + b - 0x80));
    return out;
  }
  for (const auto& name : kIconv) {
    if (name.encoding != encoding) continue;
    if (!name.single_byte) return decode_multibyte(bytes, name.iconv);
    // Fetched once before the loop, so the lock is not taken for each byte.
    const HighTable& table = high_table(name);
    std::string out;
    out.reserve(bytes.size());
    for (unsigned char b : bytes) {
      // The lower half is copied as ASCII without asking iconv.
      if (b < 0x80) out += char(b);
      else out += table[b - 0x80];
    }
    return out;
  }
  // A name that no branch knows is treated as UTF-8.
  return decode_utf8_lossy(bytes);
}

std::optional<std::string> charset_of(std::string_view content_type) {
  size_t semicolon = content_type.find(';');
  // The part before the first semicolon must contain a slash to count as a media type. Without a
  // semicolon, the whole text is that part.
  if (content_type.substr(0, semicolon).find('/') == std::string_view::npos) return std::nullopt;
  while (semicolon != std::string_view::npos) {
    std::string_view rest = content_type.substr(semicolon + 1);
    size_t next = rest.find(';');
    std::string_view param = rest.substr(0, next);
    size_t equals = param.find('=');
    // The name is compared without regard to case or surrounding spaces, and the first charset
    // parameter wins.
    if (equals != std::string_view::npos && ascii_lower_trimmed(param.substr(0, equals)) == "charset") {
      std::string_view value = param.substr(equals + 1);
      while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
      while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
      // The length check keeps a lone quote from being taken for both the opening and the closing
      // one.
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
      // The value may be empty or unknown; the caller's label lookup decides whether it means
      // anything.
      return std::string(value);
    }
    // next counts from the start of rest, one past the current semicolon. In "a/b;x=1;charset=y"
    // the first is at 3 and next is 3, so the new position is 3 + 1 + 3 = 7.
    semicolon = next == std::string_view::npos ? next : semicolon + 1 + next;
  }
  return std::nullopt;
}

std::string decode_body_text(std::string_view bytes, std::optional<std::string_view> content_type) {
  // A byte order mark outranks the content type. It is removed here, so it does not appear in the
  // text.
  if (bytes.starts_with("\xEF\xBB\xBF")) return decode_utf8_lossy(bytes.substr(3));
  if (bytes.starts_with("\xFE\xFF")) return decode_utf16(bytes.substr(2), true);
  if (bytes.starts_with("\xFF\xFE")) return decode_utf16(bytes.substr(2), false);
  // Stays in force when there is no content type, no charset in it, or a label that the table does
  // not know.
  std::string_view encoding = "UTF-8";
  if (content_type) {
    if (auto charset = charset_of(*content_type))
      if (auto named = encoding_for_label(*charset)) encoding = *named;
  }
  return decode_as(bytes, encoding);
}

// Pieces must be fed in order to the same object. If E2 82 arrives first, nothing is returned and
// both bytes are kept; AC then completes the euro sign.
std::string Utf8StreamDecoder::feed(std::string_view piece) {
  std::string input = carry_;
  input.append(piece);
  std::string out;
  out.reserve(input.size());
  size_t tail = decode_utf8_into(out, input, true);
  // With a tail of 0 the substring starts at the end and the carry becomes empty, so old bytes are
  // not decoded twice.
  carry_ = input.substr(input.size() - tail);
  return out;
}

}  // namespace corvina::net
