/*
 * Serves files below a root folder on a loopback port, over HTTPS or plain HTTP, and lets a test
 * hold, delay, fail or cut answers per path. The test thread changes maps in Impl under one mutex;
 * pool threads read them in Handle and HandlePost and sleep on the shared condition variable until
 * Release or Stop wakes them. The constructor binds the port, starts the listening thread and
 * returns once it accepts connections. Stop first wakes the sleepers, then ends the server and
 * joins its thread. The TLS certificate is shared by the servers of one process and doubles as the
 * CA file clients trust.
 */
#include "support/https_server.h"

#include <fcntl.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "platform/io/backends.h"
#include "vorn/core/engine.h"
#include "vorn/core/settings.h"

namespace vorn {

namespace {

// The socket of the connection the current server thread is answering.
thread_local int tl_socket = -1;

struct Credentials {
    X509* cert = nullptr;
    EVP_PKEY* key = nullptr;
    std::string caFile;
};

// The certificate is both issuer and subject in the context, as it signs itself. The "hash" value
// is computed from its public key, so the key must be set before this is called for it.
void AddExt(X509* cert, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext) throw std::runtime_error("test certificate: bad extension");
    // The certificate takes its own copy, with -1 appending it at the end, so the local extension
    // still has to be freed.
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// A self-signed P-256 certificate for 127.0.0.1 and localhost, made once per test run.
const Credentials& TestCredentials() {
    // Initialisation of a local static runs once even if several threads arrive together. If it
    // throws, the next call tries again.
    static Credentials c = [] {
        Credentials out;
        out.key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
        out.cert = X509_new();
        // Versions count from zero: 2 means X.509 v3, the version that allows extensions.
        X509_set_version(out.cert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(out.cert), static_cast<long>(std::time(nullptr)));
        // Validity starts an hour back, so a slightly different clock does not make the
        // certificate look not yet valid.
        X509_gmtime_adj(X509_getm_notBefore(out.cert), -3600);
        X509_gmtime_adj(X509_getm_notAfter(out.cert), 7 * 24 * 3600);
        X509_set_pubkey(out.cert, out.key);
        X509_NAME* name = X509_get_subject_name(out.cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("vorn test server"),
                                   -1, -1, 0);
        X509_set_issuer_name(out.cert, name);
        // CA:TRUE lets the same certificate act as the trust anchor when a client loads it from
        // the CA file.
        AddExt(out.cert, NID_basic_constraints, "critical,CA:TRUE");
        AddExt(out.cert, NID_key_usage, "critical,digitalSignature,keyCertSign");
        // Clients match the host against these names, and Url() uses the IP form, so the IP entry
        // is needed.
        AddExt(out.cert, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
        AddExt(out.cert, NID_subject_key_identifier, "hash");
        // Signing comes last because the signature covers the fields and extensions set above.
        X509_sign(out.cert, out.key, EVP_sha256());
        // The name lives in static storage: the exit handler runs after the credentials are gone.
        static char path[] = "/tmp/vorn-test-ca-XXXXXX";
        // mkstemp replaces the X characters in place, so path holds the real file name from here
        // on.
        int fd = ::mkstemp(path);
        if (fd < 0) throw std::runtime_error("test certificate: cannot write the CA file");
        FILE* f = ::fdopen(fd, "w");
        PEM_write_X509(f, out.cert);
        std::fclose(f);
        out.caFile = path;
        std::atexit([] { std::remove(path); });
        return out;
    }();
    return c;
}

// Checks each part between slashes. "/a/../b" yields "a", then "..", and is refused; "/a/" yields
// "a" and an empty part and passes here, leaving folders to the regular-file test in Handle.
bool SafeServedPath(const std::string& p) {
    if (p.empty() || p[0] != '/') return false;
    size_t start = 1;
    while (start <= p.size()) {
        size_t e = p.find('/', start);
        std::string part = p.substr(start, e == std::string::npos ? std::string::npos : e - start);
        if (part == ".." || part == "." || part.find('\\') != std::string::npos) return false;
        if (e == std::string::npos) break;
        start = e + 1;
    }
    return true;
}

}  // namespace

struct TestHttpsServer::Impl {
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    std::string root;

