// The other process of the dialog tests: acts on a window given by handle and prints one line.
//   ui_test_sender send HWND NAME WPARAM LPARAM   SendMessage of the registered NAME: "result N"
//                                                 or "failed"
//   ui_test_sender post HWND NAME WPARAM LPARAM   PostMessage: "posted" or "failed"
//   ui_test_sender text HWND                      GetWindowText: "text <the text>"
#include <QCoreApplication>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/win/window_messages.h"

using namespace platform;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        return 64;
    }
    const HWND hwnd = static_cast<HWND>(std::stoul(argv[2]));
    if (std::strcmp(argv[1], "text") == 0) {
        std::printf("text %s\n", GetWindowText(hwnd).c_str());
        return 0;
    }
    if (argc < 6) {
        return 64;
    }
    const UINT message = RegisterWindowMessage(argv[3]);
    const WPARAM w = std::stoull(argv[4]);
    const LPARAM l = std::stoll(argv[5]);
    if (std::strcmp(argv[1], "send") == 0) {
        const SendOutcome r = SendMessageEx(hwnd, message, w, l);
        r.delivered ? std::printf("result %lld\n", static_cast<long long>(r.result)) : std::printf("failed\n");
    } else {
        std::printf(PostMessage(hwnd, message, w, l) ? "posted\n" : "failed\n");
    }
    return 0;
}
