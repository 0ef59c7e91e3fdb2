/*
 * Carries http and https requests over libcurl on a network thread of its own. Start fills a
 * Shared record and queues an Add command; the thread's loop takes commands, drives curl and lets
 * its callbacks put headers and body blocks into the record. Poll, on the caller's side, takes
 * them out, feeds the WebRequest and completes it once the transfer has finished. While the thread
 * runs, the curl transfer handles are touched there alone, so other threads ask for changes
 * through the command queue and a wakeup. A full body queue pauses the transfer until Poll has
 * emptied it.
 */
#include "platform/io/curl_backend.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "vorn/core/engine.h"
#include "vorn/core/log.h"
#include "vorn/core/settings.h"

namespace vorn {

namespace {

// OnWrite gathers curl's small pieces into blocks of 1 MiB, so Poll handles a few large vectors
// instead of many tiny ones.
constexpr size_t kChunkBytes = 1u << 20;
constexpr long kIdleConnections = 16;  // body bytes are handed over in blocks of up to this size

// What the network thread and the main thread share about one transfer.
struct Shared {
    // Set at creation, read-only afterwards.
    std::string url;
    std::vector<std::string> headerLines;
    long timeoutMs = 0;
    bool streaming = false;  // the body goes to a sink (large files)
    uint64_t maxBody = 0;    // 0 = no limit
    long lowSpeedBytes = 0, lowSpeedSeconds = 0;

    // Guards the fields from chunks down to overLimit. aborted is atomic instead, so that it can
    // be tested without the lock.
    std::mutex m;
    std::deque<std::vector<uint8_t>> chunks;
    // Bytes now waiting in chunks. Poll takes all blocks at once, so it resets this to 0 rather
    // than subtracting.
    size_t queued = 0;
    bool headersDone = false;
    long code = 0;
    // -1 means that no Content-Length was given, which differs from an announced length of 0.
    int64_t length = -1;
    bool finished = false;
    CURLcode rc = CURLE_OK;
    std::string error;
    bool paused = false;
    bool overLimit = false;  // the network thread ended the body at the limit (error says why)
    std::atomic<bool> aborted{false};

    // Network thread only.
    CURL* easy = nullptr;
    curl_slist* slist = nullptr;
    // curl writes here during the transfer, so the record must outlive the easy handle; the entry
    // in Core::running sees to that.
    char errbuf[CURL_ERROR_SIZE] = {0};
    // The block fields describe the response block being read and start over at each status line.
    // They reach code and length only when the block turns out to be the final answer.
    long blockCode = 0;
    int64_t blockLength = -1;
    bool blockLocation = false;
    std::string blockLocationText;
    // Total body bytes accepted so far. Unlike queued it is not lowered by Poll, so it can be held
    // against maxBody.
    uint64_t received = 0;
    std::string redirectFrom, redirectTo;  // the latest redirect curl was asked to follow
};

// Only the text is lowered, so the prefix must be given in lower case. The text needs no
// terminating zero, which curl's header data does not have.
bool StartsWithNoCase(const char* p, size_t n, const char* prefix) {
    size_t k = std::strlen(prefix);
    if (n < k) return false;
    for (size_t i = 0; i < k; ++i)
        if (std::tolower(static_cast<unsigned char>(p[i])) != prefix[i]) return false;
    return true;
}

// Header values arrive with their line end attached: " /a\r\n" becomes "/a".
std::string Trimmed(const char* p, size_t n) {
    while (n > 0 && std::isspace(static_cast<unsigned char>(*p))) ++p, --n;
    while (n > 0 && std::isspace(static_cast<unsigned char>(p[n - 1]))) --n;
    return std::string(p, n);
}

// A Location value made absolute against the address that answered with it.
std::string Resolve(const std::string& base, const std::string& location) {
    std::string out = location;
    CURLU* u = curl_url();
    char* full = nullptr;
    // Setting a relative address on a handle that already holds one makes curl resolve it: base
    // path /a/b with location c gives /a/c. If a step fails, the location is returned as it came.
    if (u && curl_url_set(u, CURLUPART_URL, base.c_str(), 0) == CURLUE_OK &&
        curl_url_set(u, CURLUPART_URL, location.c_str(), 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_URL, &full, 0) == CURLUE_OK)
        out = full;
    curl_free(full);
    curl_url_cleanup(u);
    return out;
}

// A line break inside a name or value would start another header line, and a zero byte would cut
// the text short when it is passed on as a C string.
bool ValidHeaderText(const std::string& s) {
    return s.find_first_of("\r\n") == std::string::npos && s.find('\0') == std::string::npos;
}

std::once_flag g_curlInit;

}  // namespace

// Shared by the backend and its transfers, so a transfer may outlive the backend. The thread
// itself holds no reference, so the destructor that joins it cannot run on it.
struct CurlRequestBackend::Core {
    CurlOptions opts;
    CURLM* multi = nullptr;
    // TLS sessions and name lookups shared by every transfer (all on the network
    // thread, so no locking), so a new connection resumes a session.
    CURLSH* share = nullptr;
    std::thread thread;

