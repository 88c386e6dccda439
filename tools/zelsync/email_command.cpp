// `zelsync email`: one e-mail session between the phone simulator's store and a Maildir.
#include "tools/zelsync/email_command.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/zelsync/email_session.h"
#include "tools/zelsync/host_email.h"

namespace {

// Prints the help text to stdout for --help and to stderr after a usage error.
void printUsage(std::FILE* out) {
    std::fputs(
        "usage: zelsync email --phone DIR --maildir DIR --pair PHONEFOLDER=PCFOLDER [--pair ...]\n"
        "                     [--wbxml|--xml] [--slow] [--phone-max-msg-size BYTES] [--trace DIR]\n"
        "                     [--obex pair|unix] [--obex-packet BYTES]\n"
        "       zelsync email --obex-line PATH --maildir DIR --pair PHONEFOLDER=PCFOLDER [...]\n"
        "       zelsync email --host [--connection ID] --maildir DIR --pair PHONEFOLDER=PCFOLDER [...]\n"
        "  One synchronisation between the simulated phone's store in DIR (see `phonesim`) and the\n"
        "  Maildir++ at DIR. Each --pair synchronises a phone folder (\"Inbox/Work\") with a PC folder\n"
        "  (\"Inbox/Work\" in the default store, or \"Mailbox/Inbox/Work\"). The filter limits come from\n"
        "  \"EmailSyncFilter.dat\" in the data directory (500 KB, 30 days, 500 KB when it is missing).\n"
        "  --slow makes the PC alert a slow sync (else two-way; the phone falls back to slow itself\n"
        "  when the two have never synchronised). --trace keeps every message of the session in DIR.\n"
        "  --obex reaches the phone through its OBEX server front over a socket pair or a Unix\n"
        "  socket, as a phone on a cable is reached (else in-process); --obex-packet sets the\n"
        "  line's packet size (255..65535, default 65535). --obex-line reaches a phone served\n"
        "  elsewhere (`phonesim serve`) on its Unix socket or serial line (a pseudo-terminal).\n"
        "  --host reaches the phone as the e-mail program does: through the main program's stand-in\n"
        "  (`zelwork`, on the session bus), its connection manager, the connection's port and OBEX;\n"
        "  --connection picks the connection (else the first phone listed for e-mail).\n"
        "  Exit status 0 only when the session succeeded.\n",
        out);
}

// Turns the alert code the PC sent into words for the report. Codes 200 to 205 have names; any
// other code, such as one from a session that never alerted, prints "not run".
const char* alertName(int alert) {
    switch (alert) {
        case 200:
            return "two-way";
        case 201:
            return "slow";
        case 202:
            return "one-way from the phone";
        case 203:
            return "refresh from the phone";
        case 204:
            return "one-way from the PC";
        case 205:
            return "refresh from the PC";
        default:
            return "not run";
    }
}

// Prints one line per direction. For example, a label of "to the phone:" is padded to 13 columns
// so the counts line up under each other.
void printCounters(const char* label, const zelsync::DirectionCounters& c) {
    std::printf("    %-13s %d added, %d replaced, %d deleted, %d moved, %d failed\n", label, c.done.added,
                c.done.replaced, c.done.deleted, c.done.moved, c.failed);
}

}  // namespace

