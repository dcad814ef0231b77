/*
 * Compares the events as they were loaded with the edited list and tells what was removed, added,
 * altered or moved. The lists are matched by `loadedSlot`, an event's 1-based place in `before`,
 * or 0 for a new event, so `before` must be the list those slots were counted in. EventChanges
 * builds the list of differences and calls FieldChanges for the events present in both.
 * ChangeLines and CountChanges each start from that list, one to write it out and the other to add
 * it up.
 */
#include "event/EventChanges.h"

#include <array>

#include "base/Cp437.h"
#include "event/EventText.h"
#include "event/JsonFields.h"

namespace kalomer {

namespace {

// A shown text as a log line gives it: as it reads, a list of weekdays with commas.
std::string Plain(const Json& shown) {
    std::string s;
    if (shown.is_string()) {
        s.assign(shown.get_string().data(), shown.get_string().size());
    } else if (shown.is_array()) {
        for (const auto& item : shown.get_array()) {
            if (!s.empty()) s += ',';
            if (item.is_string()) s.append(item.get_string().data(), item.get_string().size());
        }
    }
    // An empty text, an empty list and a value that is neither text nor list read alike here, so
    // neither side of the arrow in a log line is left blank.
    return s.empty() ? "(none)" : s;
}

// Gives the stored value itself, for differences that no text shows. Kinds without a number of
// their own come out as two hex digits per byte in stored order, so bytes 1F 03 read "1f03".
std::string Number(const JsonField& f, const EventRecord& r) {
    switch (f.kind) {
        case FieldKind::Byte: return std::to_string(r.CodeByte(f.offset));
        case FieldKind::Long: return std::to_string(r.LongAt(f.offset));
        case FieldKind::DayNumber: return std::to_string(r.DayNumberAt(f.offset));
        default: {
            static constexpr char Digits[] = "0123456789abcdef";
            std::string hex;
            for (int i = 0; i < f.width; ++i) {
                hex += Digits[r.CodeByte(f.offset + i) >> 4];
                hex += Digits[r.CodeByte(f.offset + i) & 15];
            }
            return hex;
        }
    }
}

// The text that shows the byte at `offset`: the first in the table whose bytes hold it.
const JsonField* TextShowing(int offset) {
    for (const JsonField& f : EventJsonFields())
        if (IsText(f.kind) && offset >= f.offset && offset < f.offset + f.width) return &f;
    return nullptr;
}

// A text told under the name of what it shows: the stamp or parameter of a part, the field a
// "...Text" belongs to, or its own name.
std::string Label(const JsonField& text) {
    if (!text.group.empty()) return std::string(text.group);
    constexpr std::string_view Suffix = "Text";
    // The name must be longer than the suffix, so one that is just "Text" is not cut to nothing.
    // The shortened name is used only if the table has such a field: "ActionText" becomes "Action"
    // when there is an "Action", and stays whole otherwise.
    if (text.name.size() > Suffix.size() && text.name.ends_with(Suffix)) {
        const std::string_view base = text.name.substr(0, text.name.size() - Suffix.size());
        for (const JsonField& f : EventJsonFields())
            if (f.name == base) return std::string(base);
    }
    return std::string(text.name);
}

}  // namespace

std::vector<FieldChange> FieldChanges(const EventRecord& a, const EventRecord& b) {
    std::vector<FieldChange> changes;
    if (a == b) return changes;  // most events of a save, at one compare
    // Marks the bytes whose change a text has already reported. Where one text covers both the day
    // and the time of a stamp, a change to both is then told once, not once for each field.
    std::array<bool, RecordSize> told{};
    for (const JsonField& f : EventJsonFields()) {
        // Texts are passed over because they show bytes that other fields hold; they come in below
        // through TextShowing.
        if (IsText(f.kind) || told[static_cast<std::size_t>(f.offset)]) continue;
        bool differs = false;
        for (int i = 0; i < f.width; ++i) differs |= a.CodeByte(f.offset + i) != b.CodeByte(f.offset + i);
        if (!differs) continue;
        if (const JsonField* text = TextShowing(f.offset)) {
            const Json was = text->show(a, text->offset), is = text->show(b, text->offset);
            // Different bytes can still read the same. The change is then not lost but falls
            // through to the raw values below.
            if (was != is) {
                changes.push_back({Label(*text), Plain(was), Plain(is)});
                for (int i = 0; i < text->width; ++i) told[static_cast<std::size_t>(text->offset + i)] = true;
                continue;
            }
        }
        changes.push_back({std::string(f.name), Number(f, a), Number(f, b)});
    }
    return changes;
}

// Drops the first three characters of the review row and the blanks around the rest; a row of
// blanks gives an empty summary. The cut comes before the conversion to UTF-8, where a character
// may take several bytes and three would no longer mean three columns.
std::string EventSummary(const EventRecord& r) {
    std::string row = Cp437ToUtf8(ReviewRow(0, r).substr(3));
    const auto first = row.find_first_not_of(' ');
    row.erase(0, first == std::string::npos ? row.size() : first);
    while (!row.empty() && row.back() == ' ') row.pop_back();
    return row;
}

std::vector<EventChange> EventChanges(const std::vector<EventRecord>& before,
                                      std::span<const EditedEvent> after) {
    std::vector<EventChange> changes;
    // Indexed by slot, which counts from 1, so there is one element more than there are events and
    // element 0 stays unused.
    std::vector<bool> kept(before.size() + 1, false);
    for (const auto& e : after)
        if (e.loadedSlot > 0 && static_cast<std::size_t>(e.loadedSlot) <= before.size())
            kept[static_cast<std::size_t>(e.loadedSlot)] = true;
    // Removed events come first and carry their old number, as they have no place in the edited
    // list; the others follow in the order of that list.
    for (std::size_t slot = 1; slot <= before.size(); ++slot)
        if (!kept[slot])
            changes.push_back({EventChange::Kind::Removed,
                               static_cast<int>(slot),
                               static_cast<int>(slot),
                               EventSummary(before[slot - 1]),
                               {}});
    for (std::size_t i = 0; i < after.size(); ++i) {
        const EditedEvent& e = after[i];
        const int number = static_cast<int>(i + 1);
        if (e.loadedSlot == 0) {
            changes.push_back({EventChange::Kind::Added, number, 0, EventSummary(e.record), {}});
            continue;
        }
        // A slot other than 0 must be within 1 to the size of `before`, since it is used here as
        // an index.
        std::vector<FieldChange> fields =
            FieldChanges(before[static_cast<std::size_t>(e.loadedSlot) - 1], e.record);
        // An event that only moved is still listed, with no fields. With the second of three
        // events removed, the third is kept with number 2 and slot 3.
        if (fields.empty() && e.loadedSlot == number) continue;
        changes.push_back({EventChange::Kind::Kept, number, e.loadedSlot, {}, std::move(fields)});
    }
    return changes;
}

std::vector<std::string> ChangeLines(const std::vector<EventRecord>& before,
                                     std::span<const EditedEvent> after) {
    std::vector<std::string> lines;
    for (const EventChange& c : EventChanges(before, after)) {
        std::string event = "event " + std::to_string(c.number);
        switch (c.kind) {
            case EventChange::Kind::Removed: lines.push_back(event + ": removed: " + c.summary); break;
            case EventChange::Kind::Added: lines.push_back(event + ": added: " + c.summary); break;
            case EventChange::Kind::Kept:
                // Only changed fields produce lines, so an event that merely moved adds none. One
                // that moved and changed begins "event 2 (was 3): ".
                if (c.loadedSlot != c.number) event += " (was " + std::to_string(c.loadedSlot) + ")";
                for (const FieldChange& f : c.fields)
                    lines.push_back(event + ": " + f.field + ": " + f.was + " -> " + f.is);
                break;
        }
    }
    return lines;
}

ChangeCount CountChanges(const std::vector<EventRecord>& before, std::span<const EditedEvent> after) {
    ChangeCount count;
    for (const EventChange& c : EventChanges(before, after)) {
        switch (c.kind) {
            case EventChange::Kind::Removed: ++count.removed; break;
            case EventChange::Kind::Added: ++count.added; break;
            case EventChange::Kind::Kept:
                // `fields` adds up the single changes, while `events` counts the events that have
                // at least one; three changes in one event add 3 and 1.
                count.fields += static_cast<int>(c.fields.size());
                if (!c.fields.empty()) ++count.events;
                break;
        }
    }
    // Without an event added or removed, an event that stands elsewhere was moved.
    if (count.added == 0 && count.removed == 0)
        for (const auto& c : EventChanges(before, after)) count.reordered |= c.loadedSlot != c.number;
    // Adding or removing an event shifts the numbers of those after it, so a differing number
    // proves a move only when neither happened; otherwise `reordered` is left as it was.
    return count;
}

}  // namespace kalomer
