// phonesim: looks at and changes a phone's e-mail store from the shell.
//
//   phonesim init DIR [FOLDER...]      create the store (and folders, "Inbox/Work" nests)
//   phonesim list DIR                  folders and messages with LUIDs and subjects
//   phonesim add DIR FOLDER FILE.eml   store a message in a folder
//   phonesim delete DIR LUID           delete a message (or a folder with its content)
//   phonesim move DIR LUID FOLDER      move a message or folder into another folder
//   phonesim mkdir DIR FOLDER          create a folder
//   phonesim rmdir DIR FOLDER          remove an empty folder
//   phonesim flag DIR LUID +read|-read|+flagged|-flagged|+replied|-replied|+forwarded|-forwarded...
//                                      change a message's flags as the phone's user would
//   phonesim folder-info DIR           print the folder description
//   phonesim serve DIR --socket PATH | --pty [LINK]
//                                      serve the phone's OBEX front on a line (obex_serve_command.h)
//
// Exit status 0 on success; 1 with one line on stderr for bad input; 2 for usage.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/atomic_file.h"
#include "tools/phonesim/message_subject.h"
#include "tools/phonesim/obex_serve_command.h"
#include "tools/phonesim/phone_store.h"

namespace {

using phonesim::PhoneStore;

// Upper bound on a message file that add will read: 64 × 1024 × 1024 = 67,108,864 bytes. A larger
// file is refused from its size alone, before any of it is read.
constexpr size_t kMaxMessageFile = 64u * 1024u * 1024u;

// Prints the synopsis to stderr and returns 2, the usage exit status, so run and main can simply
// return its value.
int usage() {
    std::fputs(
        "usage: phonesim init DIR [FOLDER...]\n"
        "       phonesim list DIR\n"
        "       phonesim add DIR FOLDER FILE.eml\n"
        "       phonesim delete DIR LUID\n"
        "       phonesim move DIR LUID FOLDER\n"
        "       phonesim mkdir DIR FOLDER\n"
        "       phonesim rmdir DIR FOLDER\n"
        "       phonesim flag DIR LUID (+|-)(read|flagged|replied|forwarded)...\n"
        "       phonesim folder-info DIR\n"
        "       phonesim serve DIR (--socket PATH | --pty [LINK]) [--max-packet BYTES] [--once]\n",
        stderr);
    return 2;
}

// Writes one failure line with the "phonesim: " prefix to stderr and returns 1, so a caller can
// end with return error(...).
int error(const std::string& text) {
    std::fprintf(stderr, "phonesim: %s\n", text.c_str());
    return 1;
}

// The folder path as typed: surrounding slashes are dropped ("/Inbox/" is "Inbox").
std::string folderArg(std::string path) {
    // Leading slashes are removed one at a time, so "//Inbox" also becomes "Inbox". An argument
    // made only of slashes ends up empty, and the callers' IsValidFolderPath or FindFolder check
    // then decides its fate.
    while (!path.empty() && path.front() == '/') {
        path.erase(path.begin());
    }
    while (!path.empty() && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

// Runs one store command, where args[0] is always DIR. Every command's argument count is checked
// before any work is done, so the later reads of args[1] and args[2] stay in range.
int run(const std::string& command, const std::vector<std::string>& args) {
    auto argc = args.size();
    // The counts include DIR. For example, "add" needs exactly 3 (DIR FOLDER FILE), "flag" needs
    // at least 3 (DIR, LUID and one change) and "init" needs at least 1. Any other command, or any
    // other count, goes to usage with status 2.
    const bool known = (command == "init" && argc >= 1) || (command == "list" && argc == 1) ||
                       (command == "add" && argc == 3) || (command == "delete" && argc == 2) ||
                       (command == "move" && argc == 3) || (command == "mkdir" && argc == 2) ||
                       (command == "rmdir" && argc == 2) || (command == "folder-info" && argc == 1) ||
                       (command == "flag" && argc >= 3);
    if (!known) {
        return usage();
    }
    // Every command except init needs the .phonesim marker directory to exist already. This way a
    // mistyped DIR is reported instead of being opened.
    if (command != "init" && !std::filesystem::is_directory(args[0] + "/.phonesim")) {
        return error("no phone store in " + args[0] + " (use phonesim init)");
    }
    std::unique_ptr<PhoneStore> store;
    // The store is opened for every command, init included. For init with no folder arguments,
    // this Open is the only store call made before the "ready" line.
    if (platform::Status s = PhoneStore::Open(args[0], &store); !s) {
        return error(s.reason());
    }

    if (command == "init") {
        // Each further argument is a folder path. EnsureFolderPath gets a null LUID output because
        // init prints no LUIDs. The first invalid or failing name stops the loop, and folders made
        // before it remain.
        for (size_t i = 1; i < argc; ++i) {
            const std::string path = folderArg(args[i]);
            if (!PhoneStore::IsValidFolderPath(path)) {
                return error("invalid folder name: " + args[i]);
            }
            if (platform::Status s = store->EnsureFolderPath(path, nullptr); !s) {
                return error(s.reason());
            }
        }
        std::printf("phone store ready in %s\n", args[0].c_str());
        return 0;
    }
    if (command == "list") {
        // Items are printed in the order Items() returns them. Each item is indented two spaces
        // per slash in its path, so "Inbox/Work" sits one level deeper than "Inbox".
        for (const phonesim::StoreItem& item : store->Items()) {
            const size_t depth = static_cast<size_t>(std::count(item.path.begin(), item.path.end(), '/'));
            const std::string indent(depth * 2, ' ');
            if (item.kind == phonesim::ItemKind::kFolder) {
                std::printf("%s%s/  [%s]\n", indent.c_str(), item.name.c_str(), item.luid.c_str());
            } else {
                std::string mime;
                // A message that cannot be read is listed as "(no subject)" instead of failing the
                // whole listing.
                std::string subject = store->ReadMessage(item.luid, &mime).ok() ? phonesim::MessageSubject(mime) : "";
                if (subject.empty()) {
                    subject = "(no subject)";
                }
                std::printf("%s%s  %s%s\n", indent.c_str(), item.luid.c_str(), subject.c_str(),
                            item.flags.read ? "" : "  (unread)");
            }
        }
        return 0;
    }
    if (command == "add") {
        // AddMessage takes the folder's LUID, not its path, so the path is resolved here first. A
        // missing folder is reported with the argument as it was typed.
        const phonesim::StoreItem* folder = store->FindFolder(folderArg(args[1]));
        if (folder == nullptr) {
            return error("no folder " + args[1]);
        }
        const std::string parent = folder->luid;
        std::error_code ec;
        // The size is checked before reading, so an oversize file is refused without being loaded.
        // A set ec means file_size itself failed, for example because the file does not exist.
        const auto size = std::filesystem::file_size(args[2], ec);
        if (ec || size > kMaxMessageFile) {
            return error(ec ? "cannot read " + args[2] : args[2] + " is too large");
        }
        std::string mime;
        if (platform::Status s = platform::ReadWholeFile(args[2], mime); !s) {
            return error("cannot read " + args[2]);
        }
        // An empty file is refused. The message is stored with default-constructed flags ({}), and
        // AddMessage's new LUID is printed.
        if (mime.empty()) {
            return error(args[2] + " is empty");
        }
        std::string luid;
        if (platform::Status s = store->AddMessage(parent, mime, {}, &luid); !s) {
            return error(s.reason());
        }
        std::printf("added %s\n", luid.c_str());
        return 0;
    }
    if (command == "delete") {
        // The LUID is checked first so that an unknown LUID gets a "no item" line before Delete is
        // called.
        if (store->Find(args[1]) == nullptr) {
            return error("no item " + args[1]);
        }
        if (platform::Status s = store->Delete(args[1]); !s) {
            return error(s.reason());
        }
        std::printf("deleted %s\n", args[1].c_str());
        return 0;
    }
    if (command == "move") {
        // The item and the destination folder are each looked up before Move, so each unknown
        // argument gets its own error line.
        if (store->Find(args[1]) == nullptr) {
            return error("no item " + args[1]);
        }
        const phonesim::StoreItem* folder = store->FindFolder(folderArg(args[2]));
        if (folder == nullptr) {
            return error("no folder " + args[2]);
        }
        const std::string target = folder->luid;
        if (platform::Status s = store->Move(args[1], target); !s) {
            return error(s.reason());
        }
        // The confirmation prints the folder path as it was looked up, with its surrounding
        // slashes trimmed.
        std::printf("moved %s to %s\n", args[1].c_str(), folderArg(args[2]).c_str());
        return 0;
    }
    if (command == "mkdir") {
        const std::string path = folderArg(args[1]);
        if (!PhoneStore::IsValidFolderPath(path)) {
            return error("invalid folder name: " + args[1]);
        }
        // An existing folder is an error here and is checked before EnsureFolderPath is called. So
        // mkdir never reports creating a folder that was already there.
        if (store->FindFolder(path) != nullptr) {
            return error("folder exists: " + path);
        }
        std::string luid;
        if (platform::Status s = store->EnsureFolderPath(path, &luid); !s) {
            return error(s.reason());
        }
        std::printf("created %s [%s]\n", path.c_str(), luid.c_str());
        return 0;
    }
    if (command == "rmdir") {
        const std::string path = folderArg(args[1]);
        const phonesim::StoreItem* folder = store->FindFolder(path);
        if (folder == nullptr) {
            return error("no folder " + args[1]);
        }
        const std::string luid = folder->luid;
        // Any item whose parent is this folder, message or subfolder, makes rmdir refuse. Only an
        // empty folder reaches Delete, whereas the delete command removes a folder together with
        // its content.
        for (const phonesim::StoreItem& item : store->Items()) {
            if (item.parentLuid == luid) {
                return error("folder not empty: " + path);
            }
        }
        if (platform::Status s = store->Delete(luid); !s) {
            return error(s.reason());
        }
        std::printf("removed %s\n", path.c_str());
        return 0;
    }
    if (command == "flag") {
        const phonesim::StoreItem* item = store->Find(args[1]);
        if (item == nullptr || item->kind != phonesim::ItemKind::kMessage) {
            return error("no message " + args[1]);
        }
        // Changes are applied to a copy of the flags in argument order, so a later change to the
        // same flag wins: "+read -read" leaves the message unread. Nothing is written until every
        // change has parsed.
        phonesim::MessageFlags flags = item->flags;
        for (size_t i = 2; i < argc; ++i) {
            const std::string& change = args[i];
            bool* flag = nullptr;
            // An empty or one-character argument gives an empty name, so flag stays null. The
            // short-circuit below then rejects it without ever reading change[0] of an empty
            // string.
            const std::string name = change.size() > 1 ? change.substr(1) : std::string();
            if (name == "read") {
                flag = &flags.read;
            } else if (name == "flagged") {
                flag = &flags.flagged;
            } else if (name == "replied") {
                flag = &flags.replied;
            } else if (name == "forwarded") {
                flag = &flags.forwarded;
            }
            if (flag == nullptr || (change[0] != '+' && change[0] != '-')) {
                return error("unknown flag change " + change + " (+read, -read, +flagged, -flagged, +replied, "
                             "-replied, +forwarded, -forwarded)");
            }
            *flag = change[0] == '+';
        }
        std::string mime;
        // ReplaceMessage takes the bytes and the flags together, so the current bytes are fetched
        // first and passed back unchanged.
        if (platform::Status s = store->ReadMessage(args[1], &mime); !s) {
            return error(s.reason());
        }
        // The message's bytes stay as they are: only its flags change, as on a phone.
        if (platform::Status s = store->ReplaceMessage(args[1], mime, flags); !s) {
            return error(s.reason());
        }
        // For example, read and flagged set prints "read, flagged", and no flags set prints just
        // "unread".
        std::printf("flags of %s: %sread%s%s%s\n", args[1].c_str(), flags.read ? "" : "un",
                    flags.flagged ? ", flagged" : "", flags.replied ? ", replied" : "",
                    flags.forwarded ? ", forwarded" : "");
        return 0;
    }
    // folder-info
    std::fputs(store->FolderDescription().c_str(), stdout);
    // Only folder-info passes the check above without matching an earlier branch. Its description
    // is printed followed by a newline.
    std::fputc('\n', stdout);
    return 0;
}

}  // namespace

// serve is handed off before run because its options (--socket, --pty, --once and others) are
// outside run's fixed argument counts. main checks for the store marker itself and leaves the rest
// of the parsing to RunObexServeCommand.
int main(int argc, char** argv) {
    if (argc < 2) {
        return usage();
    }
    // The program name and the command word are dropped, so args[0] is DIR for every command.
    std::vector<std::string> args(argv + 2, argv + argc);
    if (std::strcmp(argv[1], "serve") == 0) {
        if (args.empty() || !std::filesystem::is_directory(args[0] + "/.phonesim")) {
            return error("no phone store in " + (args.empty() ? std::string("?") : args[0]) + " (use phonesim init)");
        }
        return phonesim::RunObexServeCommand(args);
    }
    // Exceptions from run's store and filesystem calls become one stderr line with status 1. The
    // serve path above is outside this try.
    try {
        return run(argv[1], args);
    } catch (const std::exception& e) {
        return error(e.what());
    }
}
