/*
 * Turns a crash's frame addresses into one text line each and writes them through a ReportWriter
 * on fd. It uses libdwfl over the modules mapped into the calling process. Unlike the rest of the
 * report code, it allocates and loads libraries.
 */
#include "platform/dump/crash_symbolizer.h"

#include <cxxabi.h>
#include <elfutils/libdwfl.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/dump/crash_report.h"

namespace platform::crash {

void WriteSymbolisedFrames(int fd, const uintptr_t* frames, int count) {
    char* debuginfoPath = nullptr;
    Dwfl_Callbacks callbacks{};
    callbacks.find_elf = dwfl_linux_proc_find_elf;
    callbacks.find_debuginfo = dwfl_standard_find_debuginfo;
    callbacks.debuginfo_path = &debuginfoPath;
    Dwfl* dwfl = dwfl_begin(&callbacks);
    ReportWriter out(fd);
    // Any failure to set up the module list writes a single "(no symbols: ...)" line with
    // libdwfl's last error instead of any frames.
    if (dwfl == nullptr || dwfl_linux_proc_report(dwfl, ::getpid()) != 0 ||
        dwfl_report_end(dwfl, nullptr, nullptr) != 0) {
        out.text("(no symbols: ").text(dwfl_errmsg(-1)).text(")\n");
        if (dwfl != nullptr) {
            dwfl_end(dwfl);
        }
        return;
    }
    for (int i = 0; i < count; ++i) {
        // Only the lookup uses the adjusted address; the printed address stays frames[i] as it was
        // recorded.
        const Dwarf_Addr address = frames[i] - (i > 0 ? 1 : 0);
        out.text("#").dec(static_cast<uint64_t>(i)).text(" ").hex(frames[i]);
        Dwfl_Module* module = dwfl_addrmodule(dwfl, address);
        if (module == nullptr) {
            out.text(" ??\n");
            continue;
        }
        GElf_Off offset = 0;
        GElf_Sym symbol{};
        const char* name = dwfl_module_addrinfo(module, address, &offset, &symbol, nullptr, nullptr, nullptr);
        if (name != nullptr) {
            int status = -1;
            // The demangled buffer is either malloc'd or null, and it is freed in both cases. A
            // name that is not a mangled C++ name is printed as it is.
            char* demangled = abi::__cxa_demangle(name, nullptr, nullptr, &status);
            out.text(" ").text(status == 0 && demangled != nullptr ? demangled : name).text("+").hex(offset);
            std::free(demangled);
        } else {
            // With no symbol, the module name at least places the frame.
            const char* moduleName =
                dwfl_module_info(module, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
            out.text(" in ").text(moduleName != nullptr ? moduleName : "??");
        }
        if (Dwfl_Line* line = dwfl_module_getsrc(module, address)) {
            int lineNumber = 0;
            const char* file = dwfl_lineinfo(line, nullptr, &lineNumber, nullptr, nullptr, nullptr);
            if (file != nullptr) {
                out.text(" at ").text(file).text(":").dec(static_cast<uint64_t>(lineNumber));
            }
        }
        out.text("\n");
    }
    // Flushed before dwfl_end; the destructor's later flush then writes nothing.
    out.flush();
    dwfl_end(dwfl);
}

}  // namespace platform::crash
