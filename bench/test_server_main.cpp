// vorn-test-server ROOT: serves ROOT over HTTPS on 127.0.0.1 (the test
// fixture's server) for the end-to-end benchmarks. Prints "PORT CAFILE" on
// one line, then serves until its standard input closes.
#include <cstdio>
#include <iostream>
#include <string>

#include "support/https_server.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: vorn-test-server ROOT\n");
        return 2;
    }
    vorn::TestHttpsServer server(argv[1]);
    std::printf("%d %s\n", server.port(), vorn::TestHttpsServer::CaFile().c_str());
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    return 0;
}
