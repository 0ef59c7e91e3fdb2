#pragma once
// An X server of the test's own (Xvfb) on a free display number: the server
// picks it and writes it on a pipe (-displayfd) once it accepts clients.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>

namespace vorn::test {

class Xvfb {
public:
    // Whether an Xvfb program is on the PATH.
    static bool Installed() {
        const char* path = std::getenv("PATH");
        std::istringstream dirs(path ? path : "");
        for (std::string dir; std::getline(dirs, dir, ':');)
            if (!dir.empty() && ::access((dir + "/Xvfb").c_str(), X_OK) == 0) return true;
        return false;
    }

    // `screen` is WIDTHxHEIGHTxDEPTH.
    bool Start(std::string* why, const std::string& screen = "640x480x24") {
        int fds[2];
        if (::pipe(fds) != 0) return Fail(why, "no pipe");
        pid_ = ::fork();
        if (pid_ < 0) return Fail(why, "cannot fork");
        if (pid_ == 0) {
            ::close(fds[0]);
            std::string fd = std::to_string(fds[1]);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
                     "-noreset", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        std::string number;
        char c;
        while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(fds[0]);
        if (number.empty()) return Fail(why, "Xvfb did not start (is the xvfb package installed?)");
        display_ = ":" + number;
        return true;
    }
    ~Xvfb() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    // ":N", the value for DISPLAY.
    const std::string& display() const { return display_; }

private:
    bool Fail(std::string* why, const char* text) {
        *why = text;
        return false;
    }
    pid_t pid_ = -1;
    std::string display_;
};

}  // namespace vorn::test
