#include "tavo_core/json_reader.hpp"

#include <algorithm>
#include <iterator>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "tavo_core/number_text.hpp"

namespace tavo_core::json_reader {

namespace {

// A byte iterator that tells the builder how far the parser has read, and shows a NUL byte to
// the parser as another control character: the parser then refuses it where it stands (as a
// stray character, in a string or after the value) instead of ending the text there.
class CountingIterator {
 public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  CountingIterator() = default;
  CountingIterator(const char* at, const char* base, std::size_t* consumed) : at_(at), base_(base), consumed_(consumed) {}
  reference operator*() const {
    static constexpr char kStandIn = '\x01';
    return *at_ == '\0' ? kStandIn : *at_;
  }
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

// A number beyond a double's range, which the parser refuses: the text is read again with a
// "0" and blanks over it, and the builder puts the infinity of its sign where that 0 appears.
struct Overflow {
  std::size_t start = 0;
  std::size_t end = 0;  // one past its last byte
  double value = 0;
};

bool is_number_byte(char c) { return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E'; }

// Every number outside strings whose magnitude lies beyond a double's range.
std::vector<Overflow> find_overflows(std::string_view text) {
  std::vector<Overflow> found;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '"') {
      for (++i; i < text.size() && text[i] != '"'; ++i) {
        if (text[i] == '\\') ++i;
      }
      ++i;
      continue;
    }
    if (c == '-' || (c >= '0' && c <= '9')) {
      const std::size_t start = i;
      while (i < text.size() && is_number_byte(text[i])) ++i;
      const auto number = parse_decimal(text.substr(start, i - start));
      if (number && (*number == std::numeric_limits<double>::infinity() || *number == -std::numeric_limits<double>::infinity())) {
        found.push_back(Overflow{start, i, *number});
      }
      continue;
    }
    ++i;
  }
  return found;
}

// The marker of a value beyond the depth limit: JSON text never yields a binary value.
Tree too_deep_marker() { return Tree::binary({}); }

class Builder final : public nlohmann::json_sax<Tree> {
 public:
  Builder(const Options& options, const std::size_t* consumed, std::size_t length)
      : options_(options), consumed_(consumed), length_(length) {}

  bool null() override { return put(Tree(nullptr)); }
  bool boolean(bool value) override { return put(Tree(value)); }
  bool number_integer(number_integer_t value) override { return put(overflowed().value_or(Tree(value))); }
  bool number_unsigned(number_unsigned_t value) override { return put(overflowed().value_or(Tree(value))); }
  bool number_float(number_float_t value, const string_t&) override { return put(Tree(value)); }
  bool string(string_t& value) override { return put(Tree(std::move(value))); }
  bool binary(binary_t&) override { return fail(Failure::Kind::syntax, "binary values are not JSON"); }
  bool start_object(std::size_t) override { return open(Tree::object()); }
  bool key(string_t& key) override {
    if (skipped_ > 0) return true;
    if (options_.refuse_duplicate_keys && stack_.back()->contains(key)) {
      failure_.key = key;
      return fail(Failure::Kind::duplicate_key, {});
    }
    key_ = std::move(key);
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(Tree::array()); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& ex) override {
    // The parser's "number overflow" (a number beyond a double's range).
    constexpr int kNumberOverflow = 406;
    overflow_seen_ = ex.id == kNumberOverflow;
    if (!failed_) {
      failed_ = true;
      failure_.kind = Failure::Kind::syntax;
      failure_.parser_message = ex.what();
      failure_.offset = position == 0 ? 0 : position - 1;
      const std::string_view what = failure_.parser_message;
      failure_.at_end = position >= length_ + 1 || what.find("unexpected end of input") != std::string_view::npos;
    }
    return false;
  }

  void set_overflows(std::vector<Overflow> overflows) { overflows_ = std::move(overflows); }
  bool overflow_seen() const { return overflow_seen_; }
  bool failed() const { return failed_; }
  Failure take_failure() { return std::move(failure_); }
  Tree take() { return std::move(root_); }

