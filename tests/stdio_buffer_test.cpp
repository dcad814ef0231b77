// The streams of the modes without a terminal over the C library's: what is written through them
// comes out in its order with what the C library writes, a write that fails fails the stream, and
// every byte is read back as it was, NUL and 0xFF included.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <istream>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>

#include "batch/StdioBuffer.h"

namespace kalomer::test {
namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

std::string Contents(std::FILE* f) {
    std::rewind(f);
    std::string text;
    for (int c; (c = std::getc(f)) != EOF;) text += static_cast<char>(c);
    return text;
}

TEST(StdioBuffer, WritesInTurnWithTheCLibrary) {
    File f(std::tmpfile());
    ASSERT_TRUE(f);
    StdioBuffer buffer(f.get());
    std::ostream out(&buffer);
    out << "one ";
    std::fputs("two ", f.get());
    out << 3 << ' ' << std::string("four\0five", 9);
    out.put('\n');
    ASSERT_TRUE(out.flush());
    EXPECT_EQ(Contents(f.get()), std::string("one two 3 four\0five\n", 20));
}

TEST(StdioBuffer, AFailedWriteFailsTheStream) {
    File f(std::fopen("/dev/full", "w"));
    if (!f) GTEST_SKIP() << "no /dev/full on this system";
    StdioBuffer buffer(f.get());
    std::ostream out(&buffer);
    out << std::string(100, 'x');
    EXPECT_FALSE(out.flush());
}

TEST(StdioBuffer, ReadsEveryByteAndTakesOneBack) {
    File f(std::tmpfile());
    ASSERT_TRUE(f);
    const std::string bytes = std::string("{\"a\":\0\xFF}\n", 9) + std::string(5000, 'z');
    std::fwrite(bytes.data(), 1, bytes.size(), f.get());
    std::rewind(f.get());
    StdioBuffer buffer(f.get());
    std::istream in(&buffer);
    EXPECT_EQ(in.peek(), '{');
    EXPECT_EQ(in.get(), '{');
    in.unget();
    ASSERT_TRUE(in);
    char first[3] = {};
    in.read(first, 3);
    EXPECT_EQ(std::string(first, 3), "{\"a");
    const std::string rest{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(rest, bytes.substr(3));
    EXPECT_EQ(in.peek(), std::char_traits<char>::eof());
}

// A file tells its length by a seek, so that a reader takes it whole in one read; a pipe does not,
// and gives every byte all the same.
TEST(StdioBuffer, AFileSeeksToTellItsLengthAndAPipeDoesNot) {
    File f(std::tmpfile());
    ASSERT_TRUE(f);
    const std::string bytes(70000, 'q');
    std::fwrite(bytes.data(), 1, bytes.size(), f.get());
    std::fseek(f.get(), 10, SEEK_SET);
    StdioBuffer buffer(f.get());
    std::istream in(&buffer);
    std::streambuf* b = in.rdbuf();
    EXPECT_EQ(b->pubseekoff(0, std::ios::cur, std::ios::in), 10);
    EXPECT_EQ(b->pubseekoff(0, std::ios::end, std::ios::in), 70000);
    EXPECT_EQ(b->pubseekpos(10, std::ios::in), 10);
    const std::string rest{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(rest, bytes.substr(10));

    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    ASSERT_EQ(write(ends[1], "through a pipe", 14), 14);
    close(ends[1]);
    File p(fdopen(ends[0], "r"));
    ASSERT_TRUE(p);
    StdioBuffer piped(p.get());
    std::istream from(&piped);
    EXPECT_EQ(from.rdbuf()->pubseekoff(0, std::ios::cur, std::ios::in), -1);
    const std::string all{std::istreambuf_iterator<char>(from), std::istreambuf_iterator<char>()};
    EXPECT_EQ(all, "through a pipe");
}

}  // namespace
}  // namespace kalomer::test