// Exit status is 0 for --help and for a completed session, 2 for bad arguments, and 1 when the
// session fails or reports an error.
int RunEmailCommand(int argc, char** argv) {
    zelsync::EmailSessionOptions options;
    bool throughHost = false;
    int32_t connection = -1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option that needs a value but comes last fails its value check and falls through to
        // the unexpected-argument branch.
        const bool hasValue = i + 1 < argc;
        if (arg == "--help" || arg == "-h") {
            printUsage(stdout);
            return 0;
        } else if (arg == "--phone" && hasValue) {
            options.phoneDir = argv[++i];
        } else if (arg == "--maildir" && hasValue) {
            options.maildir = argv[++i];
        } else if (arg == "--pair" && hasValue) {
            const std::string pair = argv[++i];
            const size_t eq = pair.find('=');
            // The pair is split at the first '='. A missing '=' or an empty side is rejected:
            // "Inbox=" fails because eq + 1 equals the length. "a=b=c" is accepted as phone "a"
            // and PC "b=c".
            if (eq == std::string::npos || eq == 0 || eq + 1 == pair.size()) {
                std::fprintf(stderr, "zelsync email: --pair wants PHONEFOLDER=PCFOLDER, not \"%s\"\n", pair.c_str());
                return 2;
            }
            options.pairings.push_back({pair.substr(0, eq), pair.substr(eq + 1)});
        } else if (arg == "--wbxml") {
            options.wbxml = true;
        } else if (arg == "--xml") {
            options.wbxml = false;
        } else if (arg == "--trace" && hasValue) {
            options.traceDir = argv[++i];
        } else if (arg == "--slow") {
            options.syncType = SYNC_SLOW;
        } else if (arg == "--phone-max-msg-size" && hasValue) {
            // Text that is not a number reads as 0, which falls below 1024 and is rejected.
            const long size = std::strtol(argv[++i], nullptr, 10);
            if (size < 1024 || size > 16L * 1024 * 1024) {
                std::fprintf(stderr, "zelsync email: --phone-max-msg-size wants 1024..16777216 bytes\n");
                return 2;
            }
            options.phone.maxMsgSize = static_cast<uint32_t>(size);
        } else if (arg == "--obex" && hasValue) {
            const std::string line = argv[++i];
            if (line != "pair" && line != "unix") {
                std::fprintf(stderr, "zelsync email: --obex wants pair or unix, not \"%s\"\n", line.c_str());
                return 2;
            }
            // --obex and --obex-line both set the reach, so whichever comes last wins.
            options.reach = line == "pair" ? zelsync::PhoneReach::kObexSocketPair : zelsync::PhoneReach::kObexUnixSocket;
        } else if (arg == "--obex-line" && hasValue) {
            options.reach = zelsync::PhoneReach::kObexLine;
            options.obexLine = argv[++i];
        } else if (arg == "--host") {
            throughHost = true;
        } else if (arg == "--connection" && hasValue) {
            // Stays -1 unless given; -1 lets the host path pick the first phone listed for e-mail.
            connection = static_cast<int32_t>(std::strtol(argv[++i], nullptr, 10));
            if (connection < 0) {
                std::fprintf(stderr, "zelsync email: --connection wants a connection id\n");
                return 2;
            }
        } else if (arg == "--obex-packet" && hasValue) {
            // Same check as the message size: non-numeric text reads as 0 and is rejected below
            // 255.
            const long size = std::strtol(argv[++i], nullptr, 10);
            if (size < 255 || size > 65535) {
                std::fprintf(stderr, "zelsync email: --obex-packet wants 255..65535 bytes\n");
                return 2;
            }
            options.obexPacketSize = static_cast<uint16_t>(size);
        } else {
            std::fprintf(stderr, "zelsync email: unexpected argument \"%s\"\n", arg.c_str());
            printUsage(stderr);
            return 2;
        }
    }
    // A phone directory is needed only when the phone is reached in process or over a local OBEX
    // pair or socket. --obex-line and --host reach a phone that keeps its own store.
    if ((options.phoneDir.empty() && options.reach != zelsync::PhoneReach::kObexLine && !throughHost) ||
        options.maildir.empty() || options.pairings.empty()) {
        std::fprintf(stderr,
                     "zelsync email: --phone (or --obex-line or --host), --maildir and at least one --pair are needed\n");
        printUsage(stderr);
        return 2;
    }

    // The host path takes the connection id; the direct path ignores it.
    const zelsync::EmailSessionReport report =
        throughHost ? zelsync::RunEmailSessionThroughHost(options, connection) : zelsync::RunEmailSession(options);
    // Set after the session has run, only so that the report below treats a host session like a
    // phone served elsewhere.
    if (throughHost)
        options.reach = zelsync::PhoneReach::kTransport;
    // A non-empty error means the session could not be run at all, so no per-pairing report is
    // printed.
    if (!report.error.empty()) {
        std::fprintf(stderr, "zelsync email: %s\n", report.error.c_str());
        return 1;
    }
    // A phone served elsewhere reports its own side (sync type, message counts) itself.
    const bool phoneElsewhere =
        options.reach == zelsync::PhoneReach::kObexLine || options.reach == zelsync::PhoneReach::kTransport;
    // Counters are printed even when the session later turns out to have failed, so partial work
    // stays visible.
    for (const zelsync::PairingReport& pairing : report.pairings) {
        std::printf("  phone %s <-> PC %s (%s sync)\n", pairing.remoteUri.c_str(), pairing.pairing.pcFolder.c_str(),
                    phoneElsewhere ? "the phone's" : alertName(pairing.alert));
        printCounters("to the phone:", pairing.toPhone);
        printCounters("to the PC:", pairing.toPc);
        if (!pairing.storeError.empty())
            std::printf("    PC store:     %s\n", pairing.storeError.c_str());
    }
    // Only a syncResult of 1 counts as success.
    if (report.syncResult != 1) {
        std::string storeError;
        // Only the first pairing's store error is kept, prefixed with its PC folder, for example
        // "Inbox/Work: " followed by the error.
        for (const zelsync::PairingReport& pairing : report.pairings) {
            if (storeError.empty() && !pairing.storeError.empty())
                storeError = pairing.pairing.pcFolder + ": " + pairing.storeError;
        }
        // A phone-side error takes precedence over a PC store error. With neither, the PC itself
        // ended the session.
        const std::string why = !report.phone.error.empty() ? "the phone: " + report.phone.error
                                : !storeError.empty()       ? "the PC's store " + storeError
                                                            : "the PC ended the session (ZEL_DEBUG=1 shows its diagnostics)";
        std::printf("session failed: %s\n", why.c_str());
        return 1;
    }
    // For a phone served elsewhere the local simulator counters are not filled, so the message
    // counts are left out.
    if (phoneElsewhere) {
        std::printf("session completed\n");
        return 0;
    }
    // The counts come from the simulated phone: messagesIn are the messages it received from the
    // PC, messagesOut the ones it sent back.
    std::printf("session completed: %d SyncML messages to the phone, %d back\n", report.phone.messagesIn,
                report.phone.messagesOut);
    return 0;
}
