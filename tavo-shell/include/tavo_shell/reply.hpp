#pragma once
// The answer to one call from a page. A reply is completed once, from any thread; the
// answer is carried to the page on the main thread. A reply dropped without an answer
// rejects the page's call, so a forgotten path never leaves a promise pending.

#include <memory>
#include <string>
#include <string_view>

namespace tavo_shell {

class Reply {
 public:
  virtual ~Reply() = default;
  // Resolves the call with a JSON value (text); text that is no JSON rejects the call with
  // the JSON reader's message instead.
  virtual void resolve(std::string json_value) = 0;
  // Rejects the call with a JSON value (text).
  virtual void reject_json(std::string json_value) = 0;
  // Rejects the call with one text, the usual form of a failed command.
  void reject(std::string_view text);
  // Whether resolve or reject has been called.
  virtual bool answered() const = 0;
};

using ReplyPtr = std::shared_ptr<Reply>;

// The JSON text of a string value (quotes and escapes).
std::string json_string(std::string_view text);

}  // namespace tavo_shell
