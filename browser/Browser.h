// The main screen's command loop and its commands: paging, delete, sort and review.
#pragma once

namespace kalomer {

class Program;

class Browser {
public:
    explicit Browser(Program& program) : p_(program) {}

    void BrowseLoop();   // returns after End has saved the table
    void DeleteEvent();
    void SortByTime();
    void ReviewTable();

    int ReviewTop = 1;

private:
    // "No events in this file" for Del and Home on an empty table.
    void ShowNoEvents();
    void DrawReviewPage();
    Program& p_;
};

}  // namespace kalomer
