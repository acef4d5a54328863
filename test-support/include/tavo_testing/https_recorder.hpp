#pragma once
// The loopback HTTPS receiver of the network tests (programs/https_recorder.py): a CA and a
// certificate for hooks.tavo-test.example, other.tavo-test.example and 127.0.0.1 made with the openssl
// program, the receiver started on 127.0.0.1 (and further loopback addresses when asked) and
// stopped when the object goes, its per-path answers set through configure, and its log of
// connections and requests read back as JSON lines.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tavo_testing/temp_dir.hpp"

extern char** environ;

namespace tavo_testing {

inline constexpr char kRecorderHost[] = "hooks.tavo-test.example";
inline constexpr char kRecorderOtherHost[] = "other.tavo-test.example";

// Runs a program with its arguments (no shell), output discarded; whether it exited with 0.
inline bool run_quietly(const std::vector<std::string>& args) {
  std::vector<std::string> texts(args);
  std::vector<char*> argv;
  for (auto& text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  int status = 0;
  return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The body bytes of a logged request (its "body_b64").
inline std::string request_body(const nlohmann::json& request) {
  static constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string bytes;
  std::uint32_t bits = 0;
  int count = 0;
  for (const char c : request.at("body_b64").get<std::string>()) {
    const auto at = kAlphabet.find(c);
    if (at == std::string_view::npos) break;
    bits = (bits << 6) | static_cast<std::uint32_t>(at);
    count += 6;
    if (count >= 8) {
      count -= 8;
      bytes.push_back(static_cast<char>((bits >> count) & 0xFF));
    }
  }
  return bytes;
}

class HttpsRecorder {
 public:
  explicit HttpsRecorder(std::vector<std::string> hosts = {"127.0.0.1"}) {
    make_certificates();
    configure(nlohmann::json::object());
    std::vector<std::string> args = {"python3", TAVO_TEST_PROGRAMS_DIR "/https_recorder.py", "--cert", cert().string(),
                                     "--key", (dir_.path() / "server.key").string(), "--config", config_file().string(),
                                     "--log", log_file().string()};
    for (const auto& host : hosts) {
      args.push_back("--host");
      args.push_back(host);
    }
    start(args);
  }
  ~HttpsRecorder() { stop(); }
  HttpsRecorder(const HttpsRecorder&) = delete;
  HttpsRecorder& operator=(const HttpsRecorder&) = delete;

  int port() const { return port_; }
  // The CA that signed the receiver's certificate, for the client to trust.
  std::filesystem::path ca_file() const { return dir_.path() / "ca.pem"; }
  std::string url(const std::string& path, const std::string& host = kRecorderHost) const {
    return "https://" + host + ":" + std::to_string(port_) + path;
  }

  // The answers by path, as the receiver's configuration reads them (see the program).
  void configure(const nlohmann::json& paths) {
    const auto next = dir_.path() / "config.next";
    std::ofstream(next) << paths.dump();
    std::filesystem::rename(next, config_file());
  }

  // Every line logged so far.
  std::vector<nlohmann::json> log() const {
    std::vector<nlohmann::json> records;
    std::ifstream in(log_file());
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty()) records.push_back(nlohmann::json::parse(line));
    }
    return records;
  }
  std::vector<nlohmann::json> logged(const std::string& event) const {
    std::vector<nlohmann::json> records;
    for (auto& record : log()) {
      if (record["event"] == event) records.push_back(std::move(record));
    }
    return records;
  }

  // Ends the receiver: its stdin closes, and it is killed when it has not ended within 10 s.
  void stop() {
    if (pid_ <= 0) return;
    if (stdin_ >= 0) ::close(stdin_);
    stdin_ = -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() >= deadline) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pid_ = -1;
  }

 private:
  std::filesystem::path cert() const { return dir_.path() / "server.pem"; }
  std::filesystem::path config_file() const { return dir_.path() / "config.json"; }
  std::filesystem::path log_file() const { return dir_.path() / "log.jsonl"; }

  void make_certificates() {
    const auto at = [&](const char* name) { return (dir_.path() / name).string(); };
    std::ofstream(at("server.ext")) << "subjectAltName=DNS:" << kRecorderHost << ",DNS:" << kRecorderOtherHost
                                    << ",IP:127.0.0.1\nbasicConstraints=CA:FALSE\n";
    const bool made =
        run_quietly({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                     "-keyout", at("ca.key"), "-out", at("ca.pem"), "-days", "2", "-subj", "/CN=tavo test CA",
                     "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign"}) &&
        run_quietly({"openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                     at("server.key"), "-out", at("server.csr"), "-subj", std::string("/CN=") + kRecorderHost}) &&
        run_quietly({"openssl", "x509", "-req", "-in", at("server.csr"), "-CA", at("ca.pem"), "-CAkey", at("ca.key"),
                     "-CAcreateserial", "-out", at("server.pem"), "-days", "2", "-extfile", at("server.ext")});
    if (!made) throw std::runtime_error("openssl could not make the test certificates");
  }

  void start(const std::vector<std::string>& args) {
    int in_pipe[2];
    int out_pipe[2];
    if (::pipe2(in_pipe, O_CLOEXEC) != 0 || ::pipe2(out_pipe, O_CLOEXEC) != 0)
      throw std::runtime_error("no pipe for the recorder");
    std::vector<std::string> texts(args);
    std::vector<char*> argv;
    for (auto& text : texts) argv.push_back(text.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in_pipe[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
    const int spawned = ::posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in_pipe[0]);
    ::close(out_pipe[1]);
    stdin_ = in_pipe[1];
    if (spawned != 0) {
      ::close(out_pipe[0]);
      pid_ = -1;
      throw std::runtime_error("the recorder did not start");
    }
    // "port N" once it listens; a receiver that does not say so within 20 s has failed.
    std::string said;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (said.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      pollfd ready{out_pipe[0], POLLIN, 0};
      if (::poll(&ready, 1, 100) <= 0) continue;
      char buffer[256];
      const ssize_t n = ::read(out_pipe[0], buffer, sizeof buffer);
      if (n <= 0) break;
      said.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(out_pipe[0]);
    std::istringstream words(said);
    std::string word;
    words >> word >> port_;
    if (word != "port" || port_ <= 0) {
      stop();
      throw std::runtime_error("the recorder did not listen: " + said);
    }
  }

  TempDir dir_;
  pid_t pid_ = -1;
  int stdin_ = -1;
  int port_ = 0;
};

}  // namespace tavo_testing
