#pragma once
// nginx as a second content server for tests and benchmarks: a static file
// server over TLS (the test certificate) with HTTP/2 on, on a free loopback
// port, with a configuration generated into a temporary folder. Started by the
// constructor, stopped by the destructor. Without an nginx binary (or when it
// does not start) `available()` is false and `why()` says so: callers skip.
//
// The access log records one line per request, "PROTOCOL CONNECTION URI"
// (for example "HTTP/2.0 3 /a.txt"), so a test can see which protocol and
// how many connections a client used.
#include <sys/types.h>

#include <string>
#include <vector>

namespace vorn {

class TestNginxServer {
public:
    // `http2` false serves HTTP/1.1 only (ALPN offers nothing else).
    explicit TestNginxServer(std::string root, bool http2 = true);
    ~TestNginxServer();
    TestNginxServer(const TestNginxServer&) = delete;
    TestNginxServer& operator=(const TestNginxServer&) = delete;

    bool available() const { return pid_ > 0; }
    const std::string& why() const { return why_; }
    int port() const { return port_; }
    std::string Url(const std::string& path) const;  // "https://127.0.0.1:PORT" + path

    // The access log lines so far (nginx writes each when its request ends).
    std::vector<std::string> AccessLog() const;

    // The nginx binary: $VORN_NGINX, else the first "nginx" on PATH or in /usr/sbin; "" when none.
    static std::string FindBinary();

private:
    std::string root_, dir_, why_;
    int port_ = 0;
    pid_t pid_ = -1;
};

}  // namespace vorn
