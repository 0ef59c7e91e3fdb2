// The durable analytics queue and its HTTPS uploader. Events are committed by
// the main thread (WAL journal: a commit survives the process being killed);
// batches are read, posted with libcurl and deleted by a worker thread of the
// service, scheduled by a main-thread task on the game clock.
#include "vorn/services/analytics_upload.h"

#include <curl/curl.h>
#include <sqlite3.h>

#include <nlohmann/json.hpp>
#include <random>

#include "vorn/core/engine.h"
#include "vorn/core/fs.h"
#include "vorn/core/log.h"
#include "vorn/core/settings.h"

namespace vorn {

namespace {

// Returns a complete JSON string with its quotes: a"b becomes "a\"b". Invalid UTF-8 is replaced
// rather than thrown on.
std::string Quote(const std::string& s) {
    return nlohmann::json(s).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Builds the object by hand in the order given, with each value as a string: level=3 and mode=x
// give {"level":"3","mode":"x"}. The text is stored as it is and later pasted unquoted into the
// upload body.
std::string ParamsJson(const AnalyticsService::Params& params) {
    std::string out = "{";
    for (size_t i = 0; i < params.size(); ++i) {
        if (i) out += ",";
        out += Quote(params[i].first) + ":" + Quote(params[i].second);
    }
    return out + "}";
}

// SQLite leaves the handle null when it cannot allocate one, and then there is no message to ask
// for.
std::string SqliteError(sqlite3* db) { return db ? sqlite3_errmsg(db) : "out of memory"; }

// Runs one or more statements and stops at the first that fails. The error pointer may be null
// when the caller does not need the text.
bool Exec(sqlite3* db, const char* sql, std::string* error) {
    char* msg = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &msg) == SQLITE_OK) return true;
    if (error) *error = msg ? msg : SqliteError(db);
    sqlite3_free(msg);
    return false;
}

// Ends a transfer at once when the service is going away.
int AbortWhenStopping(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // A non-zero return makes curl abort the transfer, so shutdown need not wait for the timeout.
    return static_cast<std::atomic<bool>*>(user)->load() ? 1 : 0;
}

size_t CollectBody(char* data, size_t size, size_t n, void* user) {
    static_cast<std::string*>(user)->append(data, size * n);
    // Curl may deliver the answer in several pieces, and treats any other return value than the
    // full size as a write error.
    return size * n;
}

}  // namespace

// State shared by the service, its worker and the UploadLoop task. The task holds it by
// shared_ptr, so it can outlive the service and still read stopped. Each database connection
// belongs to one thread, and m guards the job fields and the user properties.
struct DurableAnalyticsService::Core {
    Engine* engine = nullptr;
    Options o;
    std::string error;
    bool ok = false;
    sqlite3* db = nullptr;      // main thread: inserts
    sqlite3* reader = nullptr;  // worker: batches and deletion
    sqlite3_stmt *insert = nullptr, *dropOldest = nullptr, *setMeta = nullptr, *addDropped = nullptr;
    std::vector<std::thread> checkers;
    std::atomic<int64_t> pending{0}, dropped{0}, uploaded{0}, failed{0};
    // The id for the next stored event. Open sets it past both the queue and the last upload: an
    // empty queue with last_seq 41 gives 42, and rows up to 50 give 51.
    int64_t nextSeq = 1;  // main thread
    std::string installId;
    StringMap userProperties;
    // Depth of nested BeginBatch calls; only the outermost pair begins and commits.
    int batchDepth = 0;
    int64_t dropLogged = 0;
    double backoff = 0;
    bool stopped = false;  // main thread: the service is gone

    // The upload job, handed to the worker.
    std::mutex m;
    std::condition_variable cv;
    // jobPending goes from the main thread to the worker, jobDone back again. jobOk and jobError
    // are meaningful only once jobDone is set.
    bool jobPending = false, jobDone = false, stop = false, jobOk = false;
    std::atomic<bool> stopping{false};  // read by the transfer's progress callback
    std::string jobUserProperties, jobError;
    std::thread worker;

