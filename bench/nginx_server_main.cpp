// vorn-nginx ROOT: serves ROOT with nginx over HTTPS and HTTP/2 on 127.0.0.1
// (the test certificate) for the end-to-end benchmarks. Prints "PORT CAFILE"
// on one line, then serves until its standard input closes. Exits 3 when nginx
// is missing or does not start.
#include <cstdio>
#include <iostream>
#include <string>

#include "support/https_server.h"
#include "support/nginx_server.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: vorn-nginx ROOT\n");
        return 2;
    }
    vorn::TestNginxServer server(argv[1]);
    if (!server.available()) {
        std::fprintf(stderr, "vorn-nginx: %s\n", server.why().c_str());
        return 3;
    }
    std::printf("%d %s\n", server.port(), vorn::TestHttpsServer::CaFile().c_str());
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    return 0;
}