    // Guards the maps below and the stopping flag. Waits on cv release it, so other requests and
    // the test thread can go on meanwhile.
    mutable std::mutex m;
    std::condition_variable cv;
    bool stopping = false;
    std::map<std::string, HttpFault> faults;
    std::map<std::string, int> counts;
    std::map<std::string, bool> held;
    std::map<std::string, bool> bodyHeld;  // bodies stopped at `holdAfter` until released
    // Requests now sleeping in a hold, so a test can tell that one has arrived before it acts.
    // Bodies stopped at holdAfter are not counted.
    std::map<std::string, int> waiting;
    std::map<std::string, httplib::Headers> lastHeaders;

    // Waits `seconds` of real time or until the server stops; false when it stops.
    bool Pause(double seconds) {
        std::unique_lock<std::mutex> lock(m);
        // The predicate form sleeps again after unrelated wake-ups, so a Release of some path does
        // not shorten the pause.
        return !cv.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return stopping; });
    }

    std::map<std::string, std::vector<std::string>> posted;

    // A POST: counted, held and faulted like a GET; otherwise its body is kept and answered 200.
    void HandlePost(const httplib::Request& req, httplib::Response& res) {
        std::unique_lock<std::mutex> lock(m);
        counts[req.path]++;
        lastHeaders[req.path] = req.headers;
        if (held[req.path]) {
            waiting[req.path]++;
            cv.wait(lock, [&] { return stopping || !held[req.path]; });
            waiting[req.path]--;
            if (stopping) {
                res.status = 503;
                return;
            }
        }
        auto it = faults.find(req.path);
        // Only the status of a fault matters for a POST; delays, redirects and body faults are not
        // looked at. A request answered with a fault status is not added to posted.
        if (it != faults.end() && it->second.status) {
            res.status = it->second.status;
            res.set_content("status " + std::to_string(it->second.status), "text/plain");
            return;
        }
        posted[req.path].push_back(req.body);
        res.set_content("ok", "text/plain");
    }

