// The part of the first screen that curses alone costs: the baseline's screenful, drawn through
// ncursesw set up as the terminal platform sets it up (locale, raw keys, keypad, 128 colour
// pairs), then one key and endwin. Nothing of the program itself.
#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>

#include <clocale>
#include <cstdio>
#include <string>

int main() {
    std::setlocale(LC_CTYPE, "");
    std::string bytes;
    if (std::FILE* f = std::fopen("EVENT.1", "rb")) {
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.append(buf, n);
        std::fclose(f);
    } else {
        std::perror("EVENT.1");
        return 1;
    }
    const int events = static_cast<int>(bytes.size() / 105) - 1;

    initscr();
    raw();
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    start_color();
    for (int fg = 0; fg < 16; ++fg)
        for (int bg = 0; bg < 8; ++bg)
            init_pair(static_cast<short>(1 + fg * 8 + bg), static_cast<short>(fg), static_cast<short>(bg));
    attrset(COLOR_PAIR(1 + 14 * 8 + 4));
    const std::wstring frame = L"\u2554" + std::wstring(77, L'\u2550') + L"\u2557 ";
    const std::wstring side = L"\u2551" + std::wstring(77, L' ') + L"\u2551 ";
    const std::wstring bottom = L"\u255A" + std::wstring(77, L'\u2550') + L"\u255D ";
    for (int r = 0; r < 25; ++r) mvaddwstr(r, 0, (r == 0 ? frame : r == 24 ? bottom : side).c_str());
    mvaddstr(1, 12, " KALOMER, version 1.22, edits Wildcat! 4.x EVENT files ");
    mvaddstr(5, 7, ("   Event #: 1/" + std::to_string(events) + "    ").c_str());
    mvaddstr(21, 5, "[PgUp/PgDn] = scroll events    [Home] = edit this event    [End] = exit");
    mvaddstr(22, 5, "  [INS] = add      [DEL] = delete       [R] = Review       [S] = Sort  ");
    refresh();
    getch();
    endwin();
    return 0;
}
