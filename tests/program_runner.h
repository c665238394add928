#pragma once
// Runs a built program in a child process, the way a user or a script meets
// it: arguments, working directory, environment, standard input, and
// optionally a file-size limit (to simulate a full disk).

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace testing_support {

struct RunOptions {
  std::string workingDirectory;                           ///< empty = current
  std::map<std::string, std::optional<std::string>> env;  ///< nullopt = unset
  std::string standardInput;                              ///< fed through a pipe
  bool inheritEnvironment = true;
  long fileSizeLimit = -1;  ///< bytes, -1 = none
};

struct RunResult {
  int exitCode = -1;   ///< exit status, or 128 + signal
  std::string output;  ///< standard output
  std::string errors;  ///< standard error
};

inline std::string readAll(int fd) {
  std::string data;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    data.append(buf, static_cast<size_t>(n));
  }
  return data;
}

/// Runs binary with args; output is captured through pipes (so the program
/// sees redirected standard output and a non-terminal standard input).
inline RunResult runProgram(const std::string& binary, const std::vector<std::string>& args,
                            const RunOptions& options = {}) {
  namespace fs = std::filesystem;
  // Standard input and error go through temporary files: no pipe deadlocks.
  fs::path scratch = fs::temp_directory_path() / ("run-" + std::to_string(::getpid()) + "-" +
                                                  std::to_string(std::random_device{}()));
  fs::create_directories(scratch);
  { std::ofstream(scratch / "in", std::ios::binary) << options.standardInput; }
  int outPipe[2];
  if (::pipe(outPipe) != 0) return {};
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(outPipe[0]);
    int in = ::open((scratch / "in").c_str(), O_RDONLY);
    int err = ::open((scratch / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(in, 0);
    ::dup2(outPipe[1], 1);
    ::dup2(err, 2);
    if (!options.workingDirectory.empty() && ::chdir(options.workingDirectory.c_str()) != 0)
      _exit(126);
    if (!options.inheritEnvironment) ::clearenv();
    for (const auto& [name, value] : options.env) {
      if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
    if (options.fileSizeLimit >= 0) {
      ::signal(SIGXFSZ, SIG_IGN);
      rlimit limit{static_cast<rlim_t>(options.fileSizeLimit),
                   static_cast<rlim_t>(options.fileSizeLimit)};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(binary.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(binary.c_str(), argv.data());
    _exit(127);
  }
  ::close(outPipe[1]);
  RunResult result;
  result.output = readAll(outPipe[0]);
  ::close(outPipe[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::ifstream err(scratch / "err", std::ios::binary);
  std::stringstream ss;
  ss << err.rdbuf();
  result.errors = ss.str();
  fs::remove_all(scratch);
  return result;
}

/// A temporary directory removed with its contents at the end of the test.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "scrivel-test-XXXXXX").string();
    char* made = ::mkdtemp(pattern.data());
    path_ = made ? made : "";
  }
  ~TempDir() {
    std::error_code ec;
    // Make everything writable again so read-only fixtures can be removed.
    for (auto& e : std::filesystem::recursive_directory_iterator(path_, ec))
      std::filesystem::permissions(e.path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }

  /// Writes a file (binary) below the directory, creating folders on the way.
  void write(const std::string& relative, const std::string& bytes) const {
    auto p = path_ / relative;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
  }
  /// Reads a file below the directory ("" when missing).
  std::string read(const std::string& relative) const {
    std::ifstream in(path_ / relative, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  bool exists(const std::string& relative) const {
    return std::filesystem::exists(path_ / relative);
  }

 private:
  std::filesystem::path path_;
};

}  // namespace testing_support