    void Handle(const httplib::Request& req, httplib::Response& res) {
        HttpFault fault;
        bool hasFault = false;
        {
            std::lock_guard<std::mutex> lock(m);
            // Counted before the hold, so RequestCount includes requests that are still waiting or
            // later fail.
            counts[req.path]++;
            lastHeaders[req.path] = req.headers;
        }
        {
            std::unique_lock<std::mutex> lock(m);
            if (held[req.path]) {
                waiting[req.path]++;
                cv.wait(lock, [&] { return stopping || !held[req.path]; });
                waiting[req.path]--;
                if (stopping) {
                    res.status = 503;
                    return;
                }
            }
            // Looked up after the hold, so a fault set while the request was held still applies.
            // The copy lets the rest run without the lock and shields this answer from later
            // SetFault or ClearFaults calls.
            auto it = faults.find(req.path);
            if (it != faults.end()) {
                fault = it->second;
                hasFault = true;
            }
        }
        // The delay comes first and so combines with the outcomes below. After it a redirect wins
        // over a status, and either one wins over the file.
        if (hasFault && fault.headerDelaySeconds > 0 && !Pause(fault.headerDelaySeconds)) {
            res.status = 503;
            return;
        }
        if (hasFault && !fault.redirectTo.empty()) {
            res.set_redirect(fault.redirectTo, fault.redirectStatus);
            return;
        }
        if (hasFault && fault.status) {
            res.status = fault.status;
            if (fault.status != 204 && fault.status != 304)  // these carry no body
                res.set_content("status " + std::to_string(fault.status), "text/plain");
            return;
        }
        std::string path = root + req.path;
        struct stat st {};
        if (!SafeServedPath(req.path) || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            res.status = 404;
            res.set_content("not found", "text/plain");
            return;
        }
        // The body is sent after Handle has returned, so the descriptor is shared with the send
        // callback and closes when its last copy is destroyed.
        auto fd = std::shared_ptr<int>(new int(::open(path.c_str(), O_RDONLY | O_CLOEXEC)), [](int* p) {
            if (*p >= 0) ::close(*p);
            delete p;
        });
        if (*fd < 0) {
            res.status = 404;
            return;
        }
        auto size = static_cast<size_t>(st.st_size);
        res.status = 200;
        // The announced length stays size while sending stops at limit: a 1000-byte file with
        // cutAfter 300 promises 1000 bytes and delivers 300. resetAfter takes precedence over
        // cutAfter.
        size_t limit = size;
        bool reset = false;
        if (hasFault && fault.resetAfter >= 0) {
            limit = std::min(size, static_cast<size_t>(fault.resetAfter));
            reset = true;
        } else if (hasFault && fault.cutAfter >= 0) {
            limit = std::min(size, static_cast<size_t>(fault.cutAfter));
        }
        size_t chunk = 256 * 1024;
        double chunkPause = 0;
        if (hasFault && fault.slowBodySeconds > 0) {
            chunk = std::max<size_t>(1, fault.slowChunkBytes);
            // Rounds up the number of pieces: 1000 bytes in chunks of 300 give (1000 + 299) / 300
            // = 4. With slowBodySeconds 2 each pause is 0.5 s, and as the first piece goes out at
            // once, the body takes about 1.5 s.
            size_t n = std::max<size_t>(1, (size + chunk - 1) / chunk);
            chunkPause = fault.slowBodySeconds / static_cast<double>(n);
        }
        const int64_t holdAfter = hasFault ? fault.holdAfter : -1;
        // Called repeatedly with a growing offset, sending one piece per call. Returning false
        // makes httplib drop the connection. Captures are by value because Handle's locals are
        // gone by then.
        auto send = [this, fd, limit, reset, chunk, chunkPause, holdAfter, p = req.path](size_t offset, size_t length,
                                                                                         httplib::DataSink& sink) {
            if (holdAfter >= 0 && offset >= static_cast<size_t>(holdAfter)) {
                std::unique_lock<std::mutex> lock(m);
                cv.wait(lock, [&] { return stopping || !bodyHeld[p]; });
                if (stopping) return false;
            }
            if (offset >= limit) {
                // tl_socket is set by the TLS handshake callback on this same worker thread. Over
                // plain HTTP it stays -1, and the connection just closes.
                if (reset && tl_socket >= 0) {
                    linger l{1, 0};  // close with a reset, not an orderly end
                    ::setsockopt(tl_socket, SOL_SOCKET, SO_LINGER, &l, sizeof l);
                }
                return false;
            }
            if (chunkPause > 0 && offset > 0 && !Pause(chunkPause)) return false;
            size_t n = std::min({length, chunk, limit - offset});
            // Ends a piece exactly at the hold point: with holdAfter 100 the first call sends at
            // most 100 bytes, and the call at offset 100 waits above. With holdAfter 0 nothing is
            // sent before the release.
            if (holdAfter >= 0 && offset < static_cast<size_t>(holdAfter))
                n = std::min(n, static_cast<size_t>(holdAfter) - offset);
            std::vector<char> buf(n);
            // pread takes the position explicitly, so no file offset needs tracking. A short read
            // is fine, since the next call continues from the bytes written; zero means the file
            // shrank after stat, and the transfer is aborted.
            ssize_t got = ::pread(*fd, buf.data(), n, static_cast<off_t>(offset));
            if (got <= 0) return false;
            return sink.write(buf.data(), static_cast<size_t>(got));
        };
        if (hasFault && fault.noContentLength) {
            res.set_chunked_content_provider("application/octet-stream",
                                             [send, size](size_t offset, httplib::DataSink& sink) {
                                                 // Without a length the end must be signalled by
                                                 // done(). A cut body never gets here, because send
                                                 // fails at limit first, so the client sees the
                                                 // chunked stream break off.
                                                 if (offset >= size) {
                                                     sink.done();
                                                     return true;
                                                 }
                                                 return send(offset, size - offset, sink);
                                             });
        } else if (size == 0) {
            // send would fail at once for an empty file, as offset 0 already reaches limit 0.
            res.set_content("", "application/octet-stream");
        } else {
            res.set_content_provider(size, "application/octet-stream", send);
        }
    }
};

