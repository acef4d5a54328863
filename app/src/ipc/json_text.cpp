#include "ipc/json_text.hpp"

#include <iterator>
#include <vector>

namespace tavo_app::ipc::json_text {

namespace {

using json_fields::Tree;

// A byte iterator that reports how far the parser has read, so that the events below know
// where they stand in the text.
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
    if (consumed_) *consumed_ = static_cast<std::size_t>(at_ - base_);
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

class Builder final : public nlohmann::json_sax<Tree> {
 public:
  explicit Builder(const std::size_t* consumed) : consumed_(consumed) {}

  bool null() override { return put(Tree(nullptr)); }
  bool boolean(bool value) override { return put(Tree(value)); }
  bool number_integer(number_integer_t value) override { return put(Tree(value)); }
  bool number_unsigned(number_unsigned_t value) override { return put(Tree(value)); }
  bool number_float(number_float_t value, const string_t&) override { return put(Tree(value)); }
  bool string(string_t& value) override { return put(Tree(std::move(value))); }
  bool binary(binary_t&) override { return fail("binary values are not JSON"); }
  bool start_object(std::size_t) override { return open(Tree::object()); }
  bool key(string_t& key) override {
    if (stack_.back()->contains(key)) return fail("duplicate field `" + key + "`");
    key_ = std::move(key);
    return true;
  }
  bool end_object() override {
    stack_.pop_back();
    return true;
  }
  bool start_array(std::size_t) override { return open(Tree::array()); }
  bool end_array() override {
    stack_.pop_back();
    return true;
  }
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& ex) override {
    if (error_.empty()) {
      error_ = syntax_message(ex.what(), position);
      error_at_ = position == 0 ? 0 : position - 1;
    }
    return false;
  }

  const std::string& error() const { return error_; }
  std::size_t error_at() const { return error_at_; }
  Tree take() { return std::move(root_); }
  void set_length(std::size_t length) { length_ = length; }

 private:
  // The reader's own wording of what the parser met.
  std::string syntax_message(std::string_view what, std::size_t position) const {
    if (position >= length_ + 1 || what.find("unexpected end of input") != std::string_view::npos) return "EOF while parsing a value";
    if (what.find("expected end of input") != std::string_view::npos) return "trailing characters";
    if (what.find("ill-formed UTF-8") != std::string_view::npos) return "invalid UTF-8 in a string";
    if (what.find("invalid string") != std::string_view::npos) return "invalid string";
    if (what.find("invalid number") != std::string_view::npos || what.find("invalid literal") != std::string_view::npos) {
      return "expected value";
    }
    return "syntax error";
  }
  bool fail(std::string message) {
    error_ = std::move(message);
    error_at_ = *consumed_ == 0 ? 0 : *consumed_ - 1;
    return false;
  }
  Tree* place(Tree value) {
    if (stack_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Tree& container = *stack_.back();
    if (container.is_object()) {
      Tree& slot = container[key_];
      slot = std::move(value);
      return &slot;
    }
    container.push_back(std::move(value));
    return &container.back();
  }
  bool put(Tree value) {
    place(std::move(value));
    return true;
  }
  bool open(Tree container) {
    if (stack_.size() >= kMaxDepth) return fail("recursion limit exceeded");
    stack_.push_back(place(std::move(container)));
    return true;
  }

  const std::size_t* consumed_;
  Tree root_;
  std::vector<Tree*> stack_;
  std::string key_;
  std::string error_;
  std::size_t error_at_ = 0;
  std::size_t length_ = 0;
};

}  // namespace

std::string position_suffix(std::string_view text, std::size_t offset) {
  if (offset > text.size()) offset = text.size();
  std::size_t line = 1, column = 0;
  for (std::size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 0;
    } else {
      ++column;
    }
  }
  return " at line " + std::to_string(line) + " column " + std::to_string(column == 0 ? 1 : column);
}

tavo_core::Result<Tree, std::string> parse(std::string_view text) {
  if (text.size() > kMaxBytes) return tavo_core::err("input is too large (" + std::to_string(text.size()) + " bytes)" + position_suffix(text, 0));
  std::size_t consumed = 0;
  Builder builder(&consumed);
  builder.set_length(text.size());
  CountingIterator first(text.data(), text.data(), &consumed);
  CountingIterator last(text.data() + text.size(), text.data(), nullptr);
  const bool parsed = nlohmann::json::sax_parse(first, last, &builder, nlohmann::json::input_format_t::json,
                                                /*strict=*/true, /*ignore_comments=*/false);
  if (!parsed || !builder.error().empty()) {
    std::string message = builder.error().empty() ? std::string("syntax error") : builder.error();
    return tavo_core::err(message + position_suffix(text, builder.error_at() + 1));
  }
  return builder.take();
}

}  // namespace tavo_app::ipc::json_text
