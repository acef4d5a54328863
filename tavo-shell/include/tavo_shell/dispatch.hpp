#pragma once
// The application's side of the invoke channel: calls of application commands that the
// access check admitted.

#include <string>

#include "tavo_shell/access.hpp"
#include "tavo_shell/reply.hpp"

namespace tavo_shell {

struct Invocation {
  std::string command;    // the command key as the page sent it
  std::string args_json;  // the argument object as JSON text ("{}" when none was given)
  CallSource source;
};

class Dispatcher {
 public:
  virtual ~Dispatcher() = default;
  // Called on the main thread; must return quickly and answer through the reply, now or
  // later from any thread.
  virtual void dispatch(Invocation call, ReplyPtr reply) = 0;
};

}  // namespace tavo_shell