 private:
  bool fail(Failure::Kind kind, std::string message) {
    failed_ = true;
    failure_.kind = kind;
    failure_.parser_message = std::move(message);
    failure_.offset = *consumed_ == 0 ? 0 : *consumed_ - 1;
    return false;
  }
  // The infinity standing for the "0" the parser has just read over an overflowing number.
  std::optional<Tree> overflowed() {
    if (next_overflow_ >= overflows_.size()) return std::nullopt;
    const Overflow& at = overflows_[next_overflow_];
    if (*consumed_ <= at.start || *consumed_ > at.end + 1) return std::nullopt;
    ++next_overflow_;
    return Tree(at.value);
  }
  // Places a value in the current container (the last value of a repeated key wins).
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
    if (skipped_ == 0) place(std::move(value));
    return true;
  }
  bool open(Tree container) {
    if (skipped_ > 0) {
      ++skipped_;
      return true;
    }
    if (stack_.size() >= options_.max_depth) {
      if (options_.deep_values == DeepValues::refuse) return fail(Failure::Kind::too_deep, {});
      place(too_deep_marker());
      skipped_ = 1;
      return true;
    }
    stack_.push_back(place(std::move(container)));
    return true;
  }
  bool close() {
    if (skipped_ > 0) {
      --skipped_;
      return true;
    }
    stack_.pop_back();
    return true;
  }

  const Options& options_;
  const std::size_t* consumed_;
  std::size_t length_;
  Tree root_;
  std::vector<Tree*> stack_;
  std::size_t skipped_ = 0;  // levels open inside a value beyond the limit
  std::string key_;
  bool failed_ = false;
  Failure failure_;
  std::vector<Overflow> overflows_;
  std::size_t next_overflow_ = 0;
  bool overflow_seen_ = false;
};

Result<Tree, Failure> parse(std::string_view text, const Options& options, std::vector<Overflow> overflows, bool& overflow_seen) {
  std::size_t consumed = 0;
  Builder builder(options, &consumed, text.size());
  builder.set_overflows(std::move(overflows));
  CountingIterator first(text.data(), text.data(), &consumed);
  CountingIterator last(text.data() + text.size(), text.data(), nullptr);
  const bool parsed = Tree::sax_parse(first, last, &builder, nlohmann::json::input_format_t::json,
                                      /*strict=*/true, /*ignore_comments=*/false);
  overflow_seen = builder.overflow_seen();
  if (builder.failed()) return err(builder.take_failure());
  if (!parsed) return err(Failure{Failure::Kind::syntax, "syntax error", {}, consumed, consumed >= text.size()});
  return builder.take();
}

}  // namespace

Result<Tree, Failure> read(std::string_view text, const Options& options) {
  // JSON text has no byte-order mark; the parser would skip one.
  if (text.starts_with("\xEF\xBB\xBF")) return err(Failure{Failure::Kind::syntax, "a byte-order mark is not allowed", {}, 0, false});
  bool overflow_seen = false;
  auto tree = parse(text, options, {}, overflow_seen);
  if (tree || !overflow_seen) return tree;
  // A number beyond a double's range is still a JSON number: it reads as the infinity of its
  // sign. Such numbers are rare, so only a text that has one is scanned and read again.
  std::vector<Overflow> overflows = find_overflows(text);
  std::string patched(text);
  for (const auto& at : overflows) {
    patched[at.start] = '0';
    std::fill(patched.begin() + static_cast<std::ptrdiff_t>(at.start + 1), patched.begin() + static_cast<std::ptrdiff_t>(at.end), ' ');
  }
  return parse(patched, options, std::move(overflows), overflow_seen);
}

bool is_too_deep(const Tree& value) { return value.is_binary(); }

}  // namespace tavo_core::json_reader
