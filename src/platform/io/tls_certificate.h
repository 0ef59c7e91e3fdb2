#pragma once
// Self-signed certificates for local HTTPS servers (vorn-pack serve): one
// P-256 key and a certificate that is its own CA, for the loopback addresses
// and any further IP addresses given. A client trusts it by taking the
// certificate file as its CA bundle (vorn-host --ca-file).
#include <string>
#include <vector>

namespace vorn {

struct SelfSignedCertificate {
    std::string certificatePem, privateKeyPem;
};

// A new certificate for 127.0.0.1, ::1, localhost and `extraIps`, valid for `days`.
bool MakeSelfSignedCertificate(const std::vector<std::string>& extraIps, int days, SelfSignedCertificate& out,
                               std::string* error);
// True when the PEM certificate is valid now and names the IP address.
bool CertificateCoversIp(const std::string& certificatePem, const std::string& ip);

}  // namespace vorn