    // Expects the worker to have been joined by the service's destructor, since it uses the reader
    // connection closed here.
    ~Core() {
        for (auto& t : checkers)
            if (t.joinable()) t.join();
        // Statements go before their connection, because sqlite3_close refuses to close one that
        // still has any. Finalizing null does nothing, so a half-finished Open is fine here.
        for (sqlite3_stmt* s : {insert, dropOldest, setMeta, addDropped}) sqlite3_finalize(s);
        if (db) sqlite3_close(db);
        if (reader) sqlite3_close(reader);
    }

    // On failure returns false with error filled in and leaves whatever it opened for the
    // destructor to close.
    bool Open() {
        if (o.databasePath.empty()) {
            error = "no data folder for the analytics queue";
            return false;
        }
        for (sqlite3** c : {&db, &reader}) {
            // NOMUTEX turns off SQLite's own locking per connection, which holds only as long as
            // no two threads use the same connection at once.
            if (sqlite3_open_v2(o.databasePath.c_str(), c,
                                SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                nullptr) != SQLITE_OK) {
                error = o.databasePath + ": " + SqliteError(*c);
                return false;
            }
            // The two connections can compete for the write lock, such as an insert during the
            // worker's deletion; the later one waits up to 5 seconds before failing.
            sqlite3_busy_timeout(*c, 5000);
        }
        // WAL with NORMAL sync: a committed event survives the process being killed
        // (the log is flushed to disk at checkpoints, here every 16 MB).
        if (!Exec(db,
                  "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA wal_autocheckpoint=4000;"
                  "CREATE TABLE IF NOT EXISTS events (id INTEGER PRIMARY KEY, name TEXT NOT NULL,"
                  " time_ms INTEGER NOT NULL, params TEXT NOT NULL);"
                  "CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);"
                  "INSERT OR IGNORE INTO meta (key, value) VALUES ('dropped', '0');"
                  "INSERT OR IGNORE INTO meta (key, value) VALUES ('last_seq', '0');",
                  &error)) {
            error = o.databasePath + ": " + error;
            return false;
        }
        auto prepare = [&](const char* sql, sqlite3_stmt** s) {
            if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, s, nullptr) == SQLITE_OK) return true;
            error = o.databasePath + ": " + SqliteError(db);
            return false;
        };
        // Ids rise with time, so ordering by id finds the oldest events. Meta values are text,
        // hence the cast before adding.
        if (!prepare("INSERT INTO events (id, name, time_ms, params) VALUES (?, ?, ?, ?)", &insert) ||
            !prepare("DELETE FROM events WHERE id IN (SELECT id FROM events ORDER BY id LIMIT ?)", &dropOldest) ||
            !prepare(
                "INSERT INTO meta (key, value) VALUES (?, ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                &setMeta) ||
            !prepare("UPDATE meta SET value = CAST(value AS INTEGER) + ? WHERE key = 'dropped'", &addDropped))
            return false;
        // Events left by an earlier run count as pending again and are uploaded first.
        pending = QueryInt(db, "SELECT COUNT(*) FROM events");
        // Sequence numbers never repeat: the last uploaded one is kept when the queue empties.
        nextSeq = std::max<int64_t>(QueryInt(db, "SELECT COALESCE(MAX(id), 0) FROM events"),
                                    std::stoll(Meta("last_seq", "0"))) +
                  1;
        dropped = std::stoll(Meta("dropped", "0"));
        installId = Meta("install_id", "");
        // Made once, on the first run with this database, and read back afterwards.
        if (installId.empty()) {
            std::random_device rd;
            // Four 8-digit hex numbers make 32 characters, plus the terminating zero.
            char buf[33];
            std::snprintf(buf, sizeof buf, "%08x%08x%08x%08x", rd(), rd(), rd(), rd());
            installId = buf;
            SetMeta("install_id", installId);
        }
        return true;
    }

    // Returns 0 when the query fails, just as for a zero result.
    static int64_t QueryInt(sqlite3* c, const char* sql) {
        sqlite3_stmt* s = nullptr;
        int64_t v = 0;
        if (sqlite3_prepare_v2(c, sql, -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
            v = sqlite3_column_int64(s, 0);
        sqlite3_finalize(s);
        return v;
    }

    std::string Meta(const std::string& key, const std::string& def) {
        sqlite3_stmt* s = nullptr;
        std::string v = def;
        if (sqlite3_prepare_v2(db, "SELECT value FROM meta WHERE key = ?", -1, &s, nullptr) == SQLITE_OK) {
            sqlite3_bind_text(s, 1, key.c_str(), -1, SQLITE_TRANSIENT);
            // The column text belongs to the statement, so it is copied into v before the
            // finalize.
            if (sqlite3_step(s) == SQLITE_ROW) v = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        }
        sqlite3_finalize(s);
        return v;
    }

    bool SetMeta(const std::string& key, const std::string& value) {
        sqlite3_bind_text(setMeta, 1, key.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(setMeta, 2, value.c_str(), -1, SQLITE_TRANSIENT);
        bool done = sqlite3_step(setMeta) == SQLITE_DONE;
        // A stepped statement must be reset before it can be bound and run again.
        sqlite3_reset(setMeta);
        return done;
    }

    // Worker: one batch from the oldest event, posted; deleted after a 2xx answer.
    void UploadOnce() {
        std::string body, error;
        // The drop count is fixed before the upload. If 5 are reported and 2 more events are
        // dropped meanwhile, subtracting 5 afterwards leaves 2 for the next batch.
        int64_t maxId = 0, count = 0, reportedDrops = dropped.load();
        {
            sqlite3_stmt* s = nullptr;
            if (sqlite3_prepare_v2(reader, "SELECT id, name, time_ms, params FROM events ORDER BY id LIMIT ?", -1, &s,
                                   nullptr) != SQLITE_OK) {
                Finish(false, "reading the queue: " + SqliteError(reader));
                return;
            }
            sqlite3_bind_int(s, 1, o.batchSize);
            body = "{\"install_id\":" + Quote(installId) + ",\"batch\":[";
            while (sqlite3_step(s) == SQLITE_ROW) {
                // Rows come in id order, so after the loop maxId is the highest id in the batch.
                maxId = sqlite3_column_int64(s, 0);
                if (count++) body += ",";
                body += "{\"seq\":" + std::to_string(maxId) +
                        ",\"name\":" + Quote(reinterpret_cast<const char*>(sqlite3_column_text(s, 1))) +
                        ",\"time_ms\":" + std::to_string(sqlite3_column_int64(s, 2)) +
                        ",\"params\":" + reinterpret_cast<const char*>(sqlite3_column_text(s, 3)) + "}";
            }
            // Ends the read before the network transfer, so no old snapshot stays open that would
            // hold up WAL checkpoints.
            sqlite3_finalize(s);
            std::lock_guard<std::mutex> lock(m);
            body +=
                "],\"dropped\":" + std::to_string(reportedDrops) + ",\"user_properties\":" + jobUserProperties + "}";
        }
        // The reader sees only committed rows, so this also happens when the pending events belong
        // to a batch that EndBatch has not committed yet. It counts as success.
        if (count == 0) {
            Finish(true, "");
            return;
        }
        if (!Post(body, &error)) {
            Finish(false, error);
            return;
        }
        // Delete what was sent, and the drops it reported, in one transaction.
        int64_t removed = 0;
        // Events logged during the upload have higher ids and stay. The cap may have removed some
        // sent rows already: of 50 sent with 3 dropped meanwhile, 47 are deleted here, and pending
        // falls by 47 because Append took off the 3.
        std::string del = "DELETE FROM events WHERE id <= " + std::to_string(maxId);
        std::string meta = "UPDATE meta SET value = CAST(value AS INTEGER) - " + std::to_string(reportedDrops) +
                           " WHERE key = 'dropped'; UPDATE meta SET value = MAX(CAST(value AS INTEGER), " +
                           std::to_string(maxId) + ") WHERE key = 'last_seq'";
        // BEGIN IMMEDIATE takes the write lock at the start, where the busy timeout applies. The
        // number of deleted rows is read before the next UPDATE overwrites it.
        bool done = Exec(reader, "BEGIN IMMEDIATE", &error) && Exec(reader, del.c_str(), &error) &&
                    (removed = sqlite3_changes(reader), Exec(reader, meta.c_str(), &error)) &&
                    Exec(reader, "COMMIT", &error);
        if (!done) {
            // Restores the queue as it was, so the same events go out again later under the same
            // seq numbers.
            Exec(reader, "ROLLBACK", nullptr);
            Finish(false, "the batch was sent but could not be removed (it will be sent again): " + error);
            return;
        }
        // The counters change only after the commit, so they do not run ahead of the tables.
        dropped -= reportedDrops;
        pending -= removed;
        Finish(true, "");
    }

    CURL* curl = nullptr;  // worker: one handle, so the TLS connection is reused between batches

    // Succeeds only when the transfer completes and the status is 2xx; otherwise fills error,
    // which must not be null.
    bool Post(const std::string& body, std::string* error) {
        // A reset clears the options but keeps open connections, which is what makes the reuse
        // work.
        if (!curl)
            curl = curl_easy_init();
        else
            curl_easy_reset(curl);
        CURL* h = curl;
        if (!h) {
            *error = "curl_easy_init failed";
            return false;
        }
        std::string answer;
        curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
        curl_easy_setopt(h, CURLOPT_URL, o.url.c_str());
        // Curl keeps the pointer without copying, so body has to live until the transfer ends.
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.c_str());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
        // Keeps curl from using signals for timeouts, which does not work well in a program with
        // several threads.
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(h, CURLOPT_TIMEOUT, static_cast<long>(o.timeoutSeconds));
        curl_easy_setopt(h, CURLOPT_PROXY, o.proxy.c_str());  // "" = no proxy, whatever the environment says
        if (!o.caFile.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, o.caFile.c_str());
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, CollectBody);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &answer);
        // Curl calls the progress function only when this is 0; without it the abort on shutdown
        // would not happen.
        curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, AbortWhenStopping);
        curl_easy_setopt(h, CURLOPT_XFERINFODATA, &stopping);
        // Zeroed so that an empty first byte means curl gave no detail, in which case the general
        // text for the code is used.
        char errbuf[CURL_ERROR_SIZE] = {};
        curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
        CURLcode rc = curl_easy_perform(h);
        long code = 0;
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &code);
        // The list must outlive the transfer, and is freed before the early returns below so that
        // none of them leaks it.
        curl_slist_free_all(headers);
        if (rc != CURLE_OK) {
            *error = o.url + ": " + (errbuf[0] ? errbuf : curl_easy_strerror(rc));
            return false;
        }
        // Integer division keeps the first digit: 204 gives 2 and passes, 301 gives 3 and fails.
        if (code / 100 != 2) {
            *error = o.url + ": HTTP " + std::to_string(code);
            return false;
        }
        return true;
    }

    // Publishes the result and the flag under one lock, so the main thread cannot see jobDone with
    // an old result. There is no notify because UploadLoop polls the flag through WaitUntil.
    void Finish(bool okResult, std::string err) {
        std::lock_guard<std::mutex> lock(m);
        jobOk = okResult;
        jobError = std::move(err);
        jobDone = true;
    }

    void WorkerLoop() {
        std::unique_lock<std::mutex> lock(m);
        while (true) {
            cv.wait(lock, [&] { return stop || jobPending; });
            // Stop is checked before the job, so a job still waiting at shutdown is not started.
            // The curl handle is freed on the thread that used it.
            if (stop) {
                if (curl) curl_easy_cleanup(curl);
                curl = nullptr;
                return;
            }
            jobPending = false;
            // UploadOnce and Finish lock m themselves, so holding it here would deadlock. It also
            // leaves the main thread free to poll during the transfer.
            lock.unlock();
            UploadOnce();
            lock.lock();
        }
    }
};

