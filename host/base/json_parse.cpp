/*
 * Parses JSON text into the ordered or the plain document type, with a limit on how deep
 * containers may nest. QuickReader tries first; if it gives up, the library's parser reads the
 * text again from the start through DepthLimitedBuilder and decides the document or the failure
 * text. QuickReader may therefore refuse whatever it likes, but what it accepts has to equal the
 * library's result, or the answer would depend on the path taken. Both count the outermost
 * container as level 1.
 */
#include "json_parse.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "utf8_sequence.h"

namespace corvina {
namespace {

// Builds the document as the library's own parser does, but stops at the first container nested
// deeper than the limit.
template <typename Document>
class DepthLimitedBuilder : public nlohmann::detail::json_sax_dom_parser<Document> {
 public:
  using Base = nlohmann::detail::json_sax_dom_parser<Document>;
  // The `false` tells the base not to throw on a syntax error, so a failure comes back as a return
  // value and its text is kept in why_.
  DepthLimitedBuilder(Document& result, std::size_t max_depth) : Base(result, false), max_depth_(max_depth) {}

  // The level is checked before the base adds the container, and returning false ends the parse
  // there.
  bool start_object(std::size_t elements) { return enter() && Base::start_object(elements); }
  // Closing a container gives its level back, so siblings do not add up: with a limit of 2,
  // `[[],[]]` passes and `[[[]]]` does not.
  bool end_object() { return --depth_, Base::end_object(); }
  bool start_array(std::size_t elements) { return enter() && Base::start_array(elements); }
  bool end_array() { return --depth_, Base::end_array(); }
  template <class Exception>
  bool parse_error(std::size_t position, const std::string& token, const Exception& ex) {
    why_ = ex.what();
    return Base::parse_error(position, token, ex);
  }

  bool too_deep() const { return too_deep_; }
  const std::string& why() const { return why_; }

 private:
  bool enter() {
    if (++depth_ <= max_depth_) return true;
    // Kept as a flag because a false from a start handler looks to the caller like any other
    // failed parse.
    too_deep_ = true;
    return false;
  }

  std::size_t max_depth_;
  std::size_t depth_ = 0;
  bool too_deep_ = false;
  std::string why_;
};

// Reads well-formed JSON several times faster than the library's parser, which takes its input a
// character at a time: the pages' calls (SQL rows among them) run to megabytes. It builds the same
// document the library would, and gives up on anything it is not sure of (a syntax error, invalid
// UTF-8, a lone surrogate, a number it cannot hold exactly, nesting beyond the limit); the library's
// parser then reads the text and gives its own document or failure.
template <typename Document>
class QuickReader {
 public:
  // Holds pointers into `text`, which has to outlive the reader; what goes into the document is
  // copied.
  QuickReader(std::string_view text, std::size_t max_depth)
      : p_(text.data()), end_(text.data() + text.size()), max_depth_(max_depth) {}

  bool read(Document& out) {
    skip_space();
    if (!value(out, 0)) return false;
    skip_space();
    // Anything left after the value is refused, as in `1 2`.
    return p_ == end_;
  }

 private:
  void skip_space() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }

  // Does not look at what follows the word: the `x` of `truex` is refused later, by after_item or
  // at the end of read.
  bool literal(std::string_view word) {
    if (static_cast<std::size_t>(end_ - p_) < word.size() || std::memcmp(p_, word.data(), word.size()) != 0)
      return false;
    p_ += word.size();
    return true;
  }

  bool value(Document& out, std::size_t depth) {
    if (p_ == end_) return false;
    switch (*p_) {
      // `depth` counts the containers around this value, and the check on entry to object or array
      // also bounds the recursion and with it the stack.
      case '{': return object(out, depth + 1);
      case '[': return array(out, depth + 1);
      case '"': {
        std::string text;
        if (!string(text)) return false;
        out = Document(std::move(text));
        return true;
      }
      // The comma expression yields true after the assignment, so that reading `false` or `null`
      // also counts as success.
      case 't': return literal("true") && (out = Document(true), true);
      case 'f': return literal("false") && (out = Document(false), true);
      case 'n': return literal("null") && (out = Document(nullptr), true);
      default: return number(out);
    }
  }

