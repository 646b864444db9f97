#include "json_parse.h"

#include <string>

namespace corvina {
namespace {

// Builds the document as the library's own parser does, but stops at the first container nested
// deeper than the limit.
template <typename Document>
class DepthLimitedBuilder : public nlohmann::detail::json_sax_dom_parser<Document> {
 public:
  using Base = nlohmann::detail::json_sax_dom_parser<Document>;
  DepthLimitedBuilder(Document& result, std::size_t max_depth) : Base(result, false), max_depth_(max_depth) {}

  bool start_object(std::size_t elements) { return enter() && Base::start_object(elements); }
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
    too_deep_ = true;
    return false;
  }

  std::size_t max_depth_;
  std::size_t depth_ = 0;
  bool too_deep_ = false;
  std::string why_;
};

template <typename Document>
Result<Document> parse_limited(std::string_view text, std::size_t max_depth) {
  Document document;
  DepthLimitedBuilder<Document> builder(document, max_depth);
  const bool parsed = Document::sax_parse(text, &builder, nlohmann::detail::input_format_t::json, true);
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

Result<nlohmann::json> parse_plain_json(std::string_view text, std::size_t max_depth) {
  return parse_limited<nlohmann::json>(text, max_depth);
}

}  // namespace corvina
