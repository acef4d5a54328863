#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <filesystem>
#include <fstream>

#include "tavo_testing/minisign_keys.hpp"
#include "norr_plugin_updater/updater.hpp"

namespace norr_plugin_updater {
namespace {

namespace fs = std::filesystem;
using testing::file_text;
using testing::write_file;

std::string sha256(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr);
  return std::string(reinterpret_cast<char*>(digest), size);
}

// A 64-byte ELF header for the given machine, without program headers: execv refuses it.
std::string elf_header(unsigned machine) {
  std::string bytes(64, '\0');
  bytes.replace(0, 4, "\x7F" "ELF");
  bytes[4] = 2;  // 64-bit
  bytes[5] = 1;  // little-endian
  bytes[6] = 1;
  bytes[16] = 2;  // executable
  bytes[18] = static_cast<char>(machine & 0xFF);
  bytes[19] = static_cast<char>(machine >> 8);
  return bytes;
}

#if defined(__x86_64__)
constexpr unsigned kThisMachine = 62;
constexpr unsigned kOtherMachine = 183;
#else
constexpr unsigned kThisMachine = 183;
constexpr unsigned kOtherMachine = 62;
#endif

class InstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(program_dir());
    fs::create_directories(tmp_dir());
    fs::copy_file("/bin/true", target());
    old_sha_ = sha256(file_text(target()));
  }
  fs::path program_dir() const { return dir_.path() / "program"; }
  fs::path tmp_dir() const { return dir_.path() / "tmp"; }
  fs::path target() const { return program_dir() / "Tavo-x86_64.AppImage"; }
  fs::path hook_marker() const { return dir_.path() / "hook-ran"; }

  Update update() const {
    UpdaterBuilder builder;
    builder.app_name = "Tavo";
    builder.current_version = *tavo_core::SemVer::parse("0.19.2");
    builder.config.endpoints.push_back(*zarvo_support::net::ParsedUrl::parse("https://127.0.0.1/m"));
    builder.executable_path = target();
    builder.relaunch_args = {"/old/tavo", "--hidden", "a b"};
    const auto marker = hook_marker();
    builder.on_before_exit = std::make_shared<const std::function<void()>>([marker] { write_file(marker, "ran"); });
    auto updater = *std::move(builder).build();
    return Update{.current_version = "0.19.2",
                  .version = "0.20.0",
                  .date = std::nullopt,
                  .body = std::nullopt,
                  .raw_json = "{}",
                  .target = "linux",
                  .download_url = updater.endpoints.front(),
                  .signature = "",
                  .headers = {},
                  .timeout = std::nullopt,
                  .proxy = std::nullopt,
                  .no_proxy = false,
                  .extract_path = updater.extract_path,
                  .program_path = updater.program_path,
                  .config = updater.config,
                  .app_name = "Tavo",
                  .installer_args = {},
                  .relaunch_args = updater.relaunch_args,
                  .pass_relaunch_args = true,
                  .on_before_exit = updater.on_before_exit,
                  .ca_file = std::nullopt};
  }

  // Only the program is left in its folder and nothing of ours in the temporary folder.
  void expect_no_temporaries(const char* name) const {
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(program_dir())) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"Tavo-x86_64.AppImage"}) << name;
    EXPECT_TRUE(fs::is_empty(tmp_dir())) << name;
  }

  std::string zip(const std::string& script) const {
    const auto path = dir_.path() / "package.zip";
    fs::remove(path);
    const std::string program = "import zipfile, sys\nz = zipfile.ZipFile(sys.argv[1], 'w')\n" + script + "z.close()\n";
    write_file(dir_.path() / "make_zip.py", program);
    if (!tavo_testing::run_quietly({"python3", (dir_.path() / "make_zip.py").string(), path.string()}))
      throw std::runtime_error("no zip");
    return file_text(path);
  }

  // Runs the installation in a child process, which the installation replaces or ends; its
  // exit status, 7 when the installation returned (its error text in the file `error`).
  int install_in_child(const Update& u, std::string_view package) const {
    const pid_t child = ::fork();
    if (child == 0) {
      const auto result = u.install(package);
      write_file(dir_.path() / "error", result ? "returned" : result.error().text());
      std::_Exit(7);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  tavo_testing::TempDir dir_;
  tavo_testing::ScopedEnv tmpdir_{"TMPDIR", (dir_.path() / "tmp").string()};
  std::string old_sha_;
};

TEST_F(InstallTest, RefusesPackagesThatAreNotProgramsForThisMachine) {
  struct Case {
    const char* name;
    std::string package;
    std::string error;
  };
  const std::string elf = elf_header(kThisMachine);
  const std::vector<Case> cases = {
      {"one byte", "M", "invalid updater binary format"},
      {"text", std::string(100, 't'), "invalid updater binary format"},
      {"other machine", elf_header(kOtherMachine), "invalid updater binary format"},
      {"folder only", zip("z.writestr('setup/tavo', sys.argv[0])\n"),
       "binary for the current target not found in the archive"},
      {"SETUP.EXE", zip("z.writestr('SETUP.EXE', 'MZ' + 'x' * 100)\n"),
       "binary for the current target not found in the archive"},
      {"link", zip("i = zipfile.ZipInfo('tavo')\ni.create_system = 3\ni.external_attr = 0o120777 << 16\n"
                   "z.writestr(i, '/bin/sh')\n"),
       "the archive entry tavo is a link"},
      {"outside", zip("z.writestr('../x', 'x')\n"), "the archive entry ../x lies outside the extraction folder"},
  };
  for (const auto& c : cases) {
    const auto result = update().install(c.package);
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error().text(), c.error) << c.name;
    EXPECT_EQ(sha256(file_text(target())), old_sha_) << c.name;
    EXPECT_FALSE(fs::exists(hook_marker())) << c.name;
    expect_no_temporaries(c.name);
  }
}

