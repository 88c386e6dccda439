/*
 * Runs the host's console commands. SplitCommand breaks a line into words, and Execute dispatches
 * on the first word to the host (phones, connections and handed-over objects), to the host window
 * or to starting a process, with every outcome said through m_say. Phones given on the program's
 * command line come in through AttachFromSpec as comma-separated specs. Execute returns false only
 * for "quit", and an empty line is ignored.
 */
#include "tools/zelwork/host_console.h"

#include <charconv>
#include <cstdlib>

#include "platform/suite/class_id.h"
#include "platform/win/locations.h"
#include "platform/win/process_start.h"
#include "platform/win/window_messages.h"

namespace zelwork {
namespace {

// Base 0 lets strtoll take decimal, "0x" hex or leading-zero octal: "0x1A" gives 26, while "12ab"
// fails because text is left after the number.
bool parseNumber(const std::string& text, long long* value) {
    if (text.empty())
        return false;
    char* end = nullptr;
    *value = std::strtoll(text.c_str(), &end, 0);
    return end != nullptr && *end == '\0';
}

// A connection number: decimal, 32 bits.
bool parseConnection(const std::string& text, uint32_t* connection) {
    // from_chars reads plain decimal only, so the whole text must be used up: "4294967296" is out
    // of range, and "", "+5" and "5x" are refused.
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, *connection);
    return error == std::errc() && stop == end;
}

// The connection object host lies beside this program; elsewhere it is looked up in PATH.
std::filesystem::path objectHostProgram() {
    // The error_code overload makes a failing check fall back to the PATH name instead of
    // throwing.
    const std::filesystem::path beside = platform::ProgramFolder() / "linkwell";
    std::error_code ec;
    return std::filesystem::is_regular_file(beside, ec) ? beside : std::filesystem::path("linkwell");
}

}  // namespace

