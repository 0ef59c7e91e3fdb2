/*
 * Runs nginx as a child process that serves one folder over TLS on loopback. The constructor finds
 * the binary, makes a temporary folder, has TestHttpsServer write the certificate and key there,
 * then tries up to five ports until one accepts a connection. The rest hangs on two fields: pid_
 * stays negative unless a start succeeded, and dir_ stays empty until the folder exists, so the
 * destructor knows what to stop and remove. The access log is read back from that same folder.
 */
#include "support/nginx_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/https_server.h"

namespace vorn {

namespace {

// A port the kernel had free a moment ago (nginx binds it next; a clash makes
// the start fail and the caller tries another).
int FreePort() {
    // The zeroed sin_port asks the kernel to choose a port, and getsockname reads the choice back.
    // The result is 0 when any call fails.
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(s);
    return port;
}

// Probes by making a full TCP connection and closing it at once; no TLS handshake takes place.
bool Accepts(int port) {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(s);
    return ok;
}

}  // namespace

std::string TestNginxServer::FindBinary() {
    // A non-empty VORN_NGINX wins without a check that the file exists or can be run.
    if (const char* env = std::getenv("VORN_NGINX"); env && *env) return env;
    std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    // With PATH "/usr/bin" the search order is /usr/bin, /usr/sbin, /usr/local/sbin. An unset PATH
    // leaves an empty first entry, which the loop skips.
    path += ":/usr/sbin:/usr/local/sbin";
    std::stringstream ss(path);
    for (std::string d; std::getline(ss, d, ':');)
        if (!d.empty() && ::access((d + "/nginx").c_str(), X_OK) == 0) return d + "/nginx";
    return {};
}

TestNginxServer::TestNginxServer(std::string root, bool http2) : root_(std::move(root)) {
    std::string nginx = FindBinary();
    if (nginx.empty()) {
        why_ = "nginx is not installed";
        return;
    }
    // mkdtemp replaces the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/vorn-nginx-XXXXXX";
    if (!::mkdtemp(tmpl)) {
        why_ = "cannot make a temporary folder";
        return;
    }
    dir_ = tmpl;
    std::string cert, key;
    TestHttpsServer::WriteCertificateAndKey(dir_, cert, key);
    for (int attempt = 0; attempt < 5 && pid_ < 0; ++attempt) {
        port_ = FreePort();
        {
            std::ofstream conf(dir_ + "/nginx.conf");
            // Without "daemon off" nginx would detach and the forked pid would exit; with
            // "master_process off" that one process also does the serving, so signalling it is
            // enough.
            conf << "daemon off;\nmaster_process off;\nworker_processes 1;\npid " << dir_ << "/nginx.pid;\n"
                 << "error_log " << dir_ << "/error.log warn;\n"
                 << "events { worker_connections 1024; }\n"
                 << "http {\n"
                 << "  types { application/octet-stream bin; text/plain txt; }\n"
                 << "  default_type application/octet-stream;\n"
                 << "  log_format vorn '$server_protocol $connection $request_uri';\n"
                 << "  access_log " << dir_ << "/access.log vorn;\n"
                 << "  client_body_temp_path " << dir_ << "/body;\n  proxy_temp_path " << dir_ << "/proxy;\n"
                 << "  fastcgi_temp_path " << dir_ << "/fastcgi;\n  uwsgi_temp_path " << dir_ << "/uwsgi;\n"
                 << "  scgi_temp_path " << dir_ << "/scgi;\n"
                 << "  sendfile on;\n  keepalive_requests 100000;\n  http2_max_concurrent_streams 128;\n"
                 << "  server {\n"
                 << "    listen 127.0.0.1:" << port_ << (http2 ? " ssl http2;\n" : " ssl;\n") << "    ssl_certificate "
                 << cert << ";\n    ssl_certificate_key " << key << ";\n"
                 << "    root " << root_ << ";\n"
                 << "    location / { }\n"
                 << "  }\n}\n";
        }
        pid_t pid = ::fork();
        if (pid == 0) {
            ::execl(nginx.c_str(), nginx.c_str(), "-q", "-p", dir_.c_str(), "-c", (dir_ + "/nginx.conf").c_str(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        if (pid < 0) break;
        // Ready once it accepts; an exit means the configuration or the port failed.
        bool ready = false;
        for (int i = 0; i < 200000 && !ready; ++i) {
            int status = 0;
            // WNOHANG returns 0 while the child still runs, so the loop goes on to probe the port.
            if (::waitpid(pid, &status, WNOHANG) == pid) break;
            ready = Accepts(port_);
            if (!ready) std::this_thread::yield();
        }
        if (ready) {
            pid_ = pid;
        } else {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    if (pid_ < 0) {
        std::ifstream err(dir_ + "/error.log");
        std::stringstream text;
        text << err.rdbuf();
        why_ = "nginx did not start: " + text.str();
    }
}

TestNginxServer::~TestNginxServer() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    // Removal comes after waitpid, when nginx no longer writes here. The error_code overload keeps
    // a failed removal from throwing out of the destructor.
    if (!dir_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
}

std::string TestNginxServer::Url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> TestNginxServer::AccessLog() const {
    std::vector<std::string> lines;
    // A log that cannot be opened gives an empty list.
    std::ifstream in(dir_ + "/access.log");
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

}  // namespace vorn
