// A stream buffer over a C stream (stdin, stdout, stderr), for the streams of the modes without a
// terminal: every read and write goes straight to the C library's stream, whose buffer it shares,
// so a line written by printf and one written through the std::ostream come out in their order,
// and a write that fails (a full disk, a closed pipe) fails the std::ostream. The standard
// library gives no such buffer: std::cout and its kin come only with <iostream>, whose set-up of
// the eight standard streams and their locale would run at every start of the editor too.
// Owns nothing; the C stream stays open.
#pragma once

#include <cstdio>
#include <streambuf>

namespace kalomer {

class StdioBuffer : public std::streambuf {
public:
    explicit StdioBuffer(std::FILE* file) : file_(file) {}

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;
    int_type underflow() override;
    int_type uflow() override;
    int_type pbackfail(int_type c) override;
    std::streamsize xsgetn(char* s, std::streamsize n) override;
    // Where the C stream can seek (a file, standard input from one): its position, so that a
    // reader learns the length and takes the whole in one read; -1 where it cannot (a pipe, a
    // terminal).
    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override;
    pos_type seekpos(pos_type pos, std::ios_base::openmode which) override;

private:
    std::FILE* file_;
    int_type lastRead_ = traits_type::eof();  // what an unget() without a character gives back
};

}  // namespace kalomer