    enum class Op { Add, Abort, Resume };
    struct Command {
        Op op;
        std::shared_ptr<Shared> s;
    };
    // Guards commands and stop. It is held only to push or swap, so senders do not wait for
    // network work.
    std::mutex cmdMutex;
    std::vector<Command> commands;
    bool stop = false;

    std::mutex actMutex;
    std::condition_variable actCv;
    // Remembers a notification that came while nobody was waiting, so the next WaitForActivity
    // returns at once.
    bool activity = false;
    // Updated once per round of the network loop, so a transfer just queued by Start is not
    // counted until the thread has picked it up.
    std::atomic<int> active{0};
    std::shared_ptr<ActivitySignal> engineActivity;  // wakes the engine's frame loop

    // Keyed by the raw pointer stored in the curl handle. The shared pointer keeps the record
    // alive while curl's callbacks use that raw pointer.
    std::unordered_map<Shared*, std::shared_ptr<Shared>> running;  // network thread only

    Core(CurlOptions o, std::shared_ptr<ActivitySignal> wake) : opts(std::move(o)), engineActivity(std::move(wake)) {
        std::call_once(g_curlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
        multi = curl_multi_init();
        curl_multi_setopt(multi, CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX);
        // Idle connections stay open for the next transfer (the probe's for the
        // list, the list's for the files) however few transfers are running.
        curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, kIdleConnections);
        curl_multi_setopt(multi, CURLMOPT_MAX_CONCURRENT_STREAMS, static_cast<long>(opts.maxStreams));
        share = curl_share_init();
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        // Started last because Run uses the multi and share handles straight away.
        thread = std::thread([this] { Run(); });
    }

    ~Core() {
        {
            std::lock_guard<std::mutex> lock(cmdMutex);
            stop = true;
        }
        // The thread may be asleep in curl_multi_poll for up to a second; this call, unlike most
        // of the multi interface, may come from another thread.
        curl_multi_wakeup(multi);
        thread.join();
        // Safe to touch the handles only after the join. The easy handles go first, then the multi
        // handle, and the share last because the easy handles refer to it.
        for (auto& [_, s] : running) Release(*s);
        running.clear();
        curl_multi_cleanup(multi);
        curl_share_cleanup(share);
    }

    // Commands run in the order sent, so the Add of a transfer is seen before its Resume or Abort.
    void Send(Op op, std::shared_ptr<Shared> s) {
        {
            std::lock_guard<std::mutex> lock(cmdMutex);
            commands.push_back({op, std::move(s)});
        }
        curl_multi_wakeup(multi);
    }

    void Notify() {
        {
            std::lock_guard<std::mutex> lock(actMutex);
            activity = true;
        }
        actCv.notify_all();
        if (engineActivity) engineActivity->Notify();
    }

    // The handle is cleaned up before its header list, which it still refers to. Clearing both
    // pointers makes a second call harmless.
    void Release(Shared& s) {
        if (s.easy) {
            curl_multi_remove_handle(multi, s.easy);
            curl_easy_cleanup(s.easy);
            s.easy = nullptr;
        }
        curl_slist_free_all(s.slist);
        s.slist = nullptr;
    }

