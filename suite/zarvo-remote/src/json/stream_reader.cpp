#include "json/stream_reader.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

namespace zarvo_remote::json {

namespace {

// Entering an array or object takes one unit of this budget; the entry that would take the
// last one is refused, so 127 may be open at once.
constexpr std::size_t kMaxOpen = 127;

// Tells the reader how many bytes the parser has taken, for the position of its own refusals.
class CountingIterator {
 public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  CountingIterator() = default;
  CountingIterator(const char* at, const char* base, std::size_t* consumed) : at_(at), base_(base), consumed_(consumed) {}
  reference operator*() const { return *at_; }
  CountingIterator& operator++() {
    ++at_;
    if (consumed_ != nullptr) *consumed_ = static_cast<std::size_t>(at_ - base_);
    return *this;
  }
  CountingIterator operator++(int) {
    CountingIterator before = *this;
    ++*this;
    return before;
  }
  bool operator==(const CountingIterator& other) const { return at_ == other.at_; }

 private:
  const char* at_ = nullptr;
  const char* base_ = nullptr;
  std::size_t* consumed_ = nullptr;
};

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

class Reader final : public nlohmann::json_sax<nlohmann::json> {
 public:
  Reader(std::string_view text, const Shape& shape, const std::size_t* consumed)
      : text_(text), shape_(shape), consumed_(consumed) {}

  bool null() override { return put(Node{}); }
  bool boolean(bool value) override {
    Node node = Node::of(Node::Type::boolean);
    node.boolean = value;
    return put(std::move(node));
  }
  bool number_integer(number_integer_t value) override {
    Node node = Node::of(Node::Type::integer);
    node.integer = value;
    return put(std::move(node));
  }
  bool number_unsigned(number_unsigned_t value) override {
    Node node = Node::of(Node::Type::unsigned_integer);
    node.unsigned_integer = value;
    return put(std::move(node));
  }
  bool number_float(number_float_t value, const string_t&) override {
    Node node = Node::of(Node::Type::floating);
    node.floating = value;
    return put(std::move(node));
  }
  bool string(string_t& value) override {
    if (!stack_.empty() && tag_due()) {
      awaiting_tag_ = false;
      if (auto refused = shape_.check_tag(value)) return fail(std::move(*refused));
      top_.tag = std::move(value);
      return true;
    }
    Node node = Node::of(Node::Type::string);
    node.text = std::move(value);
    return put(std::move(node));
  }
  bool binary(binary_t&) override { return fail("expected value"); }
  bool start_object(std::size_t) override { return open(Node::Type::object); }
  bool key(string_t& key) override {
    if (stack_.size() == 1 && !shape_.tag_key.empty() && key == shape_.tag_key) {
      if (tag_seen_) return fail("duplicate field `" + key + "`");
      tag_seen_ = true;
      awaiting_tag_ = true;
      return true;
    }
    stack_.back()->members.emplace_back(std::move(key), Node{});
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(Node::Type::array); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& ex) override {
    if (!failed_) {
      failed_ = true;
      error_ = syntax_text(ex.what()) + position_suffix(text_, std::min(position, text_.size()));
    }
    return false;
  }

  bool failed() const { return failed_; }
  std::string take_error() { return std::move(error_); }
  Top take() { return std::move(top_); }

 private:
  bool fail(std::string message) {
    failed_ = true;
    error_ = std::move(message) + position_suffix(text_, *consumed_);
    return false;
  }

  // The tag's value was not a string.
  bool refuse_tag(const Node& found) { return fail("invalid type: " + describe(found) + ", expected variant identifier"); }

  // Where the next value goes; null when the value stands at the top.
  Node* slot() {
    if (stack_.empty()) return nullptr;
    Node& container = *stack_.back();
    if (container.type == Node::Type::object) return &container.members.back().second;
    container.elements.emplace_back();
    return &container.elements.back();
  }

  bool tag_due() {
    if (awaiting_tag_) return true;
    // The array form's first element is the tag.
    if (stack_.size() == 1 && top_is_array_ && !tag_seen_ && !shape_.tag_key.empty()) {
      tag_seen_ = true;
      awaiting_tag_ = true;
      return true;
    }
    return false;
  }

