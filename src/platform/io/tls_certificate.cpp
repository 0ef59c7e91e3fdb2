/*
 * Makes a self-signed P-256 certificate with its key as PEM texts, and checks whether a
 * certificate is unexpired and names an IP address. Creation depends on its order: the key, the
 * certificate's fields, the extensions, the signature and then the PEM output.
 */
#include "platform/io/tls_certificate.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

namespace vorn {

namespace {

std::string OpenSslError(const char* what) {
    unsigned long e = ERR_get_error();
    char buf[256];
    ERR_error_string_n(e, buf, sizeof buf);
    return std::string(what) + (e ? std::string(": ") + buf : std::string());
}

// The certificate is passed as both issuer and subject, since it signs itself. Its public key has
// to be set before, because the "hash" key identifier is computed from it. X509_add_ext stores a
// copy, so `ext` is freed here either way.
bool AddExt(X509* cert, int nid, const std::string& value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    if (!ext) return false;
    bool ok = X509_add_ext(cert, ext, -1) == 1;
    X509_EXTENSION_free(ext);
    return ok;
}

std::string BioText(BIO* bio) {
    char* data = nullptr;
    long n = BIO_get_mem_data(bio, &data);
    return n > 0 ? std::string(data, static_cast<size_t>(n)) : std::string();
}

}  // namespace

bool MakeSelfSignedCertificate(const std::vector<std::string>& extraIps, int days, SelfSignedCertificate& out,
                               std::string* error) {
    auto fail = [&](const char* what) {
        if (error) *error = OpenSslError(what);
        return false;
    };
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"),
                                                            EVP_PKEY_free);
    if (!key) return fail("cannot make a key");
    std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), X509_free);
    if (!cert) return fail("cannot make a certificate");
    // The field counts from 0, so 2 means version 3, the one that allows extensions.
    X509_set_version(cert.get(), 2);
    unsigned char serial[16];
    if (RAND_bytes(serial, sizeof serial) != 1) return fail("no random serial number");
    serial[0] &= 0x7f;  // positive
    BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
    BN_free(bn);
    // Starting an hour in the past lets a client whose clock is a little behind accept the new
    // certificate.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), static_cast<long>(days) * 24 * 3600);
    X509_set_pubkey(cert.get(), key.get());
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("vorn-pack serve"), -1,
                               -1, 0);
    X509_set_issuer_name(cert.get(), name);
    std::string san = "IP:127.0.0.1,IP:::1,DNS:localhost";
    for (const std::string& ip : extraIps) san += ",IP:" + ip;
    if (!AddExt(cert.get(), NID_basic_constraints, "critical,CA:TRUE") ||
        !AddExt(cert.get(), NID_key_usage, "critical,digitalSignature,keyCertSign") ||
        !AddExt(cert.get(), NID_subject_alt_name, san) || !AddExt(cert.get(), NID_subject_key_identifier, "hash"))
        return fail("cannot set the certificate's extensions");
    // Comes after the fields and extensions because the signature covers them. Success gives the
    // signature's size, hence the test for above 0.
    if (X509_sign(cert.get(), key.get(), EVP_sha256()) <= 0) return fail("cannot sign the certificate");

    std::unique_ptr<BIO, decltype(&BIO_free)> certBio(BIO_new(BIO_s_mem()), BIO_free),
        keyBio(BIO_new(BIO_s_mem()), BIO_free);
    if (!certBio || !keyBio || PEM_write_bio_X509(certBio.get(), cert.get()) != 1 ||
        PEM_write_bio_PrivateKey(keyBio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
        return fail("cannot write the certificate");
    // `out` is written only from here on, so a failed call leaves it as it was.
    out.certificatePem = BioText(certBio.get());
    out.privateKeyPem = BioText(keyBio.get());
    return true;
}

bool CertificateCoversIp(const std::string& certificatePem, const std::string& ip) {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(
        BIO_new_mem_buf(certificatePem.data(), static_cast<int>(certificatePem.size())), BIO_free);
    if (!bio) return false;
    std::unique_ptr<X509, decltype(&X509_free)> cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr),
                                                     X509_free);
    if (!cert) return false;
    // A negative result means the date has passed and 0 that it could not be read; both are
    // refused.
    if (X509_cmp_current_time(X509_get0_notAfter(cert.get())) <= 0) return false;
    return X509_check_ip_asc(cert.get(), ip.c_str(), 0) == 1;
}

}  // namespace vorn
