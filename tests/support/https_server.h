#pragma once
// An HTTPS server on 127.0.0.1 for network tests, on an ephemeral port, with a
// certificate made for the test run (self-signed, for 127.0.0.1 and localhost).
//
//   TestHttpsServer server;                       // serves a fresh temporary folder
//   server.WriteFile("a/b.txt", "hello");
//   server.SetFault("/a/b.txt", {.status = 404});  // scripted misbehaviour per path
//   Engine engine;
//   server.InstallOn(engine);                      // trust its certificate, add the network backend
//   auto r = WebRequest::Get(server.Url("/a/b.txt"));
//
// Faults apply to every request of the path until cleared. Those that stall
// (delays, slow bodies) end at once when the server stops.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vorn {

class Engine;

struct HttpFault {
    int status = 0;                 // answer with this status (and a short text body) instead of the file
    int64_t resetAfter = -1;        // send this many body bytes, then reset the connection (TCP RST)
    int64_t cutAfter = -1;          // announce the full length, send this many bytes, then close
    int64_t holdAfter = -1;         // send this many body bytes, then wait for Release(path) to send the rest
    bool noContentLength = false;   // send the body without a Content-Length (chunked)
    double headerDelaySeconds = 0;  // wait this long before the status line
    double slowBodySeconds = 0;     // spread the body over this long, in chunks of slowChunkBytes
    size_t slowChunkBytes = 4096;
    std::string redirectTo = {};  // answer with a redirect to this address
    int redirectStatus = 302;
};

class TestHttpsServer {
public:
    // Serves `root` (a fresh temporary folder, removed afterwards, when empty).
    // `plainHttp` serves without TLS (a plain-text server that hostile redirects point at).
    explicit TestHttpsServer(std::string root = {}, bool plainHttp = false);
    ~TestHttpsServer();
    TestHttpsServer(const TestHttpsServer&) = delete;
    TestHttpsServer& operator=(const TestHttpsServer&) = delete;

    int port() const { return port_; }
    // "https://127.0.0.1:PORT" + path (path starts with "/"); "http://" for a plain server.
    std::string Url(const std::string& path) const;
    const std::string& root() const { return root_; }
    // The PEM file of the server's certificate: the CA bundle a client trusts.
    static const std::string& CaFile();
    // Writes the certificate (the CA file's content) and its private key as PEM
    // files into `folder`, for another server on 127.0.0.1 to present.
    static void WriteCertificateAndKey(const std::string& folder, std::string& certPath, std::string& keyPath);

    // Writes a file under the served folder (folders created).
    void WriteFile(const std::string& relPath, const std::string& content) const;

    void SetFault(const std::string& path, HttpFault fault);
    void ClearFaults();

    // A held path answers nothing (the request waits before its headers) until
    // released; then it answers as usual, faults included. Release also lets a
    // body stopped by `holdAfter` go on. Lets a test decide
    // the order in which transfers end without depending on timing.
    void Hold(const std::string& path);
    void Release(const std::string& path);
    // Requests currently waiting on a held path.
    int Waiting(const std::string& path) const;

    // Requests seen for a path, and a request header of the latest of them.
    int RequestCount(const std::string& path) const;
    std::string LastRequestHeader(const std::string& path, const std::string& name) const;
    bool LastRequestHadHeader(const std::string& path, const std::string& name) const;

    // Bodies of the POST requests answered 200 on a path, oldest first (POSTs
    // are counted, held and answer a fault's status like GETs).
    std::vector<std::string> PostedBodies(const std::string& path) const;

    // Sets the engine's "ca_file" to CaFile() and installs the default backends.
    void InstallOn(Engine& engine) const;

    void Stop();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
    std::string root_;
    bool ownRoot_ = false;
    bool plain_ = false;
    int port_ = 0;
};

}  // namespace vorn