    // Called once per header line. Returning anything but the full length makes curl end the
    // transfer.
    static size_t OnHeader(char* p, size_t size, size_t n, void* ud) {
        auto* s = static_cast<Shared*>(ud);
        size_t len = size * n;
        if (StartsWithNoCase(p, len, "http/")) {
            // A new response block (redirects and interim answers bring several).
            s->blockCode = 0;
            const char* sp = static_cast<const char*>(std::memchr(p, ' ', len));
            // "HTTP/1.1 404 Not Found" gives 404: the number is read after the first space and
            // stops at the next one.
            if (sp) s->blockCode = std::strtol(sp + 1, nullptr, 10);
            s->blockLength = -1;
            s->blockLocation = false;
        } else if (StartsWithNoCase(p, len, "content-length:")) {
            // Copied because the line is not zero-terminated. "Content-Length: 5120\r\n" leaves "
            // 5120\r\n" after 15 characters and parses to 5120; text without digits or a negative
            // value leaves the length unknown.
            std::string v(p + 15, len - 15);
            char* end = nullptr;
            long long x = std::strtoll(v.c_str(), &end, 10);
            if (end != v.c_str() && x >= 0) s->blockLength = x;
        } else if (StartsWithNoCase(p, len, "location:")) {
            s->blockLocation = true;
            s->blockLocationText = Trimmed(p + 9, len - 9);
        } else if ((len == 2 && p[0] == '\r') || (len == 1 && p[0] == '\n')) {
            // The blank line ends a block, and only a final one counts. A 301 with Location
            // followed by a 200 reports 200, while a 304 without Location is itself final.
            bool interim = s->blockCode >= 100 && s->blockCode < 200;
            bool followed = s->blockCode >= 300 && s->blockCode < 400 && s->blockLocation;
            if (followed) {
                // Remembered so that a refused redirect can name both addresses.
                char* from = nullptr;
                curl_easy_getinfo(s->easy, CURLINFO_EFFECTIVE_URL, &from);
                s->redirectFrom = from ? from : "";
                s->redirectTo = Resolve(s->redirectFrom, s->blockLocationText);
            }
            if (!interim && !followed) {
                std::lock_guard<std::mutex> lock(s->m);
                if (!s->headersDone) {
                    s->headersDone = true;
                    s->code = s->blockCode;
                    s->length = s->blockLength;
                }
                if (s->maxBody > 0 && s->blockLength > 0 && static_cast<uint64_t>(s->blockLength) > s->maxBody) {
                    // Refused before a byte of the body arrives (the main thread reports it).
                    s->overLimit = true;
                    return 0;
                }
            }
        }
        return len;
    }

    static size_t OnWrite(char* p, size_t size, size_t n, void* ud) {
        auto* s = static_cast<Shared*>(ud);
        size_t len = size * n;
        if (s->aborted.load()) return 0;  // ends the transfer with a write error
        std::lock_guard<std::mutex> lock(s->m);
        // Reaching the limit exactly is allowed: with a limit of 1000 and 900 received, 100 more
        // bytes pass and 200 are refused.
        if (s->maxBody > 0 && s->received + len > s->maxBody) {
            s->overLimit = true;
            return 0;
        }
        // Tested before adding, so the queue can exceed the limit by one piece. Pausing leaves
        // these bytes with curl, which delivers them again after Resume; hence they are not
        // counted in received yet.
        if (s->queued >= kMaxQueuedBytes) {
            // The main thread has not taken enough yet: hold the rest until it has.
            s->paused = true;
            return CURL_WRITEFUNC_PAUSE;
        }
        // Starts a new block when the piece does not fit: 1,040,000 bytes held plus 16,384 is over
        // 1,048,576. Reserving up front keeps appends from reallocating.
        if (s->chunks.empty() || s->chunks.back().size() + len > kChunkBytes) {
            s->chunks.emplace_back();
            s->chunks.back().reserve(std::max(len, kChunkBytes));
        }
        auto& c = s->chunks.back();
        c.insert(c.end(), reinterpret_cast<uint8_t*>(p), reinterpret_cast<uint8_t*>(p) + len);
        s->queued += len;
        s->received += len;
        return len;
    }

