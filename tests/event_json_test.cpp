// The events' JSON form: every byte of a record kept in its stored values, texts that are the
// ones the screens show, one and the same text for the same events, and a reader that checks
// every event before giving any back: it names the event and the field of each fault, takes
// events given by their texts alone or by their stored values alone, and refuses a text that
// does not agree with its value.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <array>
#include <random>
#include <set>
#include <sstream>

#include "event/EventJson.h"
#include "event/JsonFields.h"
#include "tests/support/WatchedSession.h"

namespace kalomer::test {

namespace {

using Json = nlohmann::ordered_json;

// An ordered document, so a test can check the order of the fields as well as their values.
Json Exported(const std::vector<EventRecord>& events) { return Json::parse(EventsToJson(events)); }

// An event as a script might write it, made whole as the import wants it: every stored value
// that neither the event nor one of its texts gives is added as zero, as in a new event.
Json Complete(Json e) {
    // Anything but an object is handed back as it is, so that a test can give the reader an event
    // that is no object.
    if (!e.is_object()) return e;
    const auto fields = EventJsonFields();
    // A group that is present but no object counts as holding the part, so the faulty value stays
    // for the reader to complain of. contains comes before e[group], because operator[] on a
    // missing key would add it to the event.
    const auto has = [&](const JsonField& f) {
        if (f.group.empty()) return e.contains(std::string(f.part));
        const std::string group(f.group);
        return e.contains(group) && (!e[group].is_object() || e[group].contains(std::string(f.part)));
    };
    for (const JsonField& f : fields) {
        if (IsText(f.kind) || has(f)) continue;
        bool told = false;
        // A text already given settles the values it stands for. With MethodText "Soft" no Method
        // is added: a zero there would mean Flex and clash with the text.
        for (const JsonField& t : fields) told = told || (Says(t, f) && has(t));
        if (told) continue;
        // The area is a text of two hexadecimal digits a byte, 158 zeros for its 79 bytes; the
        // other stored values are numbers.
        const Json zero = f.kind == FieldKind::Area ? Json(std::string(2 * ParameterAreaSize, '0')) : Json(0);
        if (f.group.empty()) {
            e[std::string(f.part)] = zero;
        } else {
            // Indexing by the group makes the object when the event has none.
            e[std::string(f.group)][std::string(f.part)] = zero;
        }
    }
    return e;
}

Json Document(const std::vector<Json>& events) {
    // Events go through Complete, so a test states only the fields it is about. The test of
    // missing values builds its document by hand instead.
    std::vector<Json> whole;
    for (const Json& e : events) whole.push_back(Complete(e));
    return {{"Format", EventsFormat}, {"Events", whole}};
}
JsonEvents Imported(const Json& doc) { return EventsFromJson(doc.dump()); }

// Every byte drawn at random: codes past the name tables, any Parameter length, odd stamps.
EventRecord RandomBytes(unsigned seed) {
    // The same seed gives the same bytes on every platform, as the standard fixes the sequence of
    // mt19937; each draw is cut to its low 8 bits.
    std::mt19937 gen(seed);
    EventRecord r;
    for (auto& b : r.bytes) b = static_cast<std::uint8_t>(gen());
    return r;
}

std::string Trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// The record that the stored values of one exported event spell, built without the reader.
EventRecord FromStoredValues(const Json& e) {
    // at() throws on a name that is absent, so a stored value left out of the export fails the
    // test rather than reading as zero.
    EventRecord r;
    for (const auto& [name, offset] :
         std::initializer_list<std::pair<const char*, int>>{{"Method", MethodOffset},
                                                            {"Action", ActionOffset},
                                                            {"Enabled", EnabledOffset},
                                                            {"Days", DaysOffset},
                                                            {"Terminate", TerminateOffset},
                                                            {"ScheduleKind", ScheduleKindOffset},
                                                            {"IntervalHours", IntervalHoursOffset},
                                                            {"DayOfMonth", DayOfMonthOffset},
                                                            {"Month", MonthOffset}})
        r.PutCodeByte(offset, e.at(name).get<int>());
    r.PutLong(MinBaudOffset, e.at("MinBaud").get<std::int32_t>());
    for (const auto& [name, offset] :
         {std::pair{"NextRun", NextRunOffset}, std::pair{"LastRun", LastRunOffset}}) {
        r.PutDayNumber(offset, e.at(name).at("Day").get<long>());
        r.PutLong(offset + RunStampTimeOffset, e.at(name).at("Time").get<std::int32_t>());
    }
    r.PutCodeByte(ParameterLengthOffset, e.at("Parameter").at("Length").get<int>());
    // Two digits a byte: byte i is read from digits 2i and 2i + 1.
    const std::string hex = e.at("Parameter").at("Area").get<std::string>();
    for (int i = 0; i < ParameterAreaSize; ++i)
        r.PutCodeByte(ParameterTextOffset + i,
                      std::stoi(hex.substr(2 * static_cast<std::size_t>(i), 2), nullptr, 16));
    return r;
}

}  // namespace

// ---- export ----

TEST(EventJsonExport, StoredValuesHoldEveryByteOfEveryRecord) {
    // The sixty random records are joined by the two extremes: all bytes 0, and all bytes 0xFF,
    // where MinBaud is -1 and both days are 65535, no date.
    std::vector<EventRecord> events;
    for (unsigned seed = 1; seed <= 60; ++seed) events.push_back(RandomBytes(seed));
    events.push_back(EventRecord{});
    EventRecord ones;
    ones.bytes.fill(0xFF);
    events.push_back(ones);
    const Json doc = Exported(events);
    ASSERT_EQ(doc.at("Events").size(), events.size());
    for (std::size_t i = 0; i < events.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(FromStoredValues(doc["Events"][i]), events[i]);
    }
}

TEST(EventJsonExport, TheSameEventsGiveTheSameBytesInTheRecordsOrder) {
    // The lambda builds the records afresh at each call, so equal texts come from equal bytes and
    // not from shared objects.
    const auto events = [] {
        std::vector<EventRecord> v;
        for (unsigned seed = 7; seed < 17; ++seed) v.push_back(RandomBytes(seed));
        return v;
    };
    const std::string once = EventsToJson(events());
    EXPECT_EQ(EventsToJson(events()), once);
    EXPECT_EQ(once.back(), '\n');
    // One field a line, so that a changed field is one changed line in a diff.
    std::vector<EventRecord> changed = events();
    // XOR with 1 changes the byte whatever it holds. The schedule text shows the month for a
    // yearly schedule, so a second line may differ besides that of Month.
    changed[3].PutCodeByte(MonthOffset, changed[3].CodeByte(MonthOffset) ^ 1);
    const std::string other = EventsToJson(changed);
    std::size_t differing = 0;
    std::istringstream a(once), b(other);
    // Both texts are read line by line together, so one line more in either would shift all that
    // follow and break the limit of 2.
    for (std::string la, lb; std::getline(a, la) && std::getline(b, lb);) differing += la != lb;
    EXPECT_LE(differing, 2u);  // Month, and the schedule text it may change
    EXPECT_GE(differing, 1u);

    std::vector<std::string> keys;
    const Json first = Exported(events())["Events"][0];
    for (const auto& [key, value] : first.items()) keys.push_back(key);
    // A text stands right after its stored value; ScheduleText comes last because it tells of four
    // values: kind, hours, day and month.
    const std::vector<std::string> layoutOrder = {
        "Method",        "MethodText",  "Action",        "ActionText",  "MinBaud",
        "Enabled",       "EnabledText", "NextRun",       "LastRun",     "Days",
        "DaysText",      "Terminate",   "TerminateText", "Parameter",   "ScheduleKind",
        "IntervalHours", "DayOfMonth",  "Month",         "ScheduleText"};
    EXPECT_EQ(keys, layoutOrder);
}

TEST(EventJsonExport, RunStampsAsTextIsoDateAndWeekday) {
    struct Case {
        const char* name;
        long day;
        std::int32_t time;
        std::string text;
        Json iso;
        std::string weekday;
    };
    // Day numbers count from 2 January 1900 as 0, and the time is in seconds since midnight: 45296
    // is 12 x 3600 + 34 x 60 + 56. 65535 is kept for no date, and its ISO is null. A time of 86400
    // is one past the last second and is shown as midnight, while Time still gives the number
    // stored.
    const Case cases[] = {
        {"07/04/93 12:34:56", 34152, 45296, "07/04/93 12:34:56", "1993-07-04T12:34:56", "Sun"},
        {"leap day 1992", 33661, 0, "02/29/92 00:00:00", "1992-02-29T00:00:00", "Sat"},
        {"after 1999", 36584, 86399, "03/01/00 23:59:59", "2000-03-01T23:59:59", "Wed"},
        {"before 1980 has no weekday", 29218, 60, "12/31/79 00:01:00", "1979-12-31T00:01:00", ""},
        {"day 0 is 2 January 1900", 0, 0, "01/02/00 00:00:00", "1900-01-02T00:00:00", ""},
        {"the last storable day", 65534, 3600, "06/05/79 01:00:00", "2079-06-05T01:00:00", "Mon"},
        {"no date", 65535, -1, "00/00/00 00:00:00", nullptr, ""},
        {"a time out of range", 34152, 86400, "07/04/93 00:00:00", "1993-07-04T00:00:00", "Sun"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EventRecord r;
        r.PutDayNumber(LastRunOffset, c.day);
        r.PutLong(LastRunOffset + RunStampTimeOffset, c.time);
        const Json stamp = Exported({r})["Events"][0]["LastRun"];
        EXPECT_EQ(stamp["Day"], c.day);
        EXPECT_EQ(stamp["Time"], c.time);
        EXPECT_EQ(stamp["Text"], c.text);
        EXPECT_EQ(stamp["ISO"], c.iso);
        EXPECT_EQ(stamp["Weekday"], c.weekday);
    }
}

// The texts of each event against the detail screen that shows it.
TEST(EventJsonExport, TextsAreTheOnesTheDetailScreenShows) {
    std::vector<EventRecord> events;
    const auto add = [&](int seed, int action, int method, int kind, int a, int days, int day, int month) {
        EventRecord r = PatternRecord(seed);
        r.PutCodeByte(ActionOffset, action);
        r.PutCodeByte(MethodOffset, method);
        r.PutCodeByte(ScheduleKindOffset, kind);
        r.PutCodeByte(IntervalHoursOffset, a);
        r.PutCodeByte(DaysOffset, days);
        r.PutCodeByte(DayOfMonthOffset, day);
        r.PutCodeByte(MonthOffset, month);
        // Enabled is 1 or 0 here and not 255, so the screen and the export must agree on how 1
        // reads; Terminate is 0 for every third event and 255 for the rest.
        r.PutCodeByte(EnabledOffset, seed % 2);
        r.PutCodeByte(TerminateOffset, seed % 3 == 0 ? 0 : 255);
        r.PutParameter("C:\\BBS\\EV" + std::to_string(seed) + ".BAT");
        events.push_back(r);
    };
    // The events run through hourly, daily, monthly and yearly schedules, and several codes lie
    // past the named ones: methods 3 and 9, actions 15 and 40, month 13 and schedule kind 9.
    add(1, 2, 0, HourlySchedule, 6, 0, 0, 0);
    add(2, 8, 1, HourlySchedule, 1, 0, 0, 0);
    add(3, 2, 2, DailySchedule, 0, 65, 0, 0);
    add(4, 14, 3, DailySchedule, 0, 0xFF, 0, 0);
    add(5, 5, 9, MonthlySchedule, 0, 0, 11, 0);
    add(6, 40, 1, YearlySchedule, 0, 0, 4, 7);
    add(7, 15, 0, YearlySchedule, 0, 0, 31, 13);
    add(8, 1, 0, 9, 0, 0, 0, 0);
    // One stamp is set to a leap day and one to no date, so both are compared with the screen as
    // well.
    SetStamp(events[1], LastRunOffset, "02/29/92", "23:59");
    events[2].PutDayNumber(NextRunOffset, NoDate);

    TempFolder folder;
    WriteEventFile(folder / "EVENT.3", events);
    WatchedSession s;
    // After the 3 and Enter for EVENT.3 the first event shows; each PgUp goes one event on, so
    // seven of them reach the eighth.
    s.Type("3\r").Keys(keys::PgUp, static_cast<int>(events.size()) - 1);
    ASSERT_FALSE(s.Run());
    const Json doc = Exported(events);
    for (std::size_t i = 0; i < events.size(); ++i) {
        SCOPED_TRACE(i + 1);
        // The first two keys are the 3 and the Enter, so the screen at key 2 + i is that of event
        // i + 1. The counter in row 6, such as 1/8, proves it before anything else is compared.
        const ScreenModel& screen = s.AtKey(2 + i);
        const Json& e = doc["Events"][i];
        ASSERT_EQ(Trimmed(screen.Text(6, 19, 11)),
                  std::to_string(i + 1) + "/" + std::to_string(events.size()));
        EXPECT_EQ(e["ActionText"], Trimmed(screen.Text(8, 19, 30)));
        EXPECT_EQ(e["MethodText"], Trimmed(screen.Text(10, 67, 6)));
        EXPECT_EQ(e["EnabledText"], Trimmed(screen.Text(6, 43, 3)));
        EXPECT_EQ(e["TerminateText"], Trimmed(screen.Text(8, 67, 9)));
        EXPECT_EQ(e["Parameter"]["Text"], Trimmed(screen.Text(19, 19, 55)));
        for (const auto& [name, row] : {std::pair{"LastRun", 13}, std::pair{"NextRun", 15}}) {
            const Json& stamp = e[name];
            EXPECT_EQ(stamp["Weekday"], Trimmed(screen.Text(row, 55, 3))) << name;
            const std::string text = stamp["Text"];
            // The screen has the date and the time in separate places: of "07/04/93 12:34:56"
            // characters 0-7 are compared with column 60 on and 9-13 with column 70 on. The
            // seconds are not compared.
            EXPECT_EQ(text.substr(0, 8), screen.Text(row, 60, 8)) << name;
            EXPECT_EQ(text.substr(9, 5), screen.Text(row, 70, 5)) << name;
        }
        // For a daily schedule the screen marks the days in column 22 of rows 12 to 18, so the
        // names beside the marks are gathered in the order of the rows and compared with the whole
        // DaysText list.
        if (events[i].CodeByte(ScheduleKindOffset) == DailySchedule) {
            EXPECT_EQ(e["ScheduleText"], "Daily");
            Json marked = Json::array();
            for (int d = 0; d < 7; ++d)
                if (screen.Text(12 + d, 22, 1) != " ") marked.push_back(Trimmed(screen.Text(12 + d, 25, 3)));
            EXPECT_EQ(e["DaysText"], marked);
        } else {
            EXPECT_EQ(e["ScheduleText"], Trimmed(screen.Text(12, 10, 34)));
        }
    }
}

// An event whose every field holds what no editor writes: each text alone would lose a byte.
EventRecord EveryFieldOdd() {
    EventRecord r;
    r.PutCodeByte(MethodOffset, 9);    // shows ERROR
    r.PutCodeByte(ActionOffset, 200);  // shows UNKNOWN EVENT TYPE
    r.PutLong(MinBaudOffset, 2400);    // has no text
    r.PutCodeByte(EnabledOffset, 1);   // shows YES, as 255 does
    r.PutDayNumber(NextRunOffset, NoDate);
    r.PutLong(NextRunOffset + RunStampTimeOffset, -1);  // no date, and a time besides
    r.PutDayNumber(LastRunOffset, 34152);
    r.PutLong(LastRunOffset + RunStampTimeOffset, 86400);  // out of range, shows midnight
    r.PutCodeByte(DaysOffset, 0xC1);                       // bit 7 belongs to no day
    r.PutCodeByte(TerminateOffset, 3);                     // shows Terminate, as 255 does
    r.PutParameter("NIGHTLY.BAT");
    r.PutCodeByte(ParameterTextOffset + 70, 0x5A);  // past the text
    r.PutCodeByte(ScheduleKindOffset, HourlySchedule);
    r.PutCodeByte(IntervalHoursOffset, 6);
    r.PutCodeByte(DayOfMonthOffset, 7);  // unused by an hourly schedule
    r.PutCodeByte(MonthOffset, 14);
    return r;
}

// Each shape of the export, imported, gives back every byte: the texts alone carry MinBaud and,
// beside a text, each stored value it would not give back; an event whose texts say it all
// carries only its texts and MinBaud.
TEST(EventJsonExport, EveryShapeImportsToTheSameBytes) {
    std::vector<EventRecord> events = {EventRecord{}, EveryFieldOdd(), ToldByItsTexts(PatternRecord(3))};
    for (unsigned seed = 300; seed < 360; ++seed) events.push_back(RandomBytes(seed));
    for (const JsonShape shape : {JsonShape::Both, JsonShape::Values, JsonShape::Texts}) {
        SCOPED_TRACE(static_cast<int>(shape));
        const std::string text = EventsToJson(events, shape);
        const JsonEvents back = EventsFromJson(text);
        // The message after << is built only when the check fails, so at(0) is not reached with an
        // empty list.
        ASSERT_EQ(back.problems, std::vector<JsonProblem>{}) << ProblemText(back.problems.at(0));
        EXPECT_EQ(back.events, events);
        // Exporting the records read back must give the same text: a shape neither gains nor loses
        // a field on the way round.
        EXPECT_EQ(EventsToJson(back.events, shape), text);
    }
    EventRecord plain = ToldByItsTexts(PatternRecord(3));
    plain.PutCodeByte(ActionOffset, RunBatchAction);  // whose Terminate is shown
    const Json texts = Json::parse(EventsToJson({EveryFieldOdd(), plain}, JsonShape::Texts));
    std::vector<std::string> beside, told;
    // Keys that end in Text and whole objects are passed over; the parts of the three objects are
    // added by the loops below under dotted names, which puts them last whatever their place in
    // the event.
    for (const auto& [key, value] : texts["Events"][0].items())
        if (!key.ends_with("Text") && !value.is_object()) beside.push_back(key);
    for (const auto& [key, value] : texts["Events"][0]["NextRun"].items()) beside.push_back("NextRun." + key);
    for (const auto& [key, value] : texts["Events"][0]["LastRun"].items()) beside.push_back("LastRun." + key);
    for (const auto& [key, value] : texts["Events"][0]["Parameter"].items())
        beside.push_back("Parameter." + key);
    // What is absent shows the rule as well: ScheduleKind and IntervalHours are missing because
    // "Every 6 hours" gives both, and NextRun.Day because 00/00/00 gives 65535. DayOfMonth 7 and
    // Month 14 stay, since an hourly text says nothing of them.
    EXPECT_EQ(beside,
              (std::vector<std::string>{"Method", "Action", "MinBaud", "Enabled", "Days", "Terminate",
                                        "DayOfMonth", "Month", "NextRun.Time", "NextRun.Text", "NextRun.ISO",
                                        "NextRun.Weekday", "LastRun.Time", "LastRun.Text", "LastRun.ISO",
                                        "LastRun.Weekday", "Parameter.Area", "Parameter.Text"}));
    for (const auto& [key, value] : texts["Events"][1].items())
        if (!key.ends_with("Text") && !value.is_object()) told.push_back(key);
    EXPECT_EQ(told, std::vector<std::string>{"MinBaud"});
}

TEST(EventJsonExport, ParameterBytesAsTheirScreenGlyphs) {
    EventRecord r;
    r.PutParameter(std::string("A\x01\x81\xDB", 4) + " Z");
    const Json p = Exported({r})["Events"][0]["Parameter"];
    // Length counts the bytes in the record, 6, while Text holds the characters of code page 437
    // for them in UTF-8, where three of them take more than one byte.
    EXPECT_EQ(p["Length"], 6);
    EXPECT_EQ(p["Text"], "A\u263A\u00FC\u2588 Z");
    // The first 12 digits are the six bytes of the text: 41 for A, then 01, 81 and db, 20 for the
    // blank and 5a for Z.
    EXPECT_EQ(p["Area"].get<std::string>().substr(0, 12),
              "4101"
              "81db"
              "205a");
}

// The text is nlohmann-json's writing of the document, every byte of it, escapes included, so
// that a text read and written again by any script that uses it comes back the same.
TEST(EventJsonExport, IsTheTextNlohmannJsonWritesForTheSameDocument) {
    std::vector<EventRecord> events;
    for (unsigned seed = 200; seed < 260; ++seed) events.push_back(RandomBytes(seed));
    EventRecord glyphs;
    // The length 9 is given because the first byte is a zero, where a plain literal would end. The
    // bytes take in the quote, the backslash, control characters and both ends of the upper half.
    glyphs.PutParameter(std::string("\x00\x01\x1f\"\\/\x7f\x80\xff", 9));
    events.push_back(glyphs);
    const std::string text = EventsToJson(events);
    // Parsing into the ordered document keeps the fields in place, so a difference in indent,
    // order or escape shows up here.
    EXPECT_EQ(Json::parse(text).dump(2) + "\n", text);
    EXPECT_EQ(EventsToJson({}), Json({{"Format", EventsFormat}, {"Events", Json::array()}}).dump(2) + "\n");
    // The loop stops at 0x7F because a single byte above it is not UTF-8, which dump refuses by
    // throwing.
    for (int c = 0; c < 0x80; ++c) {
        const std::string one(1, static_cast<char>(c));
        ASSERT_EQ(Quoted(one), Json(one).dump()) << c;
    }
}

// Each byte of a record is one stored value's, so the stored values alone hold the record; each
// text stands for stored values of its own event; no two fields share a name.
TEST(EventJsonFields, StoredValuesCoverEveryByteOnceAndEveryTextShowsOne) {
    // Counts, for each byte of the record, the stored values that claim it; exactly 1 everywhere
    // means that no byte is left out and no two values overlap.
    std::array<int, RecordSize> owners{};
    std::set<std::string> names;
    for (const JsonField& f : EventJsonFields()) {
        SCOPED_TRACE(std::string(f.name));
        EXPECT_TRUE(names.insert(std::string(f.name)).second);
        EXPECT_EQ(IsText(f.kind), f.show != nullptr);
        EXPECT_EQ(IsText(f.kind), f.read != nullptr);
        // The width each kind must have: 1 byte, a 4-byte number, a 2-byte day or the 79 bytes of
        // the area. A text kind gets 0 and so claims nothing in the loop below.
        const int width = f.kind == FieldKind::Byte        ? 1
                          : f.kind == FieldKind::Long      ? 4
                          : f.kind == FieldKind::DayNumber ? 2
                          : f.kind == FieldKind::Area      ? ParameterAreaSize
                                                           : 0;
        if (!IsText(f.kind)) {
            EXPECT_EQ(f.width, width);
        }
        // at() throws if a field reaches past the end of the record.
        for (int i = 0; i < width; ++i) ++owners.at(static_cast<std::size_t>(f.offset + i));
    }
    for (int i = 0; i < RecordSize; ++i) EXPECT_EQ(owners[static_cast<std::size_t>(i)], 1) << "byte " << i;
    for (const JsonField& f : EventJsonFields()) {
        if (IsText(f.kind)) {
            // A text has no bytes of its own, but its offset must lead to a byte that a stored
            // value holds.
            EXPECT_EQ(owners.at(static_cast<std::size_t>(f.offset)), 1) << f.name;
        }
    }
    for (const JsonField& f : EventJsonFields()) EXPECT_EQ(names.count(std::string(f.Group())), 0u) << f.name;
}

// ---- import: events given in part ----

TEST(EventJsonImport, AnEventGivenByItsTextsAlone) {
    // Texts may be shorter than those exported: 12:34 without seconds is taken as 12:34:00.
    // LastRun is given by its ISO form alone, which carries both day and time. An empty DaysText
    // is a value too: no day.
    const Json handWritten = {
        {"ActionText", "Run a batch file"},
        {"MethodText", "Soft"},
        {"EnabledText", "YES"},
        {"TerminateText", "Terminate"},
        {"NextRun", {{"Text", "07/04/93 12:34"}}},
        {"LastRun", {{"ISO", "1900-01-02T00:00:59"}}},
        {"DaysText", Json::array()},
        {"Parameter", {{"Text", "C:\\BBS\\NIGHTLY.BAT"}}},
        {"ScheduleText", "Every 6 hours"},
        {"MinBaud", 0},  // which has no text
    };
    const JsonEvents got = EventsFromJson(Json({{"Events", {handWritten}}}).dump());
    ASSERT_EQ(got.problems, std::vector<JsonProblem>{});
    ASSERT_EQ(got.events.size(), 1u);
    // Starts as zeros, so Days, DayOfMonth and Month, which are not set here, are expected to be
    // 0. 45240 is 12 x 3600 + 34 x 60.
    EventRecord want;
    want.PutCodeByte(ActionOffset, RunBatchAction);
    want.PutCodeByte(MethodOffset, 1);
    want.PutCodeByte(EnabledOffset, Yes);
    want.PutCodeByte(TerminateOffset, Yes);
    want.PutDayNumber(NextRunOffset, 34152);
    want.PutLong(NextRunOffset + RunStampTimeOffset, 45240);
    want.PutDayNumber(LastRunOffset, 0);
    want.PutLong(LastRunOffset + RunStampTimeOffset, 59);
    want.PutParameter("C:\\BBS\\NIGHTLY.BAT");
    want.PutCodeByte(ScheduleKindOffset, HourlySchedule);
    want.PutCodeByte(IntervalHoursOffset, 6);
    EXPECT_EQ(got.events[0], want);
}

// A stamp text keeps two digits of the year: 1980-2079 first, then the 1900-1979 date that a day
// number can hold where the later one cannot be held.
TEST(EventJsonImport, StampTextsPlaceTwoDigitYears) {
    // Of two digits, 80 to 99 are the 1900s and 00 to 79 the 2000s, so 01/02/00 is 2 January 2000
    // and not day 0. 5 June 2079 is the last day a number can hold, 65534; the next number, 65535,
    // means no date, so 06/06/79 falls back to 1979.
    const std::pair<std::string, long> cases[] = {
        {"01/01/80 00:00", 29219},
        {"12/31/99 00:00", 36523},
        {"01/02/00 00:00", 36525},
        {"06/05/79 00:00", 65534},
        {"06/06/79 00:00", DayNumberOfDate({1979, 6, 6})},
        {"12/31/79 00:00", 29218},
        {"00/00/00 00:00", 65535},
    };
    for (const auto& [text, day] : cases) {
        SCOPED_TRACE(text);
        const JsonEvents got = Imported(Document({{{"NextRun", {{"Text", text}}}}}));
        ASSERT_EQ(got.problems, std::vector<JsonProblem>{});
        EXPECT_EQ(got.events.at(0).DayNumberAt(NextRunOffset), static_cast<unsigned>(day));
    }
}

TEST(EventJsonImport, ScheduleTextsGiveEveryScheduleValue) {
    struct Case {
        Json event;
        int kind, hours, days, day, month;
    };
    // The texts shown for odd values are read back too: "Every 0 hour" gives 0 hours, ERR gives
    // 13, the first month past the twelve, and a text that ends after "of " gives month 0. 11st is
    // the program's own spelling of the eleventh.
    const Case cases[] = {
        {{{"ScheduleText", "Every 1 hour"}}, HourlySchedule, 1, 0, 0, 0},
        {{{"ScheduleText", "Every 0 hour"}}, HourlySchedule, 0, 0, 0, 0},
        {{{"ScheduleText", "Daily"}, {"DaysText", {"Sun", "Sat"}}}, DailySchedule, 0, 65, 0, 0},
        {{{"ScheduleText", "Monthly, on the 11st"}}, MonthlySchedule, 0, 0, 11, 0},
        {{{"ScheduleText", "Yearly, on the 4th of July"}}, YearlySchedule, 0, 0, 4, 7},
        {{{"ScheduleText", "Yearly, on the 40th of ERR"}}, YearlySchedule, 0, 0, 40, 13},
        {{{"ScheduleText", "Yearly, on the 1st of "}}, YearlySchedule, 0, 0, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.event.dump());
        const JsonEvents got = Imported(Document({c.event}));
        ASSERT_EQ(got.problems, std::vector<JsonProblem>{});
        const EventRecord& r = got.events.at(0);
        // All five are checked in each case, so a value that the text does not use must come out
        // as 0.
        EXPECT_EQ(r.CodeByte(ScheduleKindOffset), c.kind);
        EXPECT_EQ(r.CodeByte(IntervalHoursOffset), c.hours);
        EXPECT_EQ(r.CodeByte(DaysOffset), c.days);
        EXPECT_EQ(r.CodeByte(DayOfMonthOffset), c.day);
        EXPECT_EQ(r.CodeByte(MonthOffset), c.month);
    }
}

TEST(EventJsonImport, AnEventGivenByItsStoredValuesAlone) {
    std::vector<Json> values;
    std::vector<EventRecord> want;
    for (unsigned seed = 100; seed < 110; ++seed) {
        // Random bytes include values that no editor gives; the import takes whatever the record
        // can hold.
        want.push_back(RandomBytes(seed));
        Json e = Exported({want.back()})["Events"][0];
        for (const char* text :
             {"MethodText", "ActionText", "EnabledText", "DaysText", "TerminateText", "ScheduleText"})
            e.erase(text);
        // The Text, ISO and Weekday of the stamps are dropped as well, since each is derived from
        // Day and Time.
        for (const char* stamp : {"NextRun", "LastRun"})
            for (const char* text : {"Text", "ISO", "Weekday"}) e[stamp].erase(text);
        e["Parameter"].erase("Text");
        values.push_back(e);
    }
    const JsonEvents got = EventsFromJson(Json({{"Events", values}}).dump());
    EXPECT_EQ(got.problems, std::vector<JsonProblem>{});
    EXPECT_EQ(got.events, want);
}

// A stored value given neither itself nor by a text that stands for it is missing: the line
// names the event and the field, and what would give it. A weekday says nothing of its day;
// the Parameter's text gives its length and its area (zero past the text).
TEST(EventJsonImport, AFieldGivenNeitherAsValueNorAsTextIsMissing) {
    // Completing an empty event gives each stored value as zero and no text, the base from which
    // the cases take fields away.
    const Json whole = Complete(Json::object());
    const auto without = [&](std::initializer_list<const char*> names, Json add = Json::object()) {
        Json e = whole;
        for (const char* name : names) {
            const std::string n(name);
            const auto dot = n.find('.');
            // A dotted name takes one part out of its group and leaves the rest of the group
            // standing.
            if (dot == std::string::npos) {
                e.erase(n);
            } else {
                e[n.substr(0, dot)].erase(n.substr(dot + 1));
            }
        }
        for (const auto& [key, value] : add.items()) {
            if (value.is_object()) {
                // Parts are added one by one; setting e[key] to the whole object would throw away
                // the parts that are to stay.
                for (const auto& [part, v] : value.items()) e[key][part] = v;
            } else {
                e[key] = value;
            }
        }
        return e;
    };
    struct Case {
        const char* name;
        Json event;
        std::vector<JsonProblem> want;
    };
    // The message lists the stored value first and then the texts that would give it, so Weekday
    // is not offered for a stamp. A null ISO does give a stamp: it stands for no date. "Every 0
    // hour" gives all four schedule values, which is why none of them is reported there.
    const Case cases[] = {
        {"the whole of it", whole, {}},
        {"a method", without({"Method"}), {{2, "Method", "missing; give Method or MethodText"}}},
        {"a method by its text", without({"Method"}, {{"MethodText", "Flex"}}), {}},
        {"MinBaud, which has no text", without({"MinBaud"}), {{2, "MinBaud", "missing; give MinBaud"}}},
        {"a time",
         without({"NextRun.Time"}),
         {{2, "NextRun.Time", "missing; give NextRun.Time, NextRun.Text or NextRun.ISO"}}},
        {"a stamp by its weekday",
         without({"LastRun.Day", "LastRun.Time"}, {{"LastRun", {{"Weekday", ""}}}}),
         {{2, "LastRun.Day", "missing; give LastRun.Day, LastRun.Text or LastRun.ISO"},
          {2, "LastRun.Time", "missing; give LastRun.Time, LastRun.Text or LastRun.ISO"}}},
        {"a stamp by its ISO form",
         without({"LastRun.Day", "LastRun.Time"}, {{"LastRun", {{"ISO", nullptr}}}}),
         {}},
        {"the area",
         without({"Parameter.Area"}),
         {{2, "Parameter.Area", "missing; give Parameter.Area or Parameter.Text"}}},
        {"the parameter by its text",
         without({"Parameter.Area", "Parameter.Length"}, {{"Parameter", {{"Text", ""}}}}),
         {}},
        {"the schedule by its text",
         without({"ScheduleKind", "IntervalHours", "DayOfMonth", "Month"},
                 {{"ScheduleText", "Every 0 hour"}}),
         {}},
        {"days and their kind",
         without({"Days", "ScheduleKind"}),
         {{2, "Days", "missing; give Days or DaysText"},
          {2, "ScheduleKind", "missing; give ScheduleKind or ScheduleText"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The event under test comes second, after a whole one, so its number must be 2, and the
        // good first event must not come back either when there is a fault.
        const JsonEvents got = EventsFromJson(Json({{"Events", {whole, c.event}}}).dump());
        EXPECT_EQ(got.problems, c.want);
        EXPECT_EQ(got.events.size(), c.want.empty() ? 2u : 0u);
    }
    // An empty event lacks every stored value: one line each.
    const JsonEvents empty = EventsFromJson(R"({"Events": [{}]})");
    // 16 stored values: nine single bytes, MinBaud, a day and a time for each of the two stamps,
    // and the Parameter's length and area.
    EXPECT_EQ(empty.problems.size(), 16u);
    EXPECT_EQ(ProblemText(empty.problems.at(0)), "event 1, Method: missing; give Method or MethodText");
}

// ---- import: agree or refuse ----

TEST(EventJsonImport, AValueAndItsTextMustAgree) {
    struct Case {
        const char* name;
        Json event;
        std::string field;  // empty: they agree
    };
    // Agreement is judged by what the value is shown as, not by one fixed number a text: Enabled 1
    // goes with YES though YES alone would be stored as 255, and Days 0xC1 goes with Sun and Sat,
    // its bit 7 belonging to no day. A time text without seconds means second 0, so 45240 agrees
    // with 12:34, while 45241 does not agree with 12:34:00.
    const Case cases[] = {
        {"method", {{"Method", 1}, {"MethodText", "Soft"}}, ""},
        {"method", {{"Method", 1}, {"MethodText", "Flex"}}, "MethodText"},
        {"method past the table", {{"Method", 9}, {"MethodText", "ERROR"}}, ""},
        {"action", {{"Action", 14}, {"ActionText", "Node Mail Run"}}, ""},
        {"action", {{"Action", 13}, {"ActionText", "Node Mail Run"}}, "ActionText"},
        {"enabled 1 reads as yes", {{"Enabled", 1}, {"EnabledText", "YES"}}, ""},
        {"enabled", {{"Enabled", 0}, {"EnabledText", "YES"}}, "EnabledText"},
        {"terminate", {{"Action", 2}, {"Terminate", 0}, {"TerminateText", "Shell"}}, ""},
        {"terminate", {{"Action", 2}, {"Terminate", 255}, {"TerminateText", "Shell"}}, "TerminateText"},
        {"terminate unused", {{"Action", 5}, {"TerminateText", "Terminate"}}, "TerminateText"},
        {"days, bit 7 aside", {{"Days", 0xC1}, {"DaysText", {"Sun", "Sat"}}}, ""},
        {"days", {{"Days", 1}, {"DaysText", {"Mon"}}}, "DaysText"},
        {"schedule", {{"ScheduleKind", 0}, {"IntervalHours", 6}, {"ScheduleText", "Every 6 hours"}}, ""},
        {"schedule",
         {{"ScheduleKind", 0}, {"IntervalHours", 5}, {"ScheduleText", "Every 6 hours"}},
         "ScheduleText"},
        {"schedule kind", {{"ScheduleKind", 2}, {"ScheduleText", "Every 0 hour"}}, "ScheduleText"},
        {"stamp text", {{"NextRun", {{"Day", 34152}, {"Time", 45240}, {"Text", "07/04/93 12:34"}}}}, ""},
        {"stamp text",
         {{"NextRun", {{"Day", 34152}, {"Time", 45240}, {"Text", "07/05/93 12:34"}}}},
         "NextRun.Text"},
        {"stamp time",
         {{"NextRun", {{"Day", 34152}, {"Time", 45241}, {"Text", "07/04/93 12:34:00"}}}},
         "NextRun.Text"},
        {"stamp ISO", {{"LastRun", {{"Day", 34152}, {"ISO", "1993-07-04T00:00:00"}}}}, ""},
        {"stamp ISO", {{"LastRun", {{"Day", 34151}, {"ISO", "1993-07-04T00:00:00"}}}}, "LastRun.ISO"},
        {"no date has no ISO", {{"LastRun", {{"Day", 65535}, {"ISO", nullptr}}}}, ""},
        {"no date has no ISO",
         {{"LastRun", {{"Day", 65535}, {"ISO", "2079-06-05T00:00:00"}}}},
         "LastRun.ISO"},
        {"text and ISO",
         {{"LastRun", {{"Text", "07/04/93 00:00"}, {"ISO", "1993-07-05T00:00:00"}}}},
         "LastRun.Text"},
        {"weekday", {{"LastRun", {{"Day", 34152}, {"Weekday", "Sun"}}}}, ""},
        {"weekday", {{"LastRun", {{"Day", 34152}, {"Weekday", "Mon"}}}}, "LastRun.Weekday"},
        {"parameter", {{"Parameter", {{"Length", 2}, {"Text", "AB"}}}}, ""},
        {"parameter", {{"Parameter", {{"Length", 1}, {"Text", "AB"}}}}, "Parameter.Text"},
        {"parameter area",
         {{"Parameter", {{"Length", 1}, {"Area", "42" + std::string(156, '0')}, {"Text", "A"}}}},
         "Parameter.Text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.event.dump());
        // An event of zeros goes first; the fault must be told for event 2 and still empty the
        // whole result.
        const JsonEvents got = Imported(Document({Json::object(), c.event}));
        if (c.field.empty()) {
            EXPECT_EQ(got.problems, std::vector<JsonProblem>{});
            EXPECT_EQ(got.events.size(), 2u);
            continue;
        }
        ASSERT_EQ(got.problems.size(), 1u);
        EXPECT_EQ(got.problems[0].event, 2);
        EXPECT_EQ(got.problems[0].field, c.field);
        EXPECT_NE(got.problems[0].message.find("does not agree"), std::string::npos)
            << got.problems[0].message;
        EXPECT_TRUE(got.events.empty());
    }
}

// The line names the field each text disagrees with: a stored value given, another text that gave
// the value, or a value left out; and says what the event shows.
TEST(EventJsonImport, ADisagreementNamesBothFields) {
    // The field named is the one whose value caused the clash: IntervalHours and not ScheduleKind
    // for "Every 6 hours", the ISO form where it and the Text both give a stamp, and Action for a
    // Terminate that is shown as "Not used". In the case with TerminateText alone, Action 0 comes
    // from Complete.
    const std::pair<Json, std::string> cases[] = {
        {{{"Method", 1}, {"MethodText", "Flex"}},
         "MethodText: \"Flex\" does not agree with Method 1, shown as \"Soft\"; change or drop one of them"},
        {{{"ScheduleKind", 0}, {"IntervalHours", 5}, {"ScheduleText", "Every 6 hours"}},
         "ScheduleText: \"Every 6 hours\" does not agree with IntervalHours 5, shown as \"Every 5 hours\"; "
         "change or drop one of them"},
        {{{"LastRun", {{"Text", "07/04/93 00:00"}, {"ISO", "1993-07-05T00:00:00"}}}},
         "LastRun.Text: \"07/04/93 00:00\" does not agree with LastRun.ISO \"1993-07-05T00:00:00\", shown as "
         "\"07/05/93 00:00:00\"; change or drop one of them"},
        {{{"Action", 5}, {"TerminateText", "Terminate"}},
         "TerminateText: \"Terminate\" does not agree with Action 5, shown as \"Not used\"; change or drop "
         "one of them"},
        {{{"TerminateText", "Shell"}},
         "TerminateText: \"Shell\" does not agree with Action 0, shown as \"Not used\"; "
         "change or drop one of them"},
        {{{"NextRun", {{"Day", 34152}, {"Weekday", "Mon"}}}},
         "NextRun.Weekday: \"Mon\" does not agree with NextRun.Day 34152, shown as \"Sun\"; change or drop "
         "one of them"},
        {{{"Days", 1}, {"DaysText", {"Mon"}}},
         "DaysText: [\"Mon\"] does not agree with Days 1, shown as [\"Sun\"]; change or drop one of them"},
    };
    for (const auto& [event, line] : cases) {
        SCOPED_TRACE(event.dump());
        const JsonEvents got = Imported(Document({event}));
        ASSERT_EQ(got.problems.size(), 1u);
        EXPECT_EQ(ProblemText(got.problems[0]), "event 1, " + line);
    }
}

// ---- import: strict checking ----

TEST(EventJsonImport, EachFaultNamesItsEventAndField) {
    struct Case {
        const char* name;
        std::string text;  // the Events list's second element, or the whole text when it starts with '!'
        int event;
        std::string field;
        std::string says;
    };
    // Limits are tried one step outside: 256 for a byte, 65536 for a day, 2147483648 for a signed
    // 32-bit time. 80 characters are one more than the area holds. A break between two events is
    // told for the event that should come next, here the third, since a whole one is put before
    // the case's own.
    const Case cases[] = {
        {"byte too large", R"({"Method": 256})", 2, "Method", "256 is outside 0-255"},
        {"negative byte", R"({"Month": -1})", 2, "Month", "-1 is outside 0-255"},
        {"day too large", R"({"NextRun": {"Day": 65536}})", 2, "NextRun.Day", "outside 0-65535"},
        {"time too large", R"({"LastRun": {"Time": 2147483648}})", 2, "LastRun.Time", "outside"},
        {"baud too small", R"({"MinBaud": -2147483649})", 2, "MinBaud", "outside"},
        {"length too large", R"({"Parameter": {"Length": 300}})", 2, "Parameter.Length", "outside 0-255"},
        {"not a number", R"({"Action": "2"})", 2, "Action", "whole number"},
        {"a fraction", R"({"Days": 1.5})", 2, "Days", "whole number"},
        {"unknown field", R"({"Colour": 1})", 2, "Colour", "unknown field"},
        {"unknown part", R"({"NextRun": {"Hour": 1}})", 2, "NextRun.Hour", "unknown field"},
        {"given twice", R"({"Method": 1, "Method": 1})", 2, "Method", "given twice"},
        {"not an object", R"([1])", 2, "", "object"},
        {"area too short", R"({"Parameter": {"Area": "41"}})", 2, "Parameter.Area", "158 hexadecimal digits"},
        {"area not hex", R"({"Parameter": {"Area": ")" + std::string(157, '0') + R"(g"}})", 2,
         "Parameter.Area", "hexadecimal"},
        {"text too long", R"({"Parameter": {"Text": ")" + std::string(80, 'x') + R"("}})", 2,
         "Parameter.Text", "79"},
        {"no code page byte", R"({"Parameter": {"Text": "5 €"}})", 2, "Parameter.Text", "€"},
        {"unknown method", R"({"MethodText": "Fast"})", 2, "MethodText", "not a method"},
        {"unknown action", R"({"ActionText": "Make tea"})", 2, "ActionText", "not an action"},
        {"enabled text", R"({"EnabledText": "yes"})", 2, "EnabledText", "neither YES nor NO"},
        {"weekday name", R"({"DaysText": ["Sunday"]})", 2, "DaysText", "not one of"},
        {"schedule text", R"({"ScheduleText": "Every other day"})", 2, "ScheduleText", "not a schedule"},
        {"schedule month", R"({"ScheduleText": "Yearly, on the 4th of Juli"})", 2, "ScheduleText",
         "not a schedule"},
        {"schedule hours", R"({"ScheduleText": "Every 256 hours"})", 2, "ScheduleText", "not a schedule"},
        {"schedule day", R"({"ScheduleText": "Monthly, on the 300th"})", 2, "ScheduleText", "not a schedule"},
        {"stamp not an object", R"({"NextRun": 5})", 2, "NextRun", "object of fields"},
        {"stamp text", R"({"NextRun": {"Text": "13/01/93 00:00"}})", 2, "NextRun.Text",
         "not a date and time"},
        {"stamp hour", R"({"NextRun": {"Text": "01/01/93 24:00"}})", 2, "NextRun.Text",
         "not a date and time"},
        {"ISO day", R"({"NextRun": {"ISO": "1993-02-30T00:00:00"}})", 2, "NextRun.ISO",
         "not a date and time"},
        {"ISO before the first day", R"({"NextRun": {"ISO": "1900-01-01T00:00:00"}})", 2, "NextRun.ISO",
         "not a date and time"},
        {"ISO after the last day", R"({"NextRun": {"ISO": "2079-06-06T00:00:00"}})", 2, "NextRun.ISO",
         "not a date and time"},
        {"text of the wrong type", R"({"EnabledText": true})", 2, "EnabledText", "must be a text"},
        {"broken inside an event", R"({"Method": 1, "Action": })", 2, "Action", "broken JSON"},
        {"broken between events", R"({} {})", 3, "", "broken JSON"},
        {"!not an object", "[]", 0, "", "one JSON object"},
        {"!no events", R"({"Format": "KALOMER events 1"})", 0, "Events", "list of events"},
        {"!unknown top field", R"({"Events": [], "Node": 1})", 0, "Node", "unknown field"},
        {"!other format", R"({"Format": "other", "Events": []})", 0, "Format", "is not"},
        {"!broken at the top", R"({"Events": [)", 1, "", "broken JSON"},
        {"!not JSON at all", "EVENT.1", 0, "", "broken JSON"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An event that is JSON is made whole, so that only its own fault is said; one that
        // breaks the text, or gives a field twice, is said before any event is read.
        const bool ofTheText = c.says == "broken JSON" || c.says == "given twice";
        // Json::parse would throw on a broken text and fold a field given twice into one, so those
        // cases go in as written. The line runs for the cases with '!' too, whose text must
        // therefore parse unless broken JSON is what they expect.
        const std::string event = ofTheText ? c.text : Complete(Json::parse(c.text)).dump();
        const std::string text = c.name[0] == '!' ? c.text
                                                  : R"({"Format": "KALOMER events 1", "Events": [)" +
                                                        Complete(Json::object()).dump() + ", " + event + "]}";
        const JsonEvents got = EventsFromJson(text);
        EXPECT_TRUE(got.events.empty());
        // Exactly one problem: a second line for the same fault would be as wrong as none. The
        // message looks at the second problem only when there is one.
        ASSERT_EQ(got.problems.size(), 1u) << (got.problems.size() > 1 ? ProblemText(got.problems[1]) : "");
        EXPECT_EQ(got.problems[0].event, c.event);
        EXPECT_EQ(got.problems[0].field, c.field);
        EXPECT_NE(got.problems[0].message.find(c.says), std::string::npos) << got.problems[0].message;
    }
}

TEST(EventJsonImport, EveryFaultIsReportedAndNothingIsGivenBack) {
    const JsonEvents got =
        Imported(Document({Json::parse(R"({"Method": 300})"), Json::parse(R"({"Action": 1})"),
                           Json::parse(R"({"Colour": 2, "Month": 13.5})")}));
    // Event 2 has no fault, yet it is not given back. Problems come in the order of the events,
    // and within event 3 the unknown field comes before the fraction, as in the text.
    const std::vector<JsonProblem> want = {{1, "Method", "300 is outside 0-255"},
                                           {3, "Colour", "unknown field"},
                                           {3, "Month", "must be a whole number"}};
    EXPECT_EQ(got.problems, want);
    EXPECT_TRUE(got.events.empty());
    EXPECT_EQ(ProblemText(got.problems[0]), "event 1, Method: 300 is outside 0-255");
    // Event 0 and an empty field leave out the part of the line in front of the message.
    EXPECT_EQ(ProblemText({0, "", "broken JSON"}), "broken JSON");
}

// What the text itself gives (an unknown field's name, a character without a byte) may hold
// control characters: the line names them as JSON writes them, so it stays one line and sends
// nothing to a terminal.
TEST(EventJsonImport, ControlCharactersOfTheTextAreNamedEscaped) {
    const JsonEvents got =
        Imported(Document({Json::parse(R"({"a\nb": 1, "Parameter": {"Text": "\u001b[31m"}})")}));
    ASSERT_EQ(got.problems.size(), 2u);
    // The problem keeps the name as the text gave it, with a real line feed; the name is escaped
    // when ProblemText makes the line.
    EXPECT_EQ(got.problems[0].field, "a\nb");
    EXPECT_EQ(ProblemText(got.problems[0]), "event 1, a\\nb: unknown field");
    EXPECT_EQ(ProblemText(got.problems[1]),
              "event 1, Parameter.Text: the character \\u001b has no byte in code page 437");
    // 0x7F is escaped here although JSON would let it stand as it is.
    EXPECT_EQ(ProblemText({0, "\x7f\t", "x"}), "\\u007f\\t: x");
}

TEST(EventJsonImport, AtMostAFullTable) {
    const auto events = [](int n) {
        return Document(std::vector<Json>(static_cast<std::size_t>(n), Complete(Json::object())));
    };
    const JsonEvents full = Imported(events(MaxEvents));
    EXPECT_EQ(full.problems, std::vector<JsonProblem>{});
    EXPECT_EQ(full.events.size(), static_cast<std::size_t>(MaxEvents));
    // One event over the limit: the problem names the first event that is too many and the list,
    // and none of the events that would have fitted is kept.
    const JsonEvents over = Imported(events(MaxEvents + 1));
    ASSERT_EQ(over.problems.size(), 1u);
    EXPECT_EQ(over.problems[0].event, MaxEvents + 1);
    EXPECT_EQ(over.problems[0].field, "Events");
    EXPECT_TRUE(over.events.empty());
    // An empty list is no fault, so a caller tells success by the problems and not by whether
    // there are events.
    const JsonEvents none = Imported(events(0));
    EXPECT_TRUE(none.problems.empty());
    EXPECT_TRUE(none.events.empty());
}

// A byte order mark before the text is taken; an integer past 64 bits is a floating-point number,
// so not a whole one.
TEST(EventJsonImport, AByteOrderMarkAndNumbersPast64Bits) {
    const std::vector<EventRecord> events = {PatternRecord(1), PatternRecord(2)};
    const JsonEvents marked = EventsFromJson("\xef\xbb\xbf" + EventsToJson(events));
    EXPECT_EQ(marked.problems, std::vector<JsonProblem>{});
    EXPECT_EQ(marked.events, events);
    std::string zero = Complete(Json{{"Method", 0}}).dump();
    // Method is the first field, as it was there before Complete added the rest, so cutting after
    // the first comma leaves the other fields and the closing brace, ready to follow a Method
    // written by hand.
    zero = zero.substr(zero.find(',') + 1);  // the fields after the Method
    const JsonEvents big =
        EventsFromJson(R"({"Events": [{"Method": 1, )" + zero + R"(, {"Method": 18446744073709551616, )" +
                       zero + R"(, {"Method": 300, )" + zero + R"(], "Format": 1e20})");
    // 18446744073709551616 is 2 to the 64th, one more than an unsigned 64-bit integer holds. The
    // Format is told first though it stands last in the text.
    const std::vector<JsonProblem> want = {{0, "Format", "1E20 is not \"KALOMER events 1\""},
                                           {2, "Method", "must be a whole number"},
                                           {3, "Method", "300 is outside 0-255"}};
    EXPECT_EQ(big.problems, want);
}

// Where the text breaks: the event counts from 1 in the Events list, the field is the path inside
// it; outside the list the path starts at the document. The parser's line and column are said.
TEST(EventJsonImport, ABrokenTextIsNamedWhereItBreaks) {
    struct Case {
        const char* name;
        std::string text;
        int event;
        std::string field;
        std::string says;  // the start of the message
    };
    // The column is that of the character that does not fit: {"Events": [ has 12 characters, so
    // the text breaks at column 13. Items of a list inside an event count from 0, so the missing
    // day after "Sun" is DaysText.1, while events count from 1. After a trailing comma the field
    // is still the last one read.
    const Case cases[] = {
        {"an empty text", "", 0, "", "broken JSON at line 1, column 1"},
        {"not JSON", "EVENT.1", 0, "", "broken JSON at line 1, column 1"},
        {"cut off in the list", R"({"Events": [)", 1, "", "broken JSON at line 1, column 13"},
        {"a value missing", "{\"Events\": [{},\n {\"Method\": 1, \"Action\": }]}", 2, "Action",
         "broken JSON at line 2, column 26"},
        {"inside a stamp", R"({"Events": [{"NextRun": {"Day": 1, "Time": x}}]})", 1, "NextRun.Time",
         "broken JSON"},
        {"in a list of weekdays", R"({"Events": [{"DaysText": ["Sun", ]}]})", 1, "DaysText.1", "broken JSON"},
        {"between events", R"({"Events": [{} {}]})", 2, "", "broken JSON"},
        {"after the document", R"({"Events": []} x)", 0, "", "broken JSON"},
        {"outside the events", R"({"Format": tru})", 0, "Format", "broken JSON"},
        {"a broken escape", R"({"Events": [{"MethodText": "\q"}]})", 1, "MethodText", "broken JSON"},
        {"a lone surrogate", R"({"Events": [{"MethodText": "\ud800x"}]})", 1, "MethodText", "broken JSON"},
        {"bytes that are no UTF-8", "{\"Events\": [{\"MethodText\": \"\xff\"}]}", 1, "MethodText",
         "broken JSON"},
        {"an overlong UTF-8 form", "{\"Events\": [{\"MethodText\": \"\xc0\x80\"}]}", 1, "MethodText",
         "broken JSON"},
        {"a control character in a text", "{\"Events\": [{\"MethodText\": \"a\tb\"}]}", 1, "MethodText",
         "broken JSON"},
        {"a trailing comma", R"({"Events": [{"Method": 1,}]})", 1, "Method", "broken JSON"},
        {"a leading zero", R"({"Events": [{"Method": 01}]})", 1, "Method", "broken JSON"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const JsonEvents got = EventsFromJson(c.text);
        EXPECT_TRUE(got.events.empty());
        ASSERT_EQ(got.problems.size(), 1u) << (got.problems.size() > 1 ? ProblemText(got.problems[1]) : "");
        EXPECT_EQ(got.problems[0].event, c.event);
        EXPECT_EQ(got.problems[0].field, c.field);
        // Only the start is compared; what the parser adds behind it is left free.
        EXPECT_EQ(got.problems[0].message.substr(0, c.says.size()), c.says) << got.problems[0].message;
    }
}

// Every field given twice is named, in any object, however it is spelled, among few fields or
// many; then nothing else is said of the events.
TEST(EventJsonImport, EveryFieldGivenTwiceIsNamed) {
    const JsonEvents twice = EventsFromJson(
        R"({"Events": [{"Method": 1, "Method": 2}, {"NextRun": {"Day": 1, "Day": 1}}, {"Colour": 1}], "Events": []})");
    // The unknown Colour of event 3 is not told, and the second Events list, which lies outside
    // any event, comes as event 0.
    const std::vector<JsonProblem> want = {
        {1, "Method", "given twice"}, {2, "NextRun.Day", "given twice"}, {0, "Events", "given twice"}};
    EXPECT_EQ(twice.problems, want);
    EXPECT_TRUE(twice.events.empty());

    std::string whole = Complete(Json::object()).dump();
    whole.pop_back();  // the fields of a whole event, and more to come
    // many is a text left open after its 40 extra fields; each case that uses it adds a last field
    // and closes the object, the list and the document. The extra fields take the number of names
    // in one object well past that of a normal event.
    std::string many = R"({"Events": [)" + whole + ", ";
    for (int i = 0; i < 40; ++i) many += "\"k" + std::to_string(i) + "\": 1, ";
    struct Case {
        const char* name;
        std::string text;
        std::vector<JsonProblem> want;
    };
    const Case cases[] = {
        {"once escaped", R"({"Events": [{"Method": 1, "M\u0065thod": 2}]})", {{1, "Method", "given twice"}}},
        {"inside a value given twice",
         R"({"Events": [{"NextRun": {"Day": 1}, "NextRun": {"ISO": "a", "ISO": {"b": 1, "b": 2}, "Day": 2}}]})",
         {{1, "NextRun", "given twice"},
          {1, "NextRun.ISO", "given twice"},
          {1, "NextRun.ISO.b", "given twice"}}},
        {"outside the events", R"([{"Method": 1, "Method": 2}])", {{0, "0.Method", "given twice"}}},
        {"one of the first fields, past them", many + "\"k3\": 2}]}", {{1, "k3", "given twice"}}},
        {"the last of many", many + "\"k39\": 2}]}", {{1, "k39", "given twice"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EventsFromJson(c.text).problems, c.want);
    }
    // Many distinct fields are each only unknown.
    const JsonEvents distinct = EventsFromJson(many + "\"k40\": 2}]}");
    // k0 to k40 make 41 problems; the fields of the whole event add none.
    ASSERT_EQ(distinct.problems.size(), 41u);
    EXPECT_EQ(distinct.problems.back(), (JsonProblem{1, "k40", "unknown field"}));
}

// The largest text of one object of many fields with one given twice, as a script gone wrong
// might write it, is refused for that field alone.
TEST(EventJsonImport, AFieldGivenTwiceAmongHalfAMillionIsNamed) {
    std::string text = R"({"Events": [{)";
    int keys = 0;
    while (text.size() < MaxJsonBytes - 64) text += "\"" + std::to_string(keys++) + "\":1,";
    // Field 17 is already there from the loop. With six digits a field takes 11 bytes, so the loop
    // overshoots its mark by less than that, and the 64 bytes it leaves free hold the overshoot
    // and this ending. At 4 MiB that makes some 391000 fields.
    text += "\"17\":1}]}";
    // Past the limit the text would be refused for its length and the test would not reach the
    // repeated field.
    ASSERT_LE(text.size(), MaxJsonBytes);
    ASSERT_GT(keys, 350000);
    const JsonEvents got = EventsFromJson(text);
    EXPECT_EQ(got.problems, (std::vector<JsonProblem>{{1, "17", "given twice"}}));
}

// Events need four levels; the limit is far above that and far below what any stack would bear.
TEST(EventJsonImport, ValuesNestedPastTheLimitAreAFaultOfTheText) {
    const auto nested = [](int levels, const std::string& inner = "") {
        return std::string(static_cast<std::size_t>(levels), '[') + inner +
               std::string(static_cast<std::size_t>(levels), ']');
    };
    std::string objects;
    for (int i = 0; i < 100000; ++i) objects += R"({"a": )";
    objects += "1" + std::string(100000, '}');
    struct Case {
        const char* name;
        std::string text;
        int event;
        std::string field;
    };
    // The document itself is the first level, so MaxJsonDepth lists inside it are one too many.
    // The field is the first name below the event or the document: NextRun and not NextRun.Text,
    // and the index 0 for a bare list. The text cut off deep down is refused for its depth, not
    // for its missing end.
    const Case cases[] = {
        {"one level more", R"({"Zzz": )" + nested(MaxJsonDepth) + "}", 0, "Zzz"},
        {"a hundred thousand levels", R"({"Zzz": )" + nested(100000) + R"(, "Events": []})", 0, "Zzz"},
        {"inside an event", R"({"Events": [{}, {"DaysText": )" + nested(50000) + "}]}", 2, "DaysText"},
        {"inside a stamp", R"({"Events": [{"NextRun": {"Text": )" + nested(30) + "}}]}", 1, "NextRun"},
        {"cut off deep down", std::string(200000, '['), 0, "0"},
        {"objects", objects, 0, "a"},
    };
    const std::string says = "nested deeper than " + std::to_string(MaxJsonDepth) + " levels; events need 4";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const JsonEvents got = EventsFromJson(c.text);
        ASSERT_EQ(got.problems.size(), 1u);
        EXPECT_EQ(got.problems[0], (JsonProblem{c.event, c.field, says}));
    }
}

// A text past the size limit is refused for its length before it is parsed; one nested past the
// depth limit (here as deep as once crashed the import) is a fault of the text.
TEST(EventJsonImport, TextsPastTheLimitsAreRefused) {
    std::string longest = R"({"Events": []})";
    // Blanks after the document are still valid JSON, so the length alone separates the accepted
    // text from the one with one blank more.
    longest.resize(MaxJsonBytes, ' ');
    const JsonEvents atLimit = EventsFromJson(longest);
    EXPECT_TRUE(atLimit.problems.empty());
    const JsonEvents over = EventsFromJson(longest + " ");
    ASSERT_EQ(over.problems.size(), 1u);
    EXPECT_EQ(ProblemText(over.problems[0]), "longer than 4 MiB, the most a JSON text of events may be");

    const auto nestedText = [](int levels) {
        return R"({"Zzz":)" + std::string(static_cast<std::size_t>(levels), '[') +
               std::string(static_cast<std::size_t>(levels), ']') + R"(,"Events":[]})";
    };
    // One object and 15 lists make 16 levels, just within the limit, so only the unknown name Zzz
    // is at fault.
    const JsonEvents deepest = EventsFromJson(nestedText(MaxJsonDepth - 1));
    EXPECT_EQ(deepest.problems, (std::vector<JsonProblem>{{0, "Zzz", "unknown field"}}));
    const std::string deep = nestedText(100000);
    const JsonEvents nested = EventsFromJson(deep);
    ASSERT_EQ(nested.problems.size(), 1u);
    EXPECT_EQ(ProblemText(nested.problems[0]), "Zzz: nested deeper than 16 levels; events need 4");
}

}  // namespace kalomer::test
