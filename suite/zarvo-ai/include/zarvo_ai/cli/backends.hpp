#pragma once
// The command-line backends: Claude Code (`claude`) and Codex (`codex`), asked through a
// CommandRunner with the prompt on standard input, never on the command line.

#include <memory>
#include <string>
#include <vector>

#include "zarvo_ai/backend.hpp"
#include "zarvo_ai/cli/runner.hpp"

namespace zarvo_ai::cli {

// One turn: its text; more: the earlier turns as "Q: "/"A: " lines, then the follow-up.
std::string compose_prompt(const std::vector<ChatTurn>& turns);

// The word count an output budget below 4096 tokens asks for: tokens * 3 / 4.
std::optional<std::uint32_t> answer_words(std::uint32_t max_tokens);

// What both command-line backends share: the chat operations as every backend has them.
class CliBackend : public AiBackend {
 public:
  bool flag() const final { return false; }
};

class ClaudeCli final : public CliBackend {
 public:
  ClaudeCli(std::string program, std::string model, std::shared_ptr<const CommandRunner> runner)
      : program_(std::move(program)), model_(std::move(model)), runner_(std::move(runner)) {}
  // claude, model haiku, the default runner (no folder, no limit).
  static ClaudeCli new_haiku();

  // The ask for a prompt already composed; the answer trimmed (an empty one is an answer).
  AskResult ask_prompt(const std::string& system, const std::string& prompt, std::uint32_t max_tokens,
                       std::stop_token stop) const;

  std::string name() const override { return model_ + " (Claude Code)"; }
  std::uint32_t fixed_number() const override { return 360000; }
  AskResult ask(const AiRequest& request, std::stop_token stop) const override;

 private:
  std::string program_;
  std::string model_;
  std::shared_ptr<const CommandRunner> runner_;
};

class CodexCli final : public CliBackend {
 public:
  // codex, on a runner in the temporary folder with a limit of 300 s.
  CodexCli();
  CodexCli(std::string program, std::shared_ptr<const CommandRunner> runner)
      : program_(std::move(program)), runner_(std::move(runner)) {}

  std::string name() const override { return "Codex CLI"; }
  std::uint32_t fixed_number() const override { return 16000; }
  // Runs in a scratch folder of its own ("zarvo-codex-<uuid>" in the temporary folder),
  // removed afterwards whatever the outcome; an empty answer is EmptyResponse.
  AskResult ask(const AiRequest& request, std::stop_token stop) const override;

 private:
  std::string program_;
  std::shared_ptr<const CommandRunner> runner_;
};

}  // namespace zarvo_ai::cli
