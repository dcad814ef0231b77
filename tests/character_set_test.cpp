// How the terminal's character set follows from the locale the environment names.
#include <gtest/gtest.h>

#include "terminal/TerminalPlatform.h"

namespace kalomer::test {
namespace {

TEST(CharacterSetOf, TheLocalesCharacterSetAndTheUnsetCase) {
    const struct {
        const char* name;     // the first of LC_ALL, LC_CTYPE, LANG that is set
        const char* codeset;  // as the installed locale says; null when it could not be loaded
        CharacterSet set;
        const char* why;
    } cases[] = {
        {nullptr, nullptr, CharacterSet::Unicode, "no locale named: a UTF-8 terminal"},
        {"", nullptr, CharacterSet::Unicode, "an empty name is no name"},
        {"C", "ANSI_X3.4-1968", CharacterSet::Narrow, "the C locale"},
        {"POSIX", "ANSI_X3.4-1968", CharacterSet::Narrow, "POSIX"},
        {"de_DE.ISO-8859-1", "ISO-8859-1", CharacterSet::Narrow, "Latin-1"},
        {"pl_PL.ISO-8859-2", "ISO-8859-2", CharacterSet::Narrow, "Latin-2"},
        {"en_US.UTF-8", "UTF-8", CharacterSet::Unicode, "installed UTF-8"},
        {"C.UTF-8", "UTF-8", CharacterSet::Unicode, "C.UTF-8"},
        {"en_US.UTF-8", nullptr, CharacterSet::Unicode, "UTF-8 named but not installed"},
        {"de_DE.utf8", nullptr, CharacterSet::Unicode, "the short spelling, not installed"},
        {"de_DE.ISO-8859-15", nullptr, CharacterSet::Narrow, "Latin-9, not installed"},
        {"en_US", "ISO-8859-1", CharacterSet::Narrow, "a bare name whose set is Latin-1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(CharacterSetOf(c.name, c.codeset), c.set);
    }
}

// The values of LC_ALL, LC_CTYPE and LANG, in that order: the first set and not empty names the
// locale, as the C library itself takes them.
TEST(LocaleNameOf, TheFirstVariableSetAndNotEmpty) {
    const struct {
        const char *all, *ctype, *lang;
        const char* name;
    } cases[] = {
        {nullptr, nullptr, nullptr, ""},
        {"", "", "", ""},
        {nullptr, nullptr, "C.UTF-8", "C.UTF-8"},
        {"POSIX", "de_DE.ISO-8859-1", "C.UTF-8", "POSIX"},
        {"", "de_DE.ISO-8859-1", "C.UTF-8", "de_DE.ISO-8859-1"},
        {nullptr, "", "en_US", "en_US"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("expecting \"") + c.name + "\"");
        EXPECT_EQ(LocaleNameOf({c.all, c.ctype, c.lang}), c.name);
    }
}

}  // namespace
}  // namespace kalomer::test