TestHttpsServer::TestHttpsServer(std::string root, bool plainHttp)
    : impl_(std::make_unique<Impl>()), root_(std::move(root)), plain_(plainHttp) {
    if (root_.empty()) {
        char tmpl[] = "/tmp/vorn-https-XXXXXX";
        if (!::mkdtemp(tmpl)) throw std::runtime_error("TestHttpsServer: cannot make a folder");
        root_ = tmpl;
        // Only a folder made here is deleted by the destructor; one passed in by the caller stays.
        ownRoot_ = true;
    }
    impl_->root = root_;
    if (plain_) {
        impl_->server = std::make_unique<httplib::Server>();
    } else {
        const Credentials& cred = TestCredentials();
        impl_->server = std::make_unique<httplib::SSLServer>([&cred](SSL_CTX& ctx) {
            SSL_CTX_use_certificate(&ctx, cred.cert);
            SSL_CTX_use_PrivateKey(&ctx, cred.key);
            // Remembers the connection's socket in the worker thread that did the handshake, for
            // the reset fault in send.
            SSL_CTX_set_info_callback(&ctx, [](const SSL* ssl, int where, int) {
                if (where & SSL_CB_HANDSHAKE_DONE) tl_socket = SSL_get_fd(ssl);
            });
            return true;
        });
    }
    auto& srv = *impl_->server;
    // A held or slow request occupies its worker thread, so the pool must be large enough for
    // other requests to be answered meanwhile.
    srv.new_task_queue = [] { return new httplib::ThreadPool(24); };
    srv.set_keep_alive_max_count(100000);
    srv.set_keep_alive_timeout(30);
    srv.set_write_timeout(30);
    srv.set_tcp_nodelay(true);  // headers and body go out as separate writes: no delayed-ACK stall between them
    Impl* impl = impl_.get();
    srv.Get(".*", [impl](const httplib::Request& req, httplib::Response& res) { impl->Handle(req, res); });
    srv.Post(".*", [impl](const httplib::Request& req, httplib::Response& res) { impl->HandlePost(req, res); });
    // Binding before the thread starts makes the port known when the constructor returns, and a
    // failed bind throws with no thread to join.
    port_ = srv.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("TestHttpsServer: cannot bind 127.0.0.1");
    impl_->thread = std::thread([impl] { impl->server->listen_after_bind(); });
    // stop() before the accept loop runs would be lost: wait for it to start.
    while (!srv.is_running()) std::this_thread::yield();
}