  bool put(Node value) {
    if (stack_.empty()) return fail("invalid type: " + describe(value) + ", expected " + std::string(shape_.expected));
    if (tag_due()) return refuse_tag(value);
    value.end = *consumed_;
    *slot() = std::move(value);
    return true;
  }

  bool open(Node::Type type) {
    if (stack_.size() >= kMaxOpen) return fail("recursion limit exceeded");
    if (stack_.empty()) {
      top_.body.type = type;
      top_is_array_ = type == Node::Type::array;
      stack_.push_back(&top_.body);
      return true;
    }
    if (tag_due()) return refuse_tag(Node::of(type));
    Node* at = slot();
    at->type = type;
    stack_.push_back(at);
    return true;
  }

  bool close() {
    stack_.back()->end = *consumed_;
    stack_.pop_back();
    if (!stack_.empty()) return true;
    top_.end = *consumed_;
    if (!shape_.tag_key.empty() && !top_.tag) return fail("missing field `" + std::string(shape_.tag_key) + "`");
    return true;
  }

  // The parser's message in the reader's wording.
  std::string syntax_text(std::string_view what) const {
    if (contains(what, "missing closing quote")) return "EOF while parsing a string";
    if (contains(what, "unexpected end of input")) {
      if (stack_.empty()) return "EOF while parsing a value";
      return stack_.back()->type == Node::Type::object ? "EOF while parsing an object" : "EOF while parsing a list";
    }
    if (contains(what, "invalid number") || contains(what, "number overflow")) return "invalid number";
    if (contains(what, "after backslash") || contains(what, "\\u'") || contains(what, "surrogate")) return "invalid escape";
    if (contains(what, "control character")) return "control character (\\u0000-\\u001F) found while parsing a string";
    if (contains(what, "UTF-8")) return "invalid unicode code point";
    if (contains(what, "expected ':'")) return "expected `:`";
    if (contains(what, "while parsing object key")) return "key must be a string";
    if (contains(what, "while parsing object -")) return "expected `,` or `}`";
    if (contains(what, "while parsing array")) return "expected `,` or `]`";
    return "expected value";
  }

  std::string_view text_;
  const Shape& shape_;
  const std::size_t* consumed_;
  Top top_;
  std::vector<Node*> stack_;
  bool top_is_array_ = false;
  bool tag_seen_ = false;
  bool awaiting_tag_ = false;
  bool failed_ = false;
  std::string error_;
};

bool is_json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

std::string position_suffix(std::string_view text, std::size_t consumed) {
  const std::string_view read = text.substr(0, std::min(consumed, text.size()));
  const auto line = 1 + std::count(read.begin(), read.end(), '\n');
  const std::size_t line_start = read.rfind('\n') == std::string_view::npos ? 0 : read.rfind('\n') + 1;
  return " at line " + std::to_string(line) + " column " + std::to_string(read.size() - line_start);
}

tavo_core::Result<Top, std::string> read_top(std::string_view text, const Shape& shape) {
  // The parser would skip a byte-order mark, which JSON text does not have.
  if (text.starts_with("\xEF\xBB\xBF")) return tavo_core::err("expected value" + position_suffix(text, 1));
  std::size_t consumed = 0;
  Reader reader(text, shape, &consumed);
  CountingIterator first(text.data(), text.data(), &consumed);
  CountingIterator last(text.data() + text.size(), text.data(), nullptr);
  const bool parsed = nlohmann::json::sax_parse(first, last, &reader, nlohmann::json::input_format_t::json,
                                                /*strict=*/false, /*ignore_comments=*/false);
  if (reader.failed()) return tavo_core::err(reader.take_error());
  if (!parsed) return tavo_core::err("expected value" + position_suffix(text, consumed));
  return reader.take();
}

std::optional<std::string> check_rest(std::string_view text, std::size_t end) {
  for (std::size_t i = end; i < text.size(); ++i) {
    if (!is_json_space(text[i])) return "trailing characters" + position_suffix(text, i + 1);
  }
  return std::nullopt;
}

}  // namespace zarvo_remote::json