namespace {

// Main thread: decides when to upload (reachability, back-off on the game clock).
Task UploadLoop(std::shared_ptr<DurableAnalyticsService::Core> core) {
    // Zero, so events left from an earlier run can go out without an idle wait first.
    double delay = 0;
    while (!core->stopped) {
        co_await WaitSeconds{delay};
        // Checked again after each wait, because the service may have been destroyed meanwhile;
        // the engine is not touched after that.
        if (core->stopped) co_return;
        Engine& engine = *core->engine;
        // Nothing to send or no network: look again after the idle time, without counting a
        // failure or changing the back-off.
        if (core->pending.load() == 0 || engine.app().internetReachability == NetworkReachability::NotReachable) {
            delay = core->o.idleSeconds;
            continue;
        }
        {
            // The properties are turned into text here, so the worker never reads the live map.
            // jobDone is cleared in the same lock, or the wait below could end on the previous
            // job's result.
            std::lock_guard<std::mutex> lock(core->m);
            nlohmann::ordered_json props = nlohmann::ordered_json::object();
            for (auto& [k, v] : core->userProperties) props[k] = v;
            core->jobUserProperties = props.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
            core->jobDone = false;
            core->jobPending = true;
        }
        core->cv.notify_all();
        auto real = engine.BeginRealOperation();  // game time follows real time during the upload
        WaitUntil finished{[core] {
            std::lock_guard<std::mutex> lock(core->m);
            // The second condition ends the wait when the service goes away before the worker has
            // answered.
            return core->jobDone || core->stopped;
        }};
        co_await finished;
        real.reset();
        if (core->stopped) co_return;
        bool ok;
        std::string error;
        {
            std::lock_guard<std::mutex> lock(core->m);
            ok = core->jobOk;
            error = core->jobError;
        }
        if (ok) {
            ++core->uploaded;
            core->backoff = 0;
            // A backlog is sent without pauses: 120 events with a batch size of 50 go out as 50,
            // 50 and 20, and only then comes the idle wait.
            delay = core->pending.load() > 0 ? 0 : core->o.idleSeconds;
        } else {
            ++core->failed;
            // Doubles from the base up to the limit: with a base of 5 and a limit of 60 the waits
            // are 5, 10, 20, 40, 60 and 60 again. One success resets it.
            core->backoff =
                core->backoff == 0 ? core->o.retryBaseSeconds : std::min(core->backoff * 2, core->o.retryMaxSeconds);
            delay = core->backoff;
            Log::Warning("Analytics upload failed (retry in " + std::to_string(static_cast<int>(delay)) +
                         " s): " + error);
        }
    }
}

}  // namespace