TestHttpsServer::~TestHttpsServer() {
    // The server must have stopped before its folder is removed. The error_code overload keeps a
    // failed removal from throwing out of the destructor.
    Stop();
    if (ownRoot_) {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
}

void TestHttpsServer::Stop() {
    // Makes a second call harmless, such as the destructor's after an explicit Stop.
    if (!impl_->thread.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(impl_->m);
        // Set under the lock so that a waiter cannot miss the change between testing its condition
        // and falling asleep. Sleeping workers must wake first, or the join below would wait for
        // them.
        impl_->stopping = true;
    }
    impl_->cv.notify_all();
    impl_->server->stop();
    impl_->thread.join();
}

std::string TestHttpsServer::Url(const std::string& path) const {
    return (plain_ ? "http://127.0.0.1:" : "https://127.0.0.1:") + std::to_string(port_) + path;
}

const std::string& TestHttpsServer::CaFile() { return TestCredentials().caFile; }

void TestHttpsServer::WriteCertificateAndKey(const std::string& folder, std::string& certPath, std::string& keyPath) {
    const Credentials& c = TestCredentials();
    certPath = folder + "/cert.pem";
    keyPath = folder + "/key.pem";
    FILE* f = std::fopen(certPath.c_str(), "w");
    if (!f) throw std::runtime_error("cannot write " + certPath);
    PEM_write_X509(f, c.cert);
    std::fclose(f);
    f = std::fopen(keyPath.c_str(), "w");
    if (!f) throw std::runtime_error("cannot write " + keyPath);
    // No cipher is given, so the key can be loaded without a passphrase.
    PEM_write_PrivateKey(f, c.key, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(f);
}

void TestHttpsServer::WriteFile(const std::string& relPath, const std::string& content) const {
    std::filesystem::path p = std::filesystem::path(root_) / relPath;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary | std::ios::trunc)
        .write(content.data(), static_cast<std::streamsize>(content.size()));
}

// Replaces the whole fault for the path. With holdAfter set it also arms the body hold; Release
// disarms that while the fault stays, so later bodies run through until SetFault is called again.
void TestHttpsServer::SetFault(const std::string& path, HttpFault fault) {
    std::lock_guard<std::mutex> lock(impl_->m);
    impl_->faults[path] = fault;
    if (fault.holdAfter >= 0) impl_->bodyHeld[path] = true;
}

// Holds are left in place: a body already stopped at holdAfter still needs Release.
void TestHttpsServer::ClearFaults() {
    std::lock_guard<std::mutex> lock(impl_->m);
    impl_->faults.clear();
}

void TestHttpsServer::Hold(const std::string& path) {
    std::lock_guard<std::mutex> lock(impl_->m);
    impl_->held[path] = true;
}

// Lets go of both kinds of hold, before the answer and within the body.
void TestHttpsServer::Release(const std::string& path) {
    {
        std::lock_guard<std::mutex> lock(impl_->m);
        impl_->held[path] = false;
        impl_->bodyHeld[path] = false;
    }
    impl_->cv.notify_all();
}

int TestHttpsServer::Waiting(const std::string& path) const {
    std::lock_guard<std::mutex> lock(impl_->m);
    auto it = impl_->waiting.find(path);
    return it == impl_->waiting.end() ? 0 : it->second;
}

int TestHttpsServer::RequestCount(const std::string& path) const {
    std::lock_guard<std::mutex> lock(impl_->m);
    auto it = impl_->counts.find(path);
    return it == impl_->counts.end() ? 0 : it->second;
}

std::string TestHttpsServer::LastRequestHeader(const std::string& path, const std::string& name) const {
    std::lock_guard<std::mutex> lock(impl_->m);
    auto it = impl_->lastHeaders.find(path);
    if (it == impl_->lastHeaders.end()) return {};
    auto h = it->second.find(name);
    return h == it->second.end() ? std::string() : h->second;
}

// Tells an absent header from an empty one, which LastRequestHeader both returns as an empty
// string.
bool TestHttpsServer::LastRequestHadHeader(const std::string& path, const std::string& name) const {
    std::lock_guard<std::mutex> lock(impl_->m);
    auto it = impl_->lastHeaders.find(path);
    return it != impl_->lastHeaders.end() && it->second.find(name) != it->second.end();
}

std::vector<std::string> TestHttpsServer::PostedBodies(const std::string& path) const {
    std::lock_guard<std::mutex> lock(impl_->m);
    auto it = impl_->posted.find(path);
    return it == impl_->posted.end() ? std::vector<std::string>{} : it->second;
}

void TestHttpsServer::InstallOn(Engine& engine) const {
    // The CA file is set first, so the setting is already there when the backends are installed.
    engine.settings().Set("ca_file", CaFile());
    InstallDefaultBackends(engine);
}

}  // namespace vorn
