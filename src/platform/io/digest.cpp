/*
 * Computes MD5 digests of memory, files and file lists, makes random GUIDs, and signs and verifies
 * with Ed25519 through OpenSSL. For a list, HashThreads picks the thread count and Md5FileHex runs
 * once per path; a small file ends up in Md5Hex, a larger one in a pipeline of two threads, one
 * reading and one hashing. The Ed25519 functions parse their PEM keys on each call and keep
 * nothing between calls.
 */
#include "platform/io/digest.h"

#include <fcntl.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/stat.h>
#include <unistd.h>
#include <uuid/uuid.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/core/parallel.h"

namespace vorn {

namespace {
std::string Hex(const unsigned char* d, size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string out(n * 2, '0');
    for (size_t i = 0; i < n; ++i) {
        out[2 * i] = digits[d[i] >> 4];
        out[2 * i + 1] = digits[d[i] & 15];
    }
    return out;
}

// Takes the oldest entry of this thread's OpenSSL error queue as the detail, then empties the
// queue so that leftovers do not turn up in a later message.
std::string OpenSslError(const char* what) {
    unsigned long e = ERR_get_error();
    char buf[256] = {0};
    if (e) ERR_error_string_n(e, buf, sizeof buf);
    ERR_clear_error();
    return std::string(what) + (e ? std::string(": ") + buf : std::string());
}

struct MdCtx {
    EVP_MD_CTX* c = EVP_MD_CTX_new();
    ~MdCtx() { EVP_MD_CTX_free(c); }
};
struct PKey {
    EVP_PKEY* k = nullptr;
    ~PKey() { EVP_PKEY_free(k); }
};
struct Bio {
    BIO* b;
    // The BIO reads the string's own bytes without copying them, so the string must outlive it.
    explicit Bio(const std::string& s) : b(BIO_new_mem_buf(s.data(), static_cast<int>(s.size()))) {}
    ~Bio() { BIO_free(b); }
};
}  // namespace

std::string Md5Hex(std::string_view data) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(data.data(), data.size(), out, &len, EVP_md5(), nullptr);
    return Hex(out, len);
}

std::optional<std::string> Md5FileHex(const std::string& path, std::string* error) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (error) *error = "cannot open '" + path + "': " + std::strerror(errno);
        return std::nullopt;
    }
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        if (error) *error = "is a folder: '" + path + "'";
        return std::nullopt;
    }
    // Small files (most of a pack) are read whole: the streaming reader's
    // thread and block buffers would cost more than the hashing.
    constexpr off_t kSmall = 256 * 1024;
    if (S_ISREG(st.st_mode) && st.st_size <= kSmall) {
        std::string buf(static_cast<size_t>(st.st_size) + 1, '\0');  // one byte more to see the end
        size_t got = 0;
        bool ok = true;
        // A 10-byte file gets an 11-byte buffer: reads of 10 and then 0 bytes leave `got` at 10,
        // below 11, which shows that the end was reached. If the file has grown, the buffer fills
        // up and the streaming path below starts over.
        while (got < buf.size()) {
            ssize_t n = ::read(fd, buf.data() + got, buf.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) ok = false;
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        if (ok && got < buf.size()) {
            ::close(fd);
            return Md5Hex(std::string_view(buf.data(), got));
        }
        if (!ok) {
            if (error) *error = "cannot read '" + path + "': " + std::strerror(errno);
            ::close(fd);
            return std::nullopt;
        }
        ::lseek(fd, 0, SEEK_SET);  // it grew meanwhile: stream it
    }
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    MdCtx ctx;
    EVP_DigestInit_ex(ctx.c, EVP_md5(), nullptr);

    // A reader thread fills blocks while this thread hashes the previous ones,
    // so reading and hashing overlap; memory stays at kBlocks blocks.
    constexpr size_t kBlock = 1 << 20, kBlocks = 4;
    struct Block {
        std::unique_ptr<unsigned char[]> data{new unsigned char[kBlock]};
        ssize_t size = 0;  // < 0: read error; 0: end
    };
    std::vector<Block> blocks(kBlocks);
    std::mutex m;
    std::condition_variable cv;
    // `filled` counts the blocks the reader has published, `consumed` those already hashed; both
    // change under `m`. Block i uses slot i % 4, so the reader may fill block 4 (slot 0 again)
    // only once `consumed` is 1: 4 - 0 < 4 fails, 4 - 1 < 4 holds.
    size_t filled = 0, consumed = 0;  // block counters
    bool stop = false;
    int readErrno = 0;
    std::thread reader([&] {
        for (size_t i = 0;; ++i) {
            {
                std::unique_lock<std::mutex> lock(m);
                cv.wait(lock, [&] { return stop || i - consumed < kBlocks; });
                if (stop) return;
            }
            // The slot is filled outside the lock, so a slow read does not hold up the hashing;
            // the other thread leaves the slot alone until `filled` passes i.
            Block& b = blocks[i % kBlocks];
            ssize_t n;
            do n = ::read(fd, b.data.get(), kBlock);
            while (n < 0 && errno == EINTR);
            if (n < 0) readErrno = errno;
            b.size = n;
            {
                std::lock_guard<std::mutex> lock(m);
                filled = i + 1;
            }
            cv.notify_all();
            // The end or the error was published as a block like the others, so the hashing loop
            // wakes up and sees it.
            if (n <= 0) return;
        }
    });
    bool ok = true;
    for (size_t i = 0;; ++i) {
        {
            std::unique_lock<std::mutex> lock(m);
            cv.wait(lock, [&] { return filled > i; });
        }
        Block& b = blocks[i % kBlocks];
        if (b.size < 0) ok = false;
        if (b.size <= 0) break;
        EVP_DigestUpdate(ctx.c, b.data.get(), static_cast<size_t>(b.size));
        {
            // `consumed` moves only after the hashing, because that hands the slot back to the
            // reader to overwrite.
            std::lock_guard<std::mutex> lock(m);
            consumed = i + 1;
        }
        cv.notify_all();
    }
    {
        std::lock_guard<std::mutex> lock(m);
        stop = true;
    }
    cv.notify_all();
    // The reader uses `fd` and this function's locals by reference, so it has to end before the
    // descriptor is closed and readErrno is read.
    reader.join();
    ::close(fd);
    if (!ok) {
        if (error) *error = "cannot read '" + path + "': " + std::strerror(readErrno);
        return std::nullopt;
    }
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_DigestFinal_ex(ctx.c, out, &len);
    return Hex(out, len);
}