DurableAnalyticsService::Options DurableAnalyticsService::OptionsFromSettings(Engine& engine) {
    const Settings& s = engine.settings();
    Options o;
    const std::string& data = engine.app().persistentDataPath;
    if (!data.empty()) o.databasePath = data + "/analytics_queue.db";
    o.url = s.GetString("analytics_upload_url", "");
    // At least 1, since LIMIT 0 would read no events and a negative LIMIT means no limit in
    // SQLite.
    o.batchSize = std::max(1, s.Get<int>("analytics_batch_size", o.batchSize));
    o.capacity = std::max<int64_t>(1, s.Get<int64_t>("analytics_queue_cap", o.capacity));
    o.retryBaseSeconds = s.Get<double>("analytics_retry_base", o.retryBaseSeconds);
    o.retryMaxSeconds = s.Get<double>("analytics_retry_max", o.retryMaxSeconds);
    o.idleSeconds = s.Get<double>("analytics_upload_interval", o.idleSeconds);
    o.timeoutSeconds = s.Get<int>("analytics_timeout", o.timeoutSeconds);
    o.caFile = s.GetString("ca_file", "");
    o.proxy = s.GetString("proxy", "");
    return o;
}

DurableAnalyticsService::DurableAnalyticsService(Engine& engine, Options options) : core_(std::make_shared<Core>()) {
    core_->engine = &engine;
    core_->o = std::move(options);
    if (core_->o.databasePath.empty() && !engine.app().persistentDataPath.empty())
        core_->o.databasePath = engine.app().persistentDataPath + "/analytics_queue.db";
    if (!core_->o.url.empty() && core_->o.url.rfind("https://", 0) != 0) {
        Log::Error("Analytics upload: " + core_->o.url + " is not an https address; events are kept, not uploaded");
        core_->o.url.clear();
    }
    core_->ok = core_->Open();
    // Without a database no thread or task starts, and Append ignores events because ok is false.
    if (!core_->ok) {
        Log::Error("Analytics queue: " + core_->error);
        return;
    }
    if (core_->o.url.empty()) return;
    // Done before the worker starts, so curl is set up before that thread creates its handle.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    // A plain pointer, as Core owns the thread and a shared_ptr in it would form a cycle. The
    // destructor's join keeps the pointer valid.
    Core* c = core_.get();
    core_->worker = std::thread([c] { c->WorkerLoop(); });
    engine.StartTask(UploadLoop(core_));
}