    void AddTransfer(const std::shared_ptr<Shared>& s) {
        // An abort may be requested before the thread reaches the Add; such a transfer is never
        // started.
        if (s->aborted.load()) return;
        CURL* e = curl_easy_init();
        if (!e) {
            // Never entered in running, so Finish will not see it; the failure is recorded here
            // for Poll to report.
            std::lock_guard<std::mutex> lock(s->m);
            s->finished = true;
            s->rc = CURLE_OUT_OF_MEMORY;
            s->error = "cannot create a transfer";
            return;
        }
        s->easy = e;
        curl_easy_setopt(e, CURLOPT_URL, s->url.c_str());
        curl_easy_setopt(e, CURLOPT_PRIVATE, static_cast<void*>(s.get()));
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
        // Whatever the first address, a redirect is followed only to https: content
        // and the checksums it is trusted against never arrive in plain text.
        curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "https");
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(e, CURLOPT_MAXREDIRS, 8L);
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!opts.caFile.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, opts.caFile.c_str());
        curl_easy_setopt(e, CURLOPT_PROXY, opts.proxy.c_str());  // "" = no proxy, whatever the environment says
        // HTTP/2 is tried over https only; plain http stays on 1.1.
        curl_easy_setopt(e, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_2TLS);
        // A transfer started while a connection to its server is being set up
        // waits to learn whether that connection multiplexes (HTTP/2) instead of
        // opening one of its own; over HTTP/1.1 it then gets its own.
        curl_easy_setopt(e, CURLOPT_PIPEWAIT, 1L);
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, opts.connectTimeoutSeconds);
        // Limits the whole transfer. Without it a slow but steady download may run as long as it
        // needs, within the low-speed rule below.
        if (s->timeoutMs > 0) curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, s->timeoutMs);
        // A stalled or trickling server ends in a time-out instead of holding the transfer.
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, s->lowSpeedBytes);
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, s->lowSpeedSeconds);
        // A large receive buffer only for streamed bodies: small files would pay
        // for mapping and unmapping it on every request.
        if (s->streaming) curl_easy_setopt(e, CURLOPT_BUFFERSIZE, 256L * 1024L);
        curl_easy_setopt(e, CURLOPT_SHARE, share);
        curl_easy_setopt(e, CURLOPT_TCP_KEEPALIVE, 1L);
        curl_easy_setopt(e, CURLOPT_ERRORBUFFER, s->errbuf);
        curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Core::OnHeader);
        curl_easy_setopt(e, CURLOPT_HEADERDATA, s.get());
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Core::OnWrite);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, s.get());
        // curl keeps a pointer to the list instead of copying it, so it stays in the record until
        // Release.
        for (auto& h : s->headerLines) s->slist = curl_slist_append(s->slist, h.c_str());
        if (s->slist) curl_easy_setopt(e, CURLOPT_HTTPHEADER, s->slist);
        curl_multi_add_handle(multi, e);
        running[s.get()] = s;
    }

    void Finish(CURL* e, CURLcode rc) {
        Shared* raw = nullptr;
        curl_easy_getinfo(e, CURLINFO_PRIVATE, &raw);
        auto it = running.find(raw);
        if (it == running.end()) return;
        // Keeps the record alive past the erase, which may drop the last other reference, until
        // Release at the end.
        std::shared_ptr<Shared> s = it->second;
        running.erase(it);
        {
            std::lock_guard<std::mutex> lock(s->m);
            s->finished = true;
            s->rc = rc;
            // The error buffer usually says more than the generic text, but curl may leave it
            // empty.
            if (rc != CURLE_OK) s->error = s->errbuf[0] ? std::string(s->errbuf) : std::string(curl_easy_strerror(rc));
            if (rc == CURLE_UNSUPPORTED_PROTOCOL && !s->redirectTo.empty())
                s->error =
                    "Redirect from " + s->redirectFrom + " to " + s->redirectTo + " refused: only https is followed";
            else if (rc == CURLE_TOO_MANY_REDIRECTS)
                s->error = s->error + " (the last from " + s->redirectFrom + " to " + s->redirectTo + ")";
            // Covers a transfer that succeeded without a block being taken as final; curl's own
            // response code is then used.
            if (!s->headersDone) {
                long code = 0;
                curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &code);
                if (code > 0 && rc == CURLE_OK) {
                    s->headersDone = true;
                    s->code = code;
                }
            }
        }
        Release(*s);
    }

    void Run() {
        while (true) {
            std::vector<Command> work;
            {
                std::lock_guard<std::mutex> lock(cmdMutex);
                // Leaves running transfers as they are; the destructor releases them after the
                // join.
                if (stop) return;
                work.swap(commands);
            }
            for (auto& c : work) {
                switch (c.op) {
                    case Op::Add:
                        AddTransfer(c.s);
                        break;
                    case Op::Abort: {
                        auto it = running.find(c.s.get());
                        // The transfer may have finished before the command was read, in which
                        // case there is nothing left to release.
                        if (it != running.end()) {
                            Release(*c.s);
                            running.erase(it);
                        }
                        break;
                    }
                    case Op::Resume:
                        // Checked because Finish may already have cleaned up the handle. Unpausing
                        // can call OnWrite again at once.
                        if (running.count(c.s.get()) && c.s->easy) curl_easy_pause(c.s->easy, CURLPAUSE_CONT);
                        break;
                }
            }
            int still = 0;
            curl_multi_perform(multi, &still);
            int left = 0;
            // Finish destroys the handle and with it the message, so both values are passed as
            // arguments and msg is not used afterwards.
            while (CURLMsg* msg = curl_multi_info_read(multi, &left))
                if (msg->msg == CURLMSG_DONE) Finish(msg->easy_handle, msg->data.result);
            active.store(static_cast<int>(running.size()));
            Notify();
            // Sleeps until a socket is ready, a curl timer is due, a wakeup arrives or a second
            // has passed.
            curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
        }
    }
};