// A quote toggles quoting and is dropped, and it marks a word as started, so "" yields an empty
// word and a "b c"d yields "a" and "b cd". An unclosed quote runs to the end of the line.
std::vector<std::string> SplitCommand(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    bool quoted = false;
    for (char c : line) {
        if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if ((c == ' ' || c == '\t' || c == '\r' || c == '\n') && !quoted) {
            if (inWord)
                words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words.push_back(word);
    return words;
}

// Splits on every comma: "COM3,a=1,b=2" gives the line "COM3" and the settings "a=1" and "b=2".
// Even an empty spec yields one part, so front() always has an element.
bool HostConsole::AttachFromSpec(const std::string& spec) {
    std::vector<std::string> parts;
    size_t from = 0;
    for (size_t comma; (comma = spec.find(',', from)) != std::string::npos; from = comma + 1)
        parts.push_back(spec.substr(from, comma - from));
    parts.push_back(spec.substr(from));
    const std::string line = parts.front();
    parts.erase(parts.begin());
    return attach(line, parts);
}

// Settings are applied in order onto the defaults for the line; the first bad setting, or a failed
// attach, stops with a single "attach failed" line.
bool HostConsole::attach(const std::string& line, const std::vector<std::string>& settings) {
    LineSpec spec;
    if (platform::Status s = ParseLineSpec(line, &spec); !s) {
        m_say("attach failed: " + s.reason());
        return false;
    }
    PhoneConfig config = DefaultPhoneConfig(spec);
    for (const std::string& setting : settings) {
        if (platform::Status s = ApplyPhoneSetting(setting, &config); !s) {
            m_say("attach failed: " + s.reason());
            return false;
        }
    }
    int32_t id = 0;
    if (platform::Status s = m_host.Attach(config, &id); !s) {
        m_say("attach failed: " + s.reason());
        return false;
    }
    m_say("phone " + std::to_string(id) + " attached on " + spec.path + ": " + config.properties["Model Name"] +
          ", IMEI " + config.properties["IMEI"]);
    return true;
}

// The words are COMMAND HWND MESSAGE [WPARAM [LPARAM]]; values that are left out stay 0, so "post
// 0x1234 NAME" sends wParam 0 and lParam 0. All numbers go through parseNumber, so hex is
// accepted.
void HostConsole::message(bool send, const std::vector<std::string>& words) {
    long long hwnd = 0;
    long long wParam = 0;
    long long lParam = 0;
    if (words.size() < 3 || words.size() > 5 || !parseNumber(words[1], &hwnd) ||
        (words.size() > 3 && !parseNumber(words[3], &wParam)) ||
        (words.size() > 4 && !parseNumber(words[4], &lParam))) {
        m_say("usage: " + words[0] + " HWND MESSAGE [WPARAM [LPARAM]]");
        return;
    }
    const UINT message = HostWindow::MessageByName(words[2]);
    // MessageByName gives 0 for a name it does not know.
    if (message == 0) {
        m_say("no such message: " + words[2]);
        return;
    }
    const HWND target = static_cast<HWND>(hwnd);
    if (send) {
        const platform::SendOutcome out =
            platform::SendMessageEx(target, message, static_cast<WPARAM>(wParam), static_cast<LPARAM>(lParam));
        m_say(out.delivered ? words[2] + " answered " + std::to_string(out.result)
                            : words[2] + " not delivered: window " + words[1] + " is gone");
        return;
    }
    m_say(platform::PostMessage(target, message, static_cast<WPARAM>(wParam), static_cast<LPARAM>(lParam))
              ? words[2] + " posted to " + words[1]
              : words[2] + " not posted: window " + words[1] + " is gone");
}

void HostConsole::startObjectHost(const std::vector<std::string>& words) {
    uint32_t connection = 0;
    // The class id defaults to kConnectionProbeClassId when only a connection is given, and it is
    // validated either way.
    const std::string classId = words.size() == 3 ? words[2] : platform::suite::kConnectionProbeClassId;
    if (words.size() < 2 || words.size() > 3 || !parseConnection(words[1], &connection) ||
        !platform::suite::ClassIdFromString(classId)) {
        m_say("usage: host CONNECTION [{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}]");
        return;
    }
    // The connection is opened before linkwell starts, so it is already open when the new process
    // asks for it.
    m_host.OpenConnection(connection);
    const platform::ProcessStartResult started =
        platform::StartProcess(objectHostProgram(), {"CID:" + std::to_string(connection), "CLSID:" + classId});
    m_say(started.status ? "linkwell for connection " + std::to_string(connection) + " started as pid " +
                               std::to_string(started.pid)
                         : "cannot start linkwell: " + started.status.reason());
}

void HostConsole::callObject(const std::string& command, const std::string& word) {
    uint32_t connection = 0;
    if (!parseConnection(word, &connection)) {
        m_say("usage: " + command + " CONNECTION");
        return;
    }
    const std::string number = std::to_string(connection);
    // Null when no object has been handed over for this connection.
    const std::unique_ptr<platform::suite::IHandedOverObject> object = m_host.HandedOverObjectFor(connection);
    if (object == nullptr) {
        m_say("connection " + number + " has no object");
        return;
    }
    // Execute passes only "call" or "dismiss", so anything other than "dismiss" is treated as
    // "call".
    if (command == "dismiss") {
        const platform::suite::SuiteResult r = object->Quit();
        m_say(r == platform::suite::kSuiteOk ? "connection " + number + ": its host quits"
                                             : "connection " + number + ": quit not answered (" + std::to_string(r) + ")");
        return;
    }
    platform::suite::ProbeDescription probe;
    const platform::suite::SuiteResult r = object->Describe(&probe);
    m_say(r == platform::suite::kSuiteOk
              ? "connection " + number + " answered: connection " + std::to_string(probe.connection) + ", pid " +
                    std::to_string(probe.pid) + ", class " + probe.classId
              : "connection " + number + " did not answer (" + std::to_string(r) + ")");
}

bool HostConsole::Execute(const std::string& line) {
    const std::vector<std::string> words = SplitCommand(line);
    if (words.empty())
        return true;
    const std::string& command = words[0];
    if (command == "quit")
        return false;
    if (command == "phones") {
        const std::vector<PhoneSummary> phones = m_host.Phones();
        if (phones.empty())
            m_say("no phone attached");
        for (const PhoneSummary& p : phones)
            m_say("phone " + std::to_string(p.connectionId) + " on " + p.line + ": " + p.model + ", IMEI " + p.imei +
                  (p.held ? " (held by a program)" : ""));
    } else if (command == "attach" && words.size() >= 2) {
        (void)attach(words[1], std::vector<std::string>(words.begin() + 2, words.end()));
    } else if (command == "detach" && words.size() == 2) {
        long long id = 0;
        // A bad number and an unknown id both report "no phone", using the word as it was typed.
        m_say(parseNumber(words[1], &id) && m_host.Detach(static_cast<int32_t>(id)) ? "phone " + words[1] + " detached"
                                                                                    : "no phone " + words[1]);
    } else if (command == "start" && words.size() >= 2) {
        std::vector<std::string> args(words.begin() + 2, words.end());
        // The host window's handle is added as the last argument, "WND:<handle>", after the words
        // the user typed.
        args.push_back("WND:" + std::to_string(m_window.handle()));
        const platform::ProcessStartResult started = platform::StartProcess(words[1], args);
        m_say(started.status ? "started " + words[1] + " as pid " + std::to_string(started.pid)
                             : "cannot start " + words[1] + ": " + started.status.reason());
    } else if (command == "post" || command == "send") {
        message(command == "send", words);
    } else if ((command == "busy" || command == "show") && words.size() == 2 &&
               (words[1] == "on" || words[1] == "off")) {
        const bool on = words[1] == "on";
        command == "busy" ? m_window.setBusy(on) : m_window.setShowChildren(on);
        m_say(command + " " + words[1]);
    } else if (command == "objects") {
        const std::vector<HandedOverObject> objects = m_host.HandedOver();
        if (objects.empty())
            m_say("no object handed over");
        for (const HandedOverObject& o : objects)
            m_say("connection " + std::to_string(o.connection) + ": " + o.classId + " at " + o.owner + " " + o.path);
    } else if (command == "host") {
        startObjectHost(words);
    } else if ((command == "call" || command == "dismiss") && words.size() == 2) {
        callObject(command, words[1]);
    } else {
        // A known command given the wrong number of words also lands here, for example "detach"
        // without an id.
        m_say("unknown command: " + line +
              " (phones, attach, detach, start, post, send, busy, show, host, objects, call, dismiss, quit)");
    }
    return true;
}

}  // namespace zelwork