DurableAnalyticsService::~DurableAnalyticsService() {
    // Set before the join, so a transfer under way aborts instead of running to its timeout.
    core_->stopping = true;
    {
        std::lock_guard<std::mutex> lock(core_->m);
        core_->stop = true;
    }
    core_->cv.notify_all();
    if (core_->worker.joinable()) core_->worker.join();
    // The task may still be suspended with its own reference to the core; it sees this when it
    // resumes and ends.
    core_->stopped = true;
}

void DurableAnalyticsService::CheckAndFixDependencies(std::function<void(DependencyStatus)> done) {
    DependencyStatus status = core_->ok ? DependencyStatus::Available : DependencyStatus::UnavailableOther;
    if (!done) return;
    // Answered from a thread of its own, as the service would.
    core_->checkers.emplace_back([done = std::move(done), status] { done(status); });
}

// Stores one event as a row, inside the open batch if there is one, then enforces the capacity.
// Runs on the main thread, which owns db, the prepared statements and nextSeq.
void DurableAnalyticsService::Append(const std::string& name, const std::string& paramsJson) {
    Core& c = *core_;
    if (!enabled_ || !c.ok) return;
    sqlite3_bind_int64(c.insert, 1, c.nextSeq);
    // SQLITE_STATIC avoids a copy; it holds because both strings outlive the step below.
    sqlite3_bind_text(c.insert, 2, name.c_str(), static_cast<int>(name.size()), SQLITE_STATIC);
    sqlite3_bind_int64(c.insert, 3, c.engine->NowMs());
    sqlite3_bind_text(c.insert, 4, paramsJson.c_str(), static_cast<int>(paramsJson.size()), SQLITE_STATIC);
    int rc = sqlite3_step(c.insert);
    sqlite3_reset(c.insert);
    // A failed insert does not use up its number, so the next event takes the same one.
    if (rc == SQLITE_DONE) ++c.nextSeq;
    if (rc != SQLITE_DONE) {
        Log::Error("Analytics queue: event " + name + " not stored: " + SqliteError(c.db));
        return;
    }
    ++c.pending;
    // The cap: the oldest events go first, counted for the next batch.
    int64_t over = c.pending.load() - c.o.capacity;
    if (over <= 0) return;
    // A savepoint rather than BEGIN, because this may run inside the transaction of BeginBatch,
    // where a second BEGIN fails. It ties the deletion and its count together.
    Exec(c.db, "SAVEPOINT cap", nullptr);
    sqlite3_bind_int64(c.dropOldest, 1, over);
    rc = sqlite3_step(c.dropOldest);
    sqlite3_reset(c.dropOldest);
    int n = rc == SQLITE_DONE ? sqlite3_changes(c.db) : 0;
    sqlite3_bind_int64(c.addDropped, 1, n);
    bool counted = sqlite3_step(c.addDropped) == SQLITE_DONE;
    sqlite3_reset(c.addDropped);
    if (rc != SQLITE_DONE || !counted) {
        // ROLLBACK TO undoes the changes but leaves the savepoint open, so it must be released as
        // well.
        Exec(c.db, "ROLLBACK TO cap; RELEASE cap", nullptr);
        Log::Error("Analytics queue: the oldest events could not be dropped: " + SqliteError(c.db));
        return;
    }
    Exec(c.db, "RELEASE cap", nullptr);
    c.pending -= n;
    c.dropped += n;
    // Warns at the first drop and then after 1000 more: logged at 1, next at 1001.
    if (c.dropped.load() >= c.dropLogged + 1000 || c.dropLogged == 0) {
        c.dropLogged = c.dropped.load();
        Log::Warning("Analytics queue full (" + std::to_string(c.o.capacity) +
                     " events): " + std::to_string(c.dropped.load()) + " oldest events dropped so far");
    }
}

