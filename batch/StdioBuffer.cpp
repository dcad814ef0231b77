/*
 * Passes reads, writes, flushes and seeks straight to the C stream and sets up no get or put area,
 * so single characters come through these calls one by one. A byte taken by uflow stays in
 * lastRead_, from where pbackfail returns it when the caller names none; a successful seek forgets
 * it.
 */
#include "batch/StdioBuffer.h"

#include <utility>

namespace kalomer {

StdioBuffer::int_type StdioBuffer::overflow(int_type c) {
    // An eof argument carries no character and asks for a flush; not_eof turns it into another
    // value, since returning eof would mean failure.
    if (traits_type::eq_int_type(c, traits_type::eof()))
        return std::fflush(file_) == 0 ? traits_type::not_eof(c) : traits_type::eof();
    return std::putc(c, file_) == EOF ? traits_type::eof() : c;
}

std::streamsize StdioBuffer::xsputn(const char* s, std::streamsize n) {
    return static_cast<std::streamsize>(std::fwrite(s, 1, static_cast<std::size_t>(n), file_));
}

int StdioBuffer::sync() { return std::fflush(file_) == 0 ? 0 : -1; }

StdioBuffer::int_type StdioBuffer::underflow() {
    const int c = std::getc(file_);
    if (c == EOF) return traits_type::eof();
    // The peeked byte goes back, so the next read still finds it.
    std::ungetc(c, file_);
    return c;
}

StdioBuffer::int_type StdioBuffer::uflow() {
    const int c = std::getc(file_);
    lastRead_ = c == EOF ? traits_type::eof() : c;
    return lastRead_;
}

StdioBuffer::int_type StdioBuffer::pbackfail(int_type c) {
    // The exchange empties lastRead_, so a second unget() in a row fails instead of giving the
    // same byte twice.
    if (traits_type::eq_int_type(c, traits_type::eof())) c = std::exchange(lastRead_, traits_type::eof());
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::eof();
    return std::ungetc(c, file_) == EOF ? traits_type::eof() : c;
}

std::streamsize StdioBuffer::xsgetn(char* s, std::streamsize n) {
    return static_cast<std::streamsize>(std::fread(s, 1, static_cast<std::size_t>(n), file_));
}

StdioBuffer::pos_type StdioBuffer::seekoff(off_type off, std::ios_base::seekdir dir,
                                           std::ios_base::openmode) {
    const int whence = dir == std::ios_base::beg ? SEEK_SET : dir == std::ios_base::cur ? SEEK_CUR : SEEK_END;
    if (fseeko(file_, static_cast<off_t>(off), whence) != 0) return pos_type(off_type(-1));
    lastRead_ = traits_type::eof();
    const off_t at = ftello(file_);
    return at < 0 ? pos_type(off_type(-1)) : pos_type(static_cast<off_type>(at));
}

StdioBuffer::pos_type StdioBuffer::seekpos(pos_type pos, std::ios_base::openmode which) {
    return seekoff(off_type(pos), std::ios_base::beg, which);
}

}  // namespace kalomer