  // Past what follows an item: the closing bracket (`closed`) or a comma; false on anything else.
  bool after_item(char close, bool& closed) {
    skip_space();
    if (p_ == end_) return false;
    char c = *p_++;
    closed = c == close;
    return closed || c == ',';
  }

  bool object(Document& out, std::size_t depth) {
    if (depth > max_depth_) return false;
    ++p_;
    out = Document::object();
    skip_space();
    // The empty object is dealt with here because the loop wants a key on each turn, which is how
    // the trailing comma in `{"a":1,}` gets refused.
    if (p_ < end_ && *p_ == '}') return ++p_, true;
    for (;;) {
      skip_space();
      std::string key;
      if (p_ == end_ || *p_ != '"' || !string(key)) return false;
      skip_space();
      if (p_ == end_ || *p_ != ':') return false;
      ++p_;
      skip_space();
      // A key given twice keeps its first place and its last value, as the library's parser does.
      if (!value(out[std::move(key)], depth)) return false;
      bool closed = false;
      if (!after_item('}', closed)) return false;
      if (closed) return true;
    }
  }

  bool array(Document& out, std::size_t depth) {
    if (depth > max_depth_) return false;
    ++p_;
    out = Document::array();
    skip_space();
    if (p_ < end_ && *p_ == ']') return ++p_, true;
    auto& items = out.template get_ref<typename Document::array_t&>();
    for (;;) {
      skip_space();
      // The new item is filled in place. The reference to it holds because this list does not grow
      // again until value returns.
      if (!value(items.emplace_back(), depth)) return false;
      bool closed = false;
      if (!after_item(']', closed)) return false;
      if (closed) return true;
    }
  }

  static int hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // Reads four hex digits, highest first, and moves past them: `00e6` gives 0xE6.
  bool unit(uint32_t& out) {
    if (end_ - p_ < 4) return false;
    out = 0;
    for (int i = 0; i < 4; ++i) {
      int digit = hex(*p_++);
      if (digit < 0) return false;
      out = out << 4 | static_cast<uint32_t>(digit);
    }
    return true;
  }

