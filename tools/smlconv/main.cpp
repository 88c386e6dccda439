// smlconv: converts one SyncML message (or, with --devinf, one DevInf document) between XML
// and WBXML. The input form is detected; the output form is the one asked for. Reads FILE or
// standard input, writes standard output; the debugging tool for phone traces. The Meta Type
// above device information in a Put or Results is rewritten to name the encoding written.
//
//   smlconv --to-xml [--devinf] [FILE]
//   smlconv --to-wbxml [--devinf] [FILE]
//
// Exit status 0 on success; 1 with a one-line message on standard error for bad input or use.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>

#include "platform/smllib/sml_codec.h"
#include "tools/smlconv/devinf_meta_type.h"

namespace {

constexpr size_t kMaxInput = 64u * 1024 * 1024;  // far above any SyncML message

struct Options {
    SmlEncoding_t target = SML_UNDEF;
    bool devInf = false;
    const char* file = nullptr;
};

int fail(const std::string& message) {
    std::cerr << "smlconv: " << message << '\n';
    return 1;
}

bool parseArguments(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--to-xml") {
            options.target = SML_XML;
        } else if (arg == "--to-wbxml") {
            options.target = SML_WBXML;
        } else if (arg == "--devinf") {
            options.devInf = true;
        } else if (!arg.empty() && arg[0] == '-' && arg != "-") {
            return false;
        } else if (options.file == nullptr) {
            options.file = argv[i];
        } else {
            return false;
        }
    }
    return options.target != SML_UNDEF;
}

bool readInput(const char* file, std::string& bytes) {
    std::istream* in = &std::cin;
    std::ifstream stream;
    if (file != nullptr && std::strcmp(file, "-") != 0) {
        stream.open(file, std::ios::binary);
        if (!stream)
            return false;
        in = &stream;
    }
    char buffer[65536];
    while (in->read(buffer, sizeof buffer) || in->gcount() > 0) {
        bytes.append(buffer, static_cast<size_t>(in->gcount()));
        if (bytes.size() > kMaxInput)
            return false;
    }
    return !in->bad();
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parseArguments(argc, argv, options)) {
        return fail("usage: smlconv --to-xml|--to-wbxml [--devinf] [FILE]");
    }
    std::string input;
    if (!readInput(options.file, input)) {
        return fail(std::string("cannot read ") + (options.file != nullptr ? options.file : "input"));
    }
    std::string output;
    if (options.devInf) {
        SmlDevInfDevInfPtr_t devinf = nullptr;
        if (smlDecodeDevInf(input, &devinf) != SML_ERR_OK)
            return fail("not a valid DevInf document");
        const Ret_t result = smlEncodeDevInf(*devinf, options.target, output);
        smlFreeDevInfDevInf(devinf);
        if (result != SML_ERR_OK)
            return fail("the DevInf document cannot be encoded in that form");
    } else {
        SmlMessage message;
        if (smlDecodeMessage(input, message) != SML_ERR_OK)
            return fail("not a valid SyncML message");
        // Device information is written in the message's new encoding: its type says so.
        (void)MatchDevInfMetaTypes(message, options.target);
        if (smlEncodeMessage(message, options.target, output) != SML_ERR_OK) {
            return fail("the message cannot be encoded in that form");
        }
    }
    std::cout.write(output.data(), static_cast<std::streamsize>(output.size()));
    std::cout.flush();
    return std::cout ? 0 : fail("cannot write output");
}
