// What the main screen's Home and Ins start: the event editor, which the program wires to the
// browser, so that the browser and the editor stand side by side on the detail screen.
// An interface only.
#pragma once

namespace kalomer {

class EventEditing {
public:
    virtual ~EventEditing() = default;
    virtual void FieldMenu() = 0;
    virtual void AddEvent() = 0;
};

}  // namespace kalomer