void DurableAnalyticsService::LogEvent(const std::string& name) { Append(name, "{}"); }

void DurableAnalyticsService::LogEvent(const std::string& name, const std::string& parameter,
                                       const std::string& value) {
    Append(name, ParamsJson({{parameter, value}}));
}

void DurableAnalyticsService::LogEvent(const std::string& name, const Params& parameters) {
    Append(name, ParamsJson(parameters));
}

void DurableAnalyticsService::SetUserProperty(const std::string& name, const std::string& property) {
    // Held in memory only, so properties have to be set again in each run. The whole set goes out
    // with each batch, not with single events.
    std::lock_guard<std::mutex> lock(core_->m);
    core_->userProperties.Set(name, property);
}

// Events that were waiting in memory anyway are committed together.
void DurableAnalyticsService::BeginBatch() {
    // While the transaction is open the worker's connection cannot see the new rows, so they are
    // uploaded only after EndBatch.
    if (core_->ok && core_->batchDepth++ == 0) Exec(core_->db, "BEGIN", nullptr);
}

void DurableAnalyticsService::EndBatch() {
    // An EndBatch without a matching begin is ignored, and inner ones only lower the depth.
    if (core_->ok && core_->batchDepth > 0 && --core_->batchDepth == 0) {
        std::string error;
        if (!Exec(core_->db, "COMMIT", &error)) Log::Error("Analytics queue: " + error);
    }
}

bool DurableAnalyticsService::ok() const { return core_->ok; }
const std::string& DurableAnalyticsService::error() const { return core_->error; }
int64_t DurableAnalyticsService::pending() const { return core_->pending.load(); }
int64_t DurableAnalyticsService::dropped() const { return core_->dropped.load(); }
int64_t DurableAnalyticsService::batchesUploaded() const { return core_->uploaded.load(); }
int64_t DurableAnalyticsService::failedUploads() const { return core_->failed.load(); }
// A plain value changed by UploadLoop, so it is to be read on the main thread, unlike the atomic
// counters above.
double DurableAnalyticsService::currentBackoff() const { return core_->backoff; }

}  // namespace vorn