namespace {

class CurlTransfer : public RequestTransfer {
public:
    CurlTransfer(std::shared_ptr<CurlRequestBackend::Core> core, std::shared_ptr<Shared> s)
        : core_(std::move(core)), s_(std::move(s)) {}
    ~CurlTransfer() override { Abort(); }

    // Moves what has arrived into the request. It does nothing once the request is completed or
    // this transfer is closed.
    void Poll(WebRequest& r) override {
        if (r.completed() || closed_) return;
        std::deque<std::vector<uint8_t>> chunks;
        bool headers, finished, overLimit, resume = false;
        long code;
        int64_t length;
        CURLcode rc;
        std::string error;
        {
            std::lock_guard<std::mutex> lock(s_->m);
            // The blocks are taken by swapping, so the lock is not held while the request or its
            // sink processes them.
            chunks.swap(s_->chunks);
            s_->queued = 0;
            if (s_->paused) {
                s_->paused = false;
                resume = true;
            }
            headers = s_->headersDone;
            code = s_->code;
            length = s_->length;
            // Read under the same lock as the blocks. Finish runs after the last OnWrite, so
            // seeing finished here means that the rest of the body is in chunks.
            finished = s_->finished;
            overLimit = s_->overLimit;
            rc = s_->rc;
            error = s_->error;
        }
        if (headers && !headersSeen_) {
            headersSeen_ = true;
            r.SetResponseCode(code);
            if (length >= 0) {
                r.SetExpectedLength(static_cast<uint64_t>(length));
                if (r.completed()) {  // announced beyond the body limit
                    Abort();
                    return;
                }
                if (r.downloadSink()) r.downloadSink()->ReceiveContentLength(static_cast<uint64_t>(length));
            }
        }
        for (auto& c : chunks) {
            r.AppendBody(c.data(), c.size());
            if (r.completed()) {  // the sink refused the data
                Abort();
                return;
            }
        }
        // Sent after the blocks have been handed over, so a slow sink holds the download back
        // instead of letting blocks pile up.
        if (resume) core_->Send(CurlRequestBackend::Core::Op::Resume, s_);
        if (!finished) return;
        // Set before completing, so that the destructor's Abort sends no command for a finished
        // transfer.
        closed_ = true;
        // Tested before rc, because curl reports a callback that stopped at the limit as a mere
        // write error.
        if (overLimit) {
            r.Complete(RequestResult::DataProcessingError, code,
                       "Body grew over the limit of " + std::to_string(r.bodyLimit()) + " bytes");
        } else if (rc == CURLE_OK) {
            // curl counts an answered request as a success whatever its status, so 400 and above
            // are turned into errors here, after their body was delivered.
            if (code >= 400)
                r.Complete(RequestResult::ProtocolError, code, "HTTP/1.1 " + std::to_string(code));
            else
                r.Complete(RequestResult::Success, code, "");
        } else if (rc == CURLE_OPERATION_TIMEDOUT) {
            r.Complete(RequestResult::ConnectionError, code, "Request timeout: " + error);
        } else {
            r.Complete(RequestResult::ConnectionError, code, error);
        }
    }

