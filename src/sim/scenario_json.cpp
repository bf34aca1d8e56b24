// SPDX-License-Identifier: Apache-2.0
#include "sim/scenario_json.h"

#include <algorithm>
#include <set>
#include <vector>

namespace tavelin::sim {
namespace {

using Json = nlohmann::json;
// Counted in bytes, and the "..." that Cut appends comes on top.
constexpr std::size_t kDetailChars = 100;

// Cuts UTF-8 text to at most `limit` bytes without splitting a character.
std::string Cut(std::string text, std::size_t limit) {
    if (text.size() <= limit) return text;
    // text[end] is the first byte to be dropped. If it is a continuation byte, the cut would split
    // a character, so it moves back to that character's start: a two-byte character cut at 1 is
    // dropped whole.
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text.resize(end);
    return text + "...";
}

// The library's message without its "[json.exception...]" tag and position prefix.
std::string Detail(const std::string& what) {
    std::string text = what;
    if (const auto tag = text.find("] ");
        text.rfind("[json.exception", 0) == 0 && tag != std::string::npos) {
        text.erase(0, tag + 2);
    }
    // Drops everything up to the first ": ", which holds the library's own position; parse_error
    // puts its own line and column in front instead.
    if (text.rfind("parse error", 0) == 0) {
        if (const auto colon = text.find(": "); colon != std::string::npos)
            text.erase(0, colon + 2);
    }
    return Cut(text, kDetailChars);
}

// One open object or array and where inside it the parser is.
struct Frame {
    bool array = false;
    std::size_t nextIndex = 0;
    // Empty until the first key or element arrives, which is where Path stops.
    std::string label;  // the key or "[i]" of the value being read
    std::set<std::string> keys;
};

// Builds the document with the library's own DOM builder and watches the events for what
// the default parser lets through.
class StrictSax final : public nlohmann::json_sax<Json> {
  public:
    // With false the DOM builder reports errors through its return value instead of throwing. The
    // text and the result are not copied and must outlive this object.
    StrictSax(std::string_view text, Json& result) : m_text(text), m_dom(result, false) {}

    bool null() override { return Element() && m_dom.null(); }
    bool boolean(bool value) override { return Element() && m_dom.boolean(value); }
    bool number_integer(number_integer_t value) override {
        return Element() && m_dom.number_integer(value);
    }
    bool number_unsigned(number_unsigned_t value) override {
        return Element() && m_dom.number_unsigned(value);
    }
    bool number_float(number_float_t value, const string_t& text) override {
        return Element() && m_dom.number_float(value, text);
    }
    bool string(string_t& value) override { return Element() && m_dom.string(value); }
    bool binary(binary_t& value) override { return Element() && m_dom.binary(value); }
    bool start_object(std::size_t size) override {
        // Element must come before Enter: it labels this value in the parent's frame, and after
        // Enter the top frame is the child's. The array case follows the same order.
        return Element() && Enter(false) && m_dom.start_object(size);
    }
    bool key(string_t& name) override;
    bool end_object() override {
        m_frames.pop_back();
        return m_dom.end_object();
    }
    bool start_array(std::size_t size) override {
        return Element() && Enter(true) && m_dom.start_array(size);
    }
    bool end_array() override {
        m_frames.pop_back();
        return m_dom.end_array();
    }
    bool parse_error(std::size_t position, const std::string&,
                     const nlohmann::detail::exception& error) override;

    [[nodiscard]] const std::string& Error() const { return m_error; }

  private:
    bool Element() {
        // Only array elements get their label here; members of an object get theirs in key().
        // Returns true throughout so that it can lead the && chains above.
        if (!m_frames.empty() && m_frames.back().array) {
            m_frames.back().label = "[" + std::to_string(m_frames.back().nextIndex++) + "]";
        }
        return true;
    }
    bool Enter(bool array) {
        // Tested before the push: with kMaxJsonDepth containers open, the next one is refused.
        if (m_frames.size() >= kMaxJsonDepth) {
            return Refuse("JSON nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
        }
        m_frames.push_back(Frame{array, 0, {}, {}});
        return true;
    }
    // The false travels back through the event to the library, which stops parsing; the message
    // stays in m_error for ParseStrictJson.
    bool Refuse(std::string message) {
        m_error = std::move(message);
        return false;
    }
    [[nodiscard]] std::string Path() const;
    [[nodiscard]] std::string LineAndColumn(std::size_t position) const;

    std::string_view m_text;
    nlohmann::detail::json_sax_dom_parser<Json> m_dom;
    std::vector<Frame> m_frames;
    std::string m_error;
};

bool StrictSax::key(string_t& name) {
    Frame& frame = m_frames.back();
    // Set before the duplicate test so that Path() names the repeated key. The set holds the full
    // name, so long keys that differ only after the cut are not taken for duplicates.
    frame.label = Cut(name, kExcerptChars);
    if (!frame.keys.insert(name).second) return Refuse(Path() + ": key given twice");
    return m_dom.key(name);
}

bool StrictSax::parse_error(std::size_t position, const std::string& token,
                            const nlohmann::detail::exception& error) {
    const std::string field = Path();
    // The library reports the position after the character it stopped at. For a number out of
    // range that is the end of the number; users look for its start.
    constexpr int kNumberOutOfRange = 406;
    std::size_t start = position > 0 ? position - 1 : 0;
    // A five-character number reported at position 9 starts at offset 4.
    if (error.id == kNumberOutOfRange && position >= token.size()) start = position - token.size();
    return Refuse("invalid JSON at " + LineAndColumn(start) +
                  (field.empty() ? "" : " (near " + field + ")") + ": " + Detail(error.what()));
}

// Joins the labels of the open frames: "devices", "[2]" and "mode" give devices[2].mode. An index
// gets no dot, nor does the first label.
std::string StrictSax::Path() const {
    std::string path;
    for (const Frame& frame : m_frames) {
        if (frame.label.empty()) break;
        path += (frame.array || path.empty()) ? frame.label : "." + frame.label;
    }
    return path;
}

std::string StrictSax::LineAndColumn(std::size_t position) const {
    const std::size_t end = std::min(position, m_text.size());
    const std::string_view before = m_text.substr(0, end);
    const std::size_t line =
        static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n')) + 1;
    const std::size_t lineStart = before.rfind('\n');
    const std::size_t column = end - (lineStart == std::string_view::npos ? 0 : lineStart + 1) + 1;
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

}  // namespace

std::optional<Json> ParseStrictJson(std::string_view text, std::string& error) {
    Json result;
    StrictSax sax(text, result);
    const bool ok = Json::sax_parse(text.begin(), text.end(), &sax);
    // Whatever was built before an error is dropped with result; callers never see half a
    // document.
    if (ok && sax.Error().empty()) return result;
    error = sax.Error().empty() ? "invalid JSON" : sax.Error();
    return std::nullopt;
}

std::string Excerpt(const Json& value) {
    // The replace handler keeps dump from throwing on invalid UTF-8, which matters as this runs
    // while an error message is being built.
    return Cut(value.dump(-1, ' ', false, Json::error_handler_t::replace), kExcerptChars);
}

}  // namespace tavelin::sim
