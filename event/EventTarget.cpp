/*
 * Turns what the user gave, a node number or the path of an event file, into a target with path,
 * node and, on failure, a problem text. ResolveTarget sends an operand of digits alone to the
 * search by node and anything else to ResolveFile, then puts the file found by either way through
 * the same last checks. The remaining functions parse names and numbers or word messages about
 * folders.
 */
#include "event/EventTarget.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <vector>

#include "base/Outcome.h"
#include "event/FileStore.h"
#include "event/NodeList.h"
#include "files/FileIdentity.h"
#include "files/FileServices.h"

namespace kalomer {

namespace {

// The file an EVENT.n path names, with node n: as given, or the one spelled otherwise in its
// folder when nothing is under the name as given.
EventTarget ResolveFile(std::string_view operand, const std::string& folder) {
    EventTarget t;
    std::string path(operand);
    // Only a relative path is put under the folder; one starting with a slash stands as given.
    if (!folder.empty() && !path.empty() && path.front() != '/')
        path = (folder.back() == '/' ? folder : folder + "/") + path;
    t.path = t.subject = path;
    const std::string name = NameOf(path);
    const std::string dir = path.substr(0, path.size() - name.size());  // with its "/", or empty
    t.node = NodeOfFileName(name);
    if (t.node < 0) {
        t.problem = reason::NotAnEventFileName;
        return t;
    }
    if (t.node > HighestNode) {
        t.problem = reason::BadNode;
        return t;
    }
    struct stat st {};
    // lstat looks at the name itself, so a link whose target is gone still counts as present and
    // no other spelling is looked for.
    if (lstat(path.c_str(), &st) != 0) {
        if (auto other = FindEntry(dir, name, false)) t.path = t.subject = dir + *other;
    }
    return t;
}

}  // namespace

bool AllDigits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// Expects digits only, and at least one, since stoi throws on an empty string. Leading zeros go
// first, so 0007 is 7 and 000 is 0. More than three digits left give a number just above the
// limit, which callers refuse as a bad node, and stoi never meets a value too large for an int.
int NodeValue(std::string_view digits) {
    while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
    if (digits.size() > 3) return HighestNode + 1;
    return std::stoi(std::string(digits));
}

// The stem matches in any case: EVENT.12 gives 12, while event. and event.1a give -1. A result
// above HighestNode is possible and left to the caller to refuse.
int NodeOfFileName(std::string_view name) {
    constexpr std::string_view Stem = "event.";
    if (name.size() <= Stem.size()) return -1;
    for (std::size_t i = 0; i < Stem.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(name[i])) != Stem[i]) return -1;
    const std::string_view digits = name.substr(Stem.size());
    return AllDigits(digits) ? NodeValue(digits) : -1;
}

// The list /a:/b:/a gives "the current folder, /a, /b and /", each place named once.
std::string SearchedPlaces(const std::string& pathList) {
    std::vector<std::string> places = {"the current folder"};
    for (std::size_t at = 0; at < pathList.size();) {
        const std::size_t colon = std::min(pathList.find(':', at), pathList.size());
        const std::string entry = pathList.substr(at, colon - at);
        // An empty entry ends the list: of /a::/b only /a is named.
        if (entry.empty()) break;
        if (std::find(places.begin(), places.end(), entry) == places.end()) places.push_back(entry);
        at = colon + 1;
    }
    std::string text;
    for (const std::string& place : places) text += (text.empty() ? "" : ", ") + place;
    return text + " and /";
}

std::string FolderProblem(const std::string& folder) {
    struct stat st {};
    // stat follows links, so a link to a folder passes as a folder.
    if (stat(folder.c_str(), &st) != 0) return errno == ENOENT ? "no such folder" : std::strerror(errno);
    if (!S_ISDIR(st.st_mode)) return "not a folder";
    return {};
}

EventTarget ResolveTarget(std::string_view operand, const EventSearch& search) {
    EventTarget t;
    if (!AllDigits(operand)) {
        t = ResolveFile(operand, search.folder);
        if (!t.Found()) return t;
        if (CountFiles(t.path) == 0) {
            t.problem = reason::NotFound;
            return t;
        }
    } else {
        t.node = NodeValue(operand);
        if (t.node > HighestNode) {
            t.subject = std::string(operand);
            t.problem = reason::BadNode;
            return t;
        }
        const bool found = LocateEventPath(std::to_string(t.node), search, t.path);
        // Set before the result is tested, so that a NotFound target also carries its subject.
        t.subject = t.path;
        if (!found) {
            t.problem = reason::NotFound;
            return t;
        }
    }
    // The link check runs only for a path that passed the first test, and its text becomes the
    // problem as it is.
    if (IsNotAPlainFile(t.path)) t.problem = reason::NotAPlainFile;
    else if (std::string why = UnsafeLink(t.path); !why.empty()) t.problem = std::move(why);
    return t;
}

}  // namespace kalomer
