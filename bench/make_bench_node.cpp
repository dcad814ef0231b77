// Writes the full node that the whole-run measures use: FOLDER/EVENT.1 with 200 events.
//   make-bench-node FOLDER
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "bench/BenchNode.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-bench-node FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    mkdir(folder.c_str(), 0777);
    const std::string path = folder + "/EVENT.1";
    if (!kalomer::bench::WriteWholeFile(path,
                                        kalomer::bench::EventFileBytes(kalomer::bench::BenchEvents()))) {
        std::perror(path.c_str());
        return 1;
    }
    return 0;
}
