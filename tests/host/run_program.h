#pragma once
// Runs vorn-host or vorn-pack of this build through the shell and collects
// its exit status, standard output and standard error.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "vorn/core/fs.h"

namespace vorn::test {

inline const std::string kHostProgram = std::string(VORN_TEST_BINARY_DIR) + "/host/vorn-host";
inline const std::string kPackProgram = std::string(VORN_TEST_BINARY_DIR) + "/tools/vorn-pack";

struct ProgramResult {
    int status = -1;
    std::string out, err;
    std::string all() const { return out + err; }
};

// `command` is a shell command line; its input is /dev/null.
inline ProgramResult RunProgram(const std::string& command) {
    TempDir io;
    std::string line = command + " </dev/null >" + io / "out" + " 2>" + io / "err";
    int st = std::system(line.c_str());
    ProgramResult r;
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    r.out = fs::ReadText(io / "out").value_or("");
    r.err = fs::ReadText(io / "err").value_or("");
    return r;
}

inline ProgramResult Host(const std::string& args) { return RunProgram(kHostProgram + " " + args); }
inline ProgramResult Pack(const std::string& args) { return RunProgram(kPackProgram + " " + args); }

// A program running in the background with its standard output (and error)
// on a pipe: read it line by line, then stop it with a signal.
class BackgroundProgram {
public:
    explicit BackgroundProgram(const std::vector<std::string>& argv, const std::string& workDir = {}) {
        int fds[2];
        if (::pipe(fds) != 0) return;
        std::vector<std::string> args = argv;
        if (!workDir.empty()) args = {"/bin/sh", "-c", "cd \"$0\" && exec \"$@\"", workDir};
        if (!workDir.empty()) args.insert(args.end(), argv.begin(), argv.end());
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
        posix_spawn_file_actions_adddup2(&fa, fds[1], 2);
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addclose(&fa, fds[0]);
        std::vector<char*> cargs;
        for (auto& a : args) cargs.push_back(const_cast<char*>(a.c_str()));
        cargs.push_back(nullptr);
        if (posix_spawn(&pid_, cargs[0], &fa, nullptr, cargs.data(), ::environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&fa);
        ::close(fds[1]);
        fd_ = fds[0];
    }
    ~BackgroundProgram() {
        if (pid_ > 0) Stop(SIGKILL);
        if (fd_ >= 0) ::close(fd_);
    }
    // The next line of its output; false at its end.
    bool ReadLine(std::string& line) {
        line.clear();
        char c;
        while (true) {
            ssize_t n = ::read(fd_, &c, 1);
            if (n <= 0) return !line.empty();
            if (c == '\n') return true;
            line += c;
        }
    }
    // Reads lines until one contains `fragment` (true) or the output ends.
    bool ReadUntil(const std::string& fragment, std::string* seen = nullptr) {
        std::string line;
        while (ReadLine(line)) {
            if (seen) *seen += line + "\n";
            if (line.find(fragment) != std::string::npos) return true;
        }
        return false;
    }
    // Sends `sig` and waits: the exit status (-1 when killed by a signal).
    int Stop(int sig = SIGINT) {
        if (pid_ <= 0) return -1;
        ::kill(pid_, sig);
        int st = 0;
        ::waitpid(pid_, &st, 0);
        pid_ = -1;
        return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }
    // The rest of its output (after it ended).
    std::string Rest() {
        std::string all, line;
        while (ReadLine(line)) all += line + "\n";
        return all;
    }

private:
    pid_t pid_ = -1;
    int fd_ = -1;
};

}  // namespace vorn::test