    void Abort() override {
        if (closed_) return;
        closed_ = true;
        // The flag stops the body at the next OnWrite, or keeps a queued Add from starting; the
        // command then frees the handle. The request is not completed here.
        s_->aborted.store(true);
        core_->Send(CurlRequestBackend::Core::Op::Abort, s_);
    }

private:
    std::shared_ptr<CurlRequestBackend::Core> core_;
    std::shared_ptr<Shared> s_;
    bool headersSeen_ = false;
    bool closed_ = false;
};

}  // namespace

CurlRequestBackend::CurlRequestBackend(Engine& engine, CurlOptions options)
    : engine_(&engine), core_(std::make_shared<Core>(std::move(options), engine.activity())) {}

CurlRequestBackend::~CurlRequestBackend() = default;

bool CurlRequestBackend::Handles(const std::string& url) const {
    return StartsWithNoCase(url.data(), url.size(), "http://") || StartsWithNoCase(url.data(), url.size(), "https://");
}

std::unique_ptr<RequestTransfer> CurlRequestBackend::Start(WebRequest& request) {
    auto s = std::make_shared<Shared>();
    s->url = request.url();
    // The timeout is in seconds: 30 becomes 30000 ms, and 0 or less means no overall limit.
    s->timeoutMs = request.timeout > 0 ? static_cast<long>(request.timeout) * 1000L : 0;
    s->streaming = request.downloadSink() != nullptr;
    s->maxBody = request.bodyLimit();
    // Read for each request, so changed settings apply to transfers started later and not to
    // running ones.
    InputLimits limits = engine_->settings().Limits();
    s->lowSpeedBytes = static_cast<long>(limits.lowSpeedBytesPerSecond);
    s->lowSpeedSeconds = static_cast<long>(limits.lowSpeedSeconds);
    for (auto& [name, value] : request.requestHeaders()) {
        // A bad header is dropped with a warning and the request goes on without it. A colon in
        // the name would shift where the value begins.
        if (name.empty() || !ValidHeaderText(name) || !ValidHeaderText(value) || name.find(':') != std::string::npos) {
            Log::Warning("WebRequest: request header '" + name + "' refused (not a valid header)");
            continue;
        }
        // curl drops a header given as "Name:"; "Name;" sends it with an empty value.
        s->headerLines.push_back(value.empty() ? name + ";" : name + ": " + value);
    }
    request.SetRealOperation(
        std::shared_ptr<Engine::RealOperation>(engine_->BeginRealOperation(/*announced=*/true).release()));
    // The record must be complete by now: from here on the network thread reads its setup fields
    // without a lock.
    core_->Send(Core::Op::Add, s);
    return std::make_unique<CurlTransfer>(core_, s);
}

void CurlRequestBackend::WaitForActivity(double maxSeconds) {
    std::unique_lock<std::mutex> lock(core_->actMutex);
    // The flag filters out spurious wakeups and is cleared on return, after a time-out too, so one
    // notification ends one wait.
    core_->actCv.wait_for(lock, std::chrono::duration<double>(maxSeconds), [&] { return core_->activity; });
    core_->activity = false;
}

int CurlRequestBackend::ActiveTransfers() const { return core_->active.load(); }

// Returns the first match or null; InstallDefaultBackends uses this to avoid adding a second one.
CurlRequestBackend* FindCurlBackend(Engine& engine) {
    for (auto& b : engine.requestBackends())
        if (auto* c = dynamic_cast<CurlRequestBackend*>(b.get())) return c;
    return nullptr;
}

}  // namespace vorn
