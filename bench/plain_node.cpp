// The yardsticks of the batch modes' whole-run measure: a plain process that does only the file
// work of a mode, with nothing of the program.
//   plain-node read FILE...   reads each whole file
//   plain-node rewrite FILE   reads it, then writes the same bytes back to a temporary file
//                             beside it, flushes it with fsync and renames it over the file
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

bool ReadAll(const char* path, std::string& bytes) {
    const int fd = open(path, O_RDONLY);
    if (fd < 0) return false;
    char buffer[65536];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, static_cast<std::size_t>(n));
    close(fd);
    return true;
}

bool Rewrite(const char* path, const std::string& bytes) {
    const std::string temporary = std::string(path) + ".plain-tmp";
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    const bool written =
        write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) && fsync(fd) == 0;
    close(fd);
    return written && rename(temporary.c_str(), path) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    const bool reads = argc >= 3 && std::strcmp(argv[1], "read") == 0;
    if (!reads && (argc != 3 || std::strcmp(argv[1], "rewrite") != 0)) {
        std::fprintf(stderr, "usage: plain-node read FILE... | plain-node rewrite FILE\n");
        return 2;
    }
    for (int i = 3; reads && i < argc; ++i) {
        std::string bytes;
        if (!ReadAll(argv[i], bytes)) {
            std::perror(argv[i]);
            return 1;
        }
    }
    std::string bytes;
    if (!ReadAll(argv[2], bytes) || (std::strcmp(argv[1], "rewrite") == 0 && !Rewrite(argv[2], bytes))) {
        std::perror(argv[2]);
        return 1;
    }
    return 0;
}