  // Picks the length by the size of the code point: U+00E6 needs two bytes, 0xC0 | 0x03 = 0xC3 and
  // 0x80 | 0x26 = 0xA6. Surrogates do not get here, as string joins or refuses them first.
  static void append_utf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | cp >> 6);
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | cp >> 12);
      out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | cp >> 18);
      out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  bool string(std::string& out) {
    ++p_;  // the opening quote
    for (;;) {
      // Plain ASCII is gathered into a run and appended in one go; a quote, a backslash, a control
      // character or a byte from 0x80 up ends the run.
      const char* run = p_;
      while (p_ < end_ && static_cast<unsigned char>(*p_) >= 0x20 && static_cast<unsigned char>(*p_) < 0x80 &&
             *p_ != '"' && *p_ != '\\')
        ++p_;
      out.append(run, static_cast<std::size_t>(p_ - run));
      if (p_ == end_) return false;
      auto c = static_cast<unsigned char>(*p_);
      if (c == '"') return ++p_, true;
      // JSON wants control characters escaped, so a bare line break inside a string is refused.
      if (c < 0x20) return false;
      if (c >= 0x80) {
        auto [kind, length] = utf8_sequence(std::string_view(p_, static_cast<std::size_t>(end_ - p_)));
        if (kind != Utf8Sequence::kValid) return false;
        out.append(p_, length);
        p_ += length;
        continue;
      }
      // A backslash.
      if (++p_ == end_) return false;
      switch (*p_++) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          uint32_t cp;
          if (!unit(cp)) return false;
          // A low surrogate with no high one before it. A high one, handled next, has to be
          // followed directly by an escaped low one.
          if (cp >= 0xDC00 && cp <= 0xDFFF) return false;
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            uint32_t low;
            if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return false;
            p_ += 2;
            if (!unit(low) || low < 0xDC00 || low > 0xDFFF) return false;
            // Each half carries ten bits: D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          }
          append_utf8(out, cp);
          break;
        }
        default: return false;
      }
    }
  }

  static bool digit(char c) { return c >= '0' && c <= '9'; }

  bool number(Document& out) {
    const char* start = p_;
    bool negative = p_ < end_ && *p_ == '-';
    if (negative) ++p_;
    if (p_ == end_ || !digit(*p_)) return false;
    // A leading zero stands alone: in `012` the number ends after the 0, and the caller then
    // refuses the 1.
    if (*p_ == '0') {
      ++p_;
    } else {
      while (p_ < end_ && digit(*p_)) ++p_;
    }
    const char* whole_end = p_;
    bool fraction = false;
    if (p_ < end_ && *p_ == '.') {
      ++p_;
      if (p_ == end_ || !digit(*p_)) return false;
      while (p_ < end_ && digit(*p_)) ++p_;
      fraction = true;
    }
    if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
      ++p_;
      if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      if (p_ == end_ || !digit(*p_)) return false;
      while (p_ < end_ && digit(*p_)) ++p_;
      // An exponent makes the number floating point even when its value is whole, as in `1e2`.
      fraction = true;
    }
    if (!fraction) {
      // Up to 18 digits always fit; longer ones are left to the library's rules.
      const char* digits = start + (negative ? 1 : 0);
      if (whole_end - digits > 18) return false;
      uint64_t whole = 0;
      // The largest possible value, 999999999999999999, lies below 2^63 (about 9.2 * 10^18), so
      // neither this sum nor the negation below can overflow.
      for (const char* d = digits; d < whole_end; ++d) whole = whole * 10 + static_cast<uint64_t>(*d - '0');
      // Negative numbers are stored signed and others unsigned, as the library's parser does; the
      // stored type would otherwise depend on the path taken.
      if (negative) out = Document(-static_cast<int64_t>(whole));
      else out = Document(whole);
      return true;
    }
    double number = 0;
    // from_chars takes no notice of the process locale. It has to consume exactly the characters
    // checked above, and a number out of range, such as `1e999`, is left to the library's parser.
    auto [stop, ec] = std::from_chars(start, p_, number);
    if (ec != std::errc() || stop != p_) return false;
    out = Document(number);
    return true;
  }

  const char* p_;
  const char* end_;
  std::size_t max_depth_;
};

template <typename Document>
Result<Document> parse_limited(std::string_view text, std::size_t max_depth) {
  // `quick` ends with this statement, so whatever a failed attempt has built is dropped before the
  // second reading.
  if (Document quick; QuickReader<Document>(text, max_depth).read(quick)) return quick;
  Document document;
  DepthLimitedBuilder<Document> builder(document, max_depth);
  // The last argument makes the parser refuse text after the document, as QuickReader does.
  const bool parsed = Document::sax_parse(text, &builder, nlohmann::detail::input_format_t::json, true);
  // Asked first, because stopping at the limit also leaves `parsed` false but records no text in
  // why_.
  if (builder.too_deep()) return fail("JSON nested deeper than " + std::to_string(max_depth) + " levels");
  if (!parsed || document.is_discarded()) {
    // The library's text names the position and the token; strip its "[json.exception...]" prefix.
    std::string why = builder.why();
    if (auto bracket = why.find("] "); why.starts_with("[json.exception") && bracket != std::string::npos)
      why.erase(0, bracket + 2);
    return fail("invalid JSON: " + (why.empty() ? std::string("unexpected end of input") : why));
  }
  return document;
}

}  // namespace

Result<Json> parse_json(std::string_view text, std::size_t max_depth) { return parse_limited<Json>(text, max_depth); }

// nlohmann::json sorts its keys, so the order in the text is lost here, while parse_json keeps it.
Result<nlohmann::json> parse_plain_json(std::string_view text, std::size_t max_depth) {
  return parse_limited<nlohmann::json>(text, max_depth);
}

}  // namespace corvina
