/*
 * Loads a named terminfo entry into a plain value and fills in its parameterised strings later, on
 * demand. The lookups work on the library's current terminal, so they run only between setupterm
 * and del_curterm. Formatting needs just the copied string, and padding is stripped there after
 * the parameters are in.
 */
#include "terminal/Terminfo.h"

#include <algorithm>
#include <cctype>

#include <term.h>  // last: it defines names of its own

namespace kalomer {

namespace {

std::string StringOf(const char* capability) {
    const char* s = tigetstr(capability);
    // tigetstr gives null for an absent capability and (char*)-1 for a name that is no string
    // capability; both become empty.
    if (!s || s == reinterpret_cast<const char*>(-1)) return {};
    return s;
}

// tigetflag gives -1 for a name that is no boolean, so a plain truth test would read that as set.
bool FlagOf(const char* capability) { return tigetflag(capability) > 0; }

}  // namespace

std::string WithoutPadding(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '$' && i + 1 < s.size() && s[i + 1] == '<') {
            std::size_t end = i + 2;
            while (end < s.size() && (std::isdigit(static_cast<unsigned char>(s[end])) || s[end] == '.' ||
                                      s[end] == '*' || s[end] == '/'))
                ++end;
            // In "a$<5>b" i is 1 and end stops at 4, the '>'; the loop's ++i then goes on at 'b'.
            // An empty "$<>" or an unclosed "$<5" is kept as text.
            if (end < s.size() && s[end] == '>' && end > i + 2) {
                i = end;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

std::string Format(const std::string& capability, int p1, int p2) {
    if (capability.empty()) return {};
    const char* s = tiparm(capability.c_str(), p1, p2);
    return s ? WithoutPadding(s) : std::string();
}

std::optional<TerminalStrings> ReadTerminalDescription(const char* name) {
    // Without a name terminfo would look at TERM itself: no name is no description, as an unset
    // TERM is for terminfo.
    if (!name || !*name) return std::nullopt;
    int status = 0;
    // No terminal is given: the size is the terminal's own, asked by the platform.
    if (setupterm(name, -1, &status) != 0 || status != 1) return std::nullopt;
    TerminalStrings t;
    t.name = name;
    struct Plain {
        std::string* to;
        const char* capability;
    };
    const Plain plain[] = {
        {&t.clear, "clear"}, {&t.el, "el"},       {&t.sgr0, "sgr0"},   {&t.bold, "bold"},
        {&t.blink, "blink"}, {&t.rev, "rev"},     {&t.smacs, "smacs"}, {&t.rmacs, "rmacs"},
        {&t.enacs, "enacs"}, {&t.civis, "civis"}, {&t.cnorm, "cnorm"}, {&t.smcup, "smcup"},
        {&t.rmcup, "rmcup"}, {&t.smkx, "smkx"},   {&t.rmkx, "rmkx"},   {&t.cr, "cr"},
        {&t.home, "home"},   {&t.cuf1, "cuf1"},   {&t.cub1, "cub1"},   {&t.cud1, "cud1"},
        {&t.cuu1, "cuu1"},   {&t.bel, "bel"},     {&t.ich1, "ich1"},
    };
    for (const auto& p : plain) *p.to = WithoutPadding(StringOf(p.capability));
    const Plain parameterised[] = {
        {&t.cup, "cup"},     {&t.hpa, "hpa"},   {&t.vpa, "vpa"},   {&t.cuf, "cuf"},   {&t.cub, "cub"},
        {&t.cud, "cud"},     {&t.cuu, "cuu"},   {&t.ech, "ech"},   {&t.ich, "ich"},   {&t.setaf, "setaf"},
        {&t.setab, "setab"}, {&t.setf, "setf"}, {&t.setb, "setb"}, {&t.acsc, "acsc"},
    };
    // Copied raw: for acsc a "$<" could be character pairs, not padding.
    for (const auto& p : parameterised) *p.to = StringOf(p.capability);
    t.bce = FlagOf("bce");
    t.am = FlagOf("am");
    t.xenl = FlagOf("xenl");
    t.msgr = FlagOf("msgr");
    // tigetnum is negative when there is no such number, which counts as no colours.
    t.colours = std::max(0, tigetnum("colors"));
    for (const auto& k : DescribedKeys()) {
        const std::string bytes = StringOf(k.capability);
        if (!bytes.empty()) t.keys.push_back({bytes, k.key});
    }
    // Everything kept has been copied into std::string by now, so freeing the entry leaves no
    // dangling pointer.
    del_curterm(cur_term);
    return t;
}

}  // namespace kalomer