TEST_F(InstallTest, AnUnwritableProgramFolderFailsBeforeTheHook) {
  auto u = update();
  // Root may write any ordinary folder; /proc takes no new files from anyone.
  u.program_path = ::geteuid() == 0 ? fs::path("/proc/Tavo-x86_64.AppImage") : target();
  if (::geteuid() != 0) fs::permissions(program_dir(), fs::perms::owner_read | fs::perms::owner_exec);
  const auto result = u.install(file_text(TAVO_RECORD_ARGS_PROGRAM));
  fs::permissions(program_dir(), fs::perms::owner_all);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, UpdaterError::Kind::Io) << result.error().text();
  EXPECT_FALSE(fs::exists(hook_marker()));
  EXPECT_EQ(sha256(file_text(target())), old_sha_);
  expect_no_temporaries("unwritable");
}

TEST_F(InstallTest, ReplacesTheProgramAndStartsItWithTheRelaunchArguments) {
  const auto package = file_text(TAVO_RECORD_ARGS_PROGRAM);
  const auto args_file = dir_.path() / "args";
  tavo_testing::ScopedEnv record("TAVO_RECORD_ARGS_FILE", args_file.string());
  EXPECT_EQ(install_in_child(update(), package), 0);
  EXPECT_EQ(file_text(args_file), "--hidden\na b\ninherited:0\n");
  EXPECT_EQ(sha256(file_text(target())), sha256(package));
  EXPECT_EQ(file_text(hook_marker()), "ran");
  const auto previous = program_dir() / ".Tavo-x86_64.AppImage.previous";
  EXPECT_EQ(sha256(file_text(previous)), old_sha_);
  EXPECT_TRUE(fs::status(target()).permissions() == (fs::status(target()).permissions() | fs::perms::owner_exec));
  EXPECT_TRUE(fs::is_empty(tmp_dir()));
  remove_previous_program(target());
  EXPECT_FALSE(fs::exists(previous));
}

TEST_F(InstallTest, AZipWithoutRestartEndsTheProcess) {
  const auto program = file_text(TAVO_RECORD_ARGS_PROGRAM);
  write_file(dir_.path() / "record_args", program);
  const auto package = zip("z.writestr('readme.txt', 'hello')\nz.writestr('docs/tavo', 'x')\nz.write('" +
                           (dir_.path() / "record_args").string() + "', 'tavo')\n");
  auto u = update();
  u.pass_relaunch_args = false;
  EXPECT_EQ(install_in_child(u, package), 0);
  EXPECT_EQ(sha256(file_text(target())), sha256(program));
  EXPECT_TRUE(fs::is_empty(tmp_dir()));
}

TEST_F(InstallTest, AProgramThatExecRefusesBringsTheOldOneBack) {
  EXPECT_EQ(install_in_child(update(), elf_header(kThisMachine)), 7);
  EXPECT_EQ(file_text(dir_.path() / "error"), "Exec format error (os error 8)");
  EXPECT_EQ(sha256(file_text(target())), old_sha_);
  EXPECT_EQ(file_text(hook_marker()), "ran");
  expect_no_temporaries("refused");
}

}  // namespace
}  // namespace norr_plugin_updater
