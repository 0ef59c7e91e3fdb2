// vorn-pack serve TREE: a static HTTPS server for a published tree, so that a
// content team can try updates on its own machine. The certificate is made on
// first use (self-signed, for the loopback addresses and the bound one) and
// kept in a folder it names; that file is what vorn-host takes as --ca-file.
// Listens on 127.0.0.1 unless --bind says otherwise; Ctrl-C stops it.
#include <httplib.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/core/format.h"
#include "platform/io/tls_certificate.h"
#include "tools/pack.h"
#include "vorn/core/fs.h"

namespace vorn::pack {
namespace {

namespace sfs = std::filesystem;

std::string DefaultCertDir() {
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) return std::string(xdg) + "/vorn-pack/serve";
    if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.config/vorn-pack/serve";
    return ".vorn-pack-serve";
}

// The certificate and key files in `dir`, made when missing or when they do
// not cover `bindIp`. False with the reason on failure.
bool EnsureCertificate(const std::string& dir, const std::string& bindIp, std::string& cert, std::string& key,
                       std::string& error) {
    cert = dir + "/ca.pem";
    key = dir + "/key.pem";
    std::string ip = bindIp == "0.0.0.0" || bindIp == "::" ? "127.0.0.1" : bindIp;
    if (auto pem = fs::ReadText(cert); pem && fs::Exists(key) && CertificateCoversIp(*pem, ip)) return true;
    std::error_code ec;
    sfs::create_directories(dir, ec);
    if (ec) {
        error = "cannot make the certificate folder '" + dir + "': " + ec.message();
        return false;
    }
    std::vector<std::string> extra;
    if (ip != "127.0.0.1" && ip != "::1") extra.push_back(ip);
    SelfSignedCertificate made;
    if (!MakeSelfSignedCertificate(extra, 825, made, &error)) return false;
    // the key first and private to its owner; the certificate last, as the sign that both are there
    if (!fs::WriteAtomic(key, made.privateKeyPem, &error) || ::chmod(key.c_str(), 0600) != 0 ||
        !fs::WriteAtomic(cert, made.certificatePem, &error)) {
        if (error.empty()) error = "cannot write '" + key + "'";
        return false;
    }
    return true;
}

// "PLATFORM/ENV/VERSION" folders of the tree that hold a main pack list.
std::vector<std::string> PublishedVersions(const sfs::path& tree) {
    std::vector<std::string> out;
    std::error_code ec;
    for (auto it = sfs::recursive_directory_iterator(tree, ec); it != sfs::recursive_directory_iterator();
         it.increment(ec)) {
        if (ec) break;
        if (it.depth() >= 3) it.disable_recursion_pending();
        if (it.depth() == 3 && it->path().filename() == "mainapp.txt")
            out.push_back(sfs::relative(it->path().parent_path(), tree).generic_string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

int Serve(int argc, char** argv) {
    Args a;
    if (!ParseArgs(argc, argv, {"port", "bind", "cert-dir"}, {}, a)) return kExitUsage;
    if (a.positional.size() != 1)
        return UsageError(a.positional.empty() ? "give the published TREE to serve"
                                               : "unexpected argument '" + a.positional[1] + "'");
    int32_t port = 8443;
    if (a.Has("port") && (!ParseInt32(a.Get("port"), port) || port < 0 || port > 65535))
        return UsageError("--port takes a number from 0 to 65535, not '" + a.Get("port") + "'");
    std::string bind = a.Get("bind", "127.0.0.1");
    std::error_code ec;
    sfs::path tree = sfs::absolute(a.positional[0]).lexically_normal();
    if (!sfs::is_directory(tree, ec)) return Fail("no folder '" + a.positional[0] + "'");
    std::string certDir = a.Get("cert-dir", DefaultCertDir()), cert, key, error;
    if (!EnsureCertificate(certDir, bind, cert, key, error)) return Fail(error);

    // Ctrl-C and TERM are taken by this thread (sigwait below), not by the server's threads.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    httplib::SSLServer server(cert.c_str(), key.c_str());
    if (!server.is_valid()) return Fail("cannot use the certificate '" + cert + "' with the key '" + key + "'");
    if (!server.set_mount_point("/", tree.string())) return Fail("cannot serve '" + tree.string() + "'");
    // Address reuse for a quick restart, but no port sharing (the library's
    // default): a second server on a port in use must fail, not split the traffic.
    server.set_socket_options([](socket_t sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    server.set_logger([](const httplib::Request& req, const httplib::Response& res) {
        std::printf("%s %s %d\n", req.method.c_str(), req.path.c_str(), res.status);
        std::fflush(stdout);
    });
    int bound = port == 0 ? server.bind_to_any_port(bind) : (server.bind_to_port(bind, port) ? port : -1);
    if (bound <= 0)
        return Fail("cannot listen on " + bind + ":" + std::to_string(port) +
                    " (is the port in use, or the address not this machine's? try --port)");
    std::string host = bind.find(':') != std::string::npos ? "[" + bind + "]" : bind;
    std::printf("serving %s at https://%s:%d/\n", tree.string().c_str(), host.c_str(), bound);
    std::printf("CA certificate: %s (give it to vorn-host as --ca-file)\n", cert.c_str());
    auto versions = PublishedVersions(tree);
    if (versions.empty())
        std::fprintf(stderr,
                     "vorn-pack serve: warning: no PLATFORM/ENV/VERSION/mainapp.txt in '%s' (see vorn-pack publish)\n",
                     tree.string().c_str());
    for (auto& v : versions) std::printf("published: %s\n", v.c_str());
    std::printf("Ctrl-C stops it.\n");
    std::fflush(stdout);

    std::thread listener([&server] { server.listen_after_bind(); });
    int sig = 0;
    sigwait(&stopSignals, &sig);
    server.stop();
    listener.join();
    std::printf("stopped\n");
    return kExitOk;
}

Registrar reg({"serve", "serve TREE [--port N] [--bind ADDR] [--cert-dir DIR]",
               "a static HTTPS server for a published tree", Serve,
               "Serves the files of TREE (a SERVER_ROOT of vorn-pack publish) over HTTPS and prints one\n"
               "line per request. The self-signed certificate is made on first use in the certificate\n"
               "folder and printed: pass it to vorn-host as --ca-file.\n\n"
               "options:\n"
               "      --port N          port to listen on (default 8443; 0 picks a free one)\n"
               "      --bind ADDR       address to listen on (default 127.0.0.1, this machine only)\n"
               "      --cert-dir DIR    where the certificate and key are kept\n"
               "                        (default $XDG_CONFIG_HOME/vorn-pack/serve or ~/.config/vorn-pack/serve)\n"});

}  // namespace
}  // namespace vorn::pack