std::string NewGuid() {
    uuid_t u;
    uuid_generate_random(u);
    char text[37];
    uuid_unparse_lower(u, text);
    return text;
}

bool Ed25519Verify(const std::string& publicKeyPem, const std::vector<uint8_t>& message,
                   const std::vector<uint8_t>& signature, std::string* error) {
    Bio bio(publicKeyPem);
    PKey key;
    key.k = PEM_read_bio_PUBKEY(bio.b, nullptr, nullptr, nullptr);
    if (!key.k || EVP_PKEY_id(key.k) != EVP_PKEY_ED25519) {
        if (error) *error = OpenSslError("not an Ed25519 public key");
        return false;
    }
    MdCtx ctx;
    // No digest is named because Ed25519 does its own hashing. It works as a one-shot call, so the
    // whole message must be in memory.
    if (EVP_DigestVerifyInit(ctx.c, nullptr, nullptr, nullptr, key.k) != 1) {
        if (error) *error = OpenSslError("verify init failed");
        return false;
    }
    // Gives 1 for a match, 0 for a mismatch and possibly a negative value for other errors, so the
    // test is against 1 and not for truth.
    int ok = EVP_DigestVerify(ctx.c, signature.data(), signature.size(), message.data(), message.size());
    if (ok != 1) {
        if (error) *error = "signature does not match";
        ERR_clear_error();
        return false;
    }
    return true;
}

std::optional<std::vector<uint8_t>> Ed25519Sign(const std::string& privateKeyPem, const std::vector<uint8_t>& message,
                                                std::string* error) {
    Bio bio(privateKeyPem);
    PKey key;
    key.k = PEM_read_bio_PrivateKey(bio.b, nullptr, nullptr, nullptr);
    if (!key.k || EVP_PKEY_id(key.k) != EVP_PKEY_ED25519) {
        if (error) *error = OpenSslError("not an Ed25519 private key");
        return std::nullopt;
    }
    MdCtx ctx;
    size_t len = 0;
    // The first EVP_DigestSign has no output buffer and only asks for the size, 64 bytes for
    // Ed25519; the second one signs into a buffer of that size.
    if (EVP_DigestSignInit(ctx.c, nullptr, nullptr, nullptr, key.k) != 1 ||
        EVP_DigestSign(ctx.c, nullptr, &len, message.data(), message.size()) != 1) {
        if (error) *error = OpenSslError("sign failed");
        return std::nullopt;
    }
    std::vector<uint8_t> sig(len);
    if (EVP_DigestSign(ctx.c, sig.data(), &len, message.data(), message.size()) != 1) {
        if (error) *error = OpenSslError("sign failed");
        return std::nullopt;
    }
    sig.resize(len);
    return sig;
}

bool Ed25519Generate(std::string& privateKeyPem, std::string& publicKeyPem) {
    PKey key;
    EVP_PKEY_CTX* pc = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    bool ok = pc && EVP_PKEY_keygen_init(pc) == 1 && EVP_PKEY_keygen(pc, &key.k) == 1;
    EVP_PKEY_CTX_free(pc);
    if (!ok) return false;
    auto dump = [](auto writer) {
        BIO* b = BIO_new(BIO_s_mem());
        writer(b);
        char* p = nullptr;
        long n = BIO_get_mem_data(b, &p);
        // `p` points into the BIO's own memory, so the text is copied before the BIO is freed.
        std::string s(p, static_cast<size_t>(n));
        BIO_free(b);
        return s;
    };
    privateKeyPem = dump([&](BIO* b) { PEM_write_bio_PrivateKey(b, key.k, nullptr, nullptr, 0, nullptr, nullptr); });
    publicKeyPem = dump([&](BIO* b) { PEM_write_bio_PUBKEY(b, key.k); });
    return true;
}

// On 8 cores, 100 files give (100 + 31) / 32 = 4 threads, 10 files give 1 and 1000 files give 8. A
// larger `threads` is cut to the core count.
unsigned HashThreads(size_t files, unsigned threads) {
    unsigned hw = std::max(1u, std::thread::hardware_concurrency());
    unsigned n = std::min(threads ? threads : hw, hw);
    // Every core for a long list (the files wait on the disk as much as on the CPU),
    // but at least 32 files a thread so that a short list does not pay for threads.
    n = std::min(n, static_cast<unsigned>(std::min<size_t>((files + 31) / 32, hw)));
    return std::max(1u, n);
}

std::vector<std::optional<std::string>> Md5FilesHex(const std::vector<std::string>& paths, unsigned threads) {
    std::vector<std::optional<std::string>> out(paths.size());
    if (paths.empty()) return out;
    // Each call writes its own, already allocated entry, so the threads need no lock. A file over
    // 256 KiB starts a reader thread as well, so more threads than HashThreads gives can be
    // running.
    ParallelFor(paths.size(), HashThreads(paths.size(), threads), [&](size_t i) { out[i] = Md5FileHex(paths[i]); });
    return out;
}

}  // namespace vorn
