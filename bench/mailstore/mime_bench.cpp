// Our MIME writer and reader against GMime on the same message: plain and HTML bodies of
// 100 kB each and two binary attachments of 400 kB each (about 1.3 MB of MIME text).
// Files go to /dev/shm when it exists, so the disk does not decide the write comparison
// (our writer also flushes the file to disk before renaming it into place).
// Run: build/release/bin/bench_mime
#include <fcntl.h>
#include <gmime/gmime.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "bench/ratio_main.h"
#include "mailstore/mime/mime_body.h"
#include "mailstore/mime/mime_message.h"
#include "platform/win/atomic_file.h"

namespace {

namespace fs = std::filesystem;

// Each body loop below appends whole lines until this size is reached or passed, so the plain and
// HTML bodies end up slightly over 100 KiB.
constexpr size_t kBodySize = 100 * 1024;
constexpr size_t kAttachmentSize = 400 * 1024;

// Built once on first call. The path is heap-allocated and never freed, so g_cleanup's destructor
// can still call this during static destruction. The random_device suffix gives each run a folder
// of its own.
const fs::path& workFolder() {
    // Never destroyed: the clean-up at exit still needs it.
    static const fs::path* folder = [] {
        // A tmpfs under /dev/shm keeps disk speed out of the write timings; otherwise the system
        // temp directory is used.
        const fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        auto* f = new fs::path(base / ("zel-mime-bench-" + std::to_string(std::random_device{}())));
        fs::create_directories(*f);
        return f;
    }();
    return *folder;
}

// Fixed content shared by both writers, so every benchmark works on the same bytes.
struct Sample {
    std::string plain;
    std::string html;
    std::string attachment1;
    std::string attachment2;
};

const Sample& sample() {
    static const Sample s = [] {
        Sample out;
        // The line carries non-ASCII bytes as well as ASCII, so the text parts are not plain
        // ASCII.
        const std::string line = "Meeting notes \xE2\x80\x94 caf\xC3\xA9 at 10:00, room 3 and more text here.\r\n";
        while (out.plain.size() < kBodySize) {
            out.plain += line;
        }
        while (out.html.size() < kBodySize) {
            // substr drops the trailing CRLF (2 bytes) before the text is wrapped in <p> tags and
            // a CRLF is added back.
            out.html += "<p>" + line.substr(0, line.size() - 2) + "</p>\r\n";
        }
        // The fixed seed makes the attachment bytes the same on every run. The char cast keeps
        // only the low 8 bits of each draw, which gives arbitrary binary data.
        std::mt19937 rng(42);
        out.attachment1.resize(kAttachmentSize);
        out.attachment2.resize(kAttachmentSize);
        for (auto& b : out.attachment1) {
            b = static_cast<char>(rng());
        }
        for (auto& b : out.attachment2) {
            b = static_cast<char>(rng());
        }
        return out;
    }();
    return s;
}

void saveFile(const fs::path& path, const std::string& bytes) {
    // The temporary stream truncates any existing file and closes when the statement ends.
    std::ofstream(path, std::ios::binary) << bytes;
}

// The attachments are referenced by path, not by content, so one.bin and two.bin must exist in the
// work folder before WriteToFile is called.
MIMEBody makeBody() {
    const Sample& s = sample();
    MIMEBody body;
    body.m_from = {"Ann Example", "ann@example.com"};
    body.m_to = {{"Bob Example", "bob@example.com"}};
    body.m_strSubject = "Quarterly numbers";
    body.m_strDate = MIMEBody::FormatDate(std::nullopt);
    body.m_plainBody.assign(s.plain);
    body.m_htmlBody.assign(s.html);
    body.m_attachments.push_back({"one.bin", workFolder() / "one.bin", "application/octet-stream", ""});
    body.m_attachments.push_back({"two.bin", workFolder() / "two.bin", "application/octet-stream", ""});
    return body;
}

// The message as our writer makes it, for both readers.
const std::string& messageText() {
    // The attachment files are written first because the writer reads them. Any failure aborts,
    // since every benchmark compares against or parses this text. The result is cached for the
    // rest of the process.
    static const std::string text = [] {
        saveFile(workFolder() / "one.bin", sample().attachment1);
        saveFile(workFolder() / "two.bin", sample().attachment2);
        MIMEBody body = makeBody();
        const fs::path eml = workFolder() / "sample.eml";
        if (!body.WriteToFile(eml)) {
            std::abort();
        }
        std::string out;
        if (!platform::ReadWholeFile(eml, out)) {
            std::abort();
        }
        return out;
    }();
    return text;
}

void initGMime() {
    // A function-local static runs g_mime_init exactly once, however many GMime benchmarks call
    // this.
    static const bool done = [] {
        g_mime_init();
        return true;
    }();
    (void)done;
}

void BM_OurWrite(benchmark::State& state) {
    const fs::path eml = workFolder() / "ours.eml";
    for (auto _ : state) {
        // Untimed setup: the attachment files are recreated and a fresh body is built, so only
        // WriteToFile is measured.
        state.PauseTiming();
        saveFile(workFolder() / "one.bin", sample().attachment1);  // the writer deletes them
        saveFile(workFolder() / "two.bin", sample().attachment2);
        MIMEBody body = makeBody();
        state.ResumeTiming();
        if (!body.WriteToFile(eml)) {
            state.SkipWithError("write failed");
            break;
        }
    }
    std::string written;
    // After timing ends, the last output is checked byte for byte against the cached sample. This
    // way a faster but different writer cannot pass unnoticed.
    if (!platform::ReadWholeFile(eml, written) || written != messageText()) {
        state.SkipWithError("the written message differs from the sample");
    }
    // Throughput is iterations times the size of the sample message, so the write and read rates
    // use the same byte count.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * messageText().size()));
}

// The wrapper declares its stream as raw data (DEFAULT encoding). The part's own content encoding
// then decides how GMime encodes it on output. The local wrapper reference is dropped once the
// part holds the wrapper.
GMimePart* peerPart(const char* type, const char* subtype, GMimeContentEncoding encoding, GMimeStream* content) {
    GMimePart* part = g_mime_part_new_with_type(type, subtype);
    GMimeDataWrapper* wrapper = g_mime_data_wrapper_new_with_stream(content, GMIME_CONTENT_ENCODING_DEFAULT);
    g_mime_part_set_content(part, wrapper);
    g_mime_part_set_content_encoding(part, encoding);
    g_object_unref(wrapper);
    return part;
}

void BM_PeerWrite(benchmark::State& state) {
    initGMime();
    const Sample& s = sample();
    const fs::path eml = workFolder() / "peer.eml";
    for (auto _ : state) {
        state.PauseTiming();
        saveFile(workFolder() / "one.bin", s.attachment1);
        saveFile(workFolder() / "two.bin", s.attachment2);
        state.ResumeTiming();
        // Timing covers building the whole tree: a mixed multipart holding an alternative
        // plain/HTML pair and then the two attachments.
        GMimeMessage* message = g_mime_message_new(TRUE);
        g_mime_message_add_mailbox(message, GMIME_ADDRESS_TYPE_FROM, "Ann Example", "ann@example.com");
        g_mime_message_add_mailbox(message, GMIME_ADDRESS_TYPE_TO, "Bob Example", "bob@example.com");
        g_mime_message_set_subject(message, "Quarterly numbers", "utf-8");
        GMimeMultipart* mixed = g_mime_multipart_new_with_subtype("mixed");
        GMimeMultipart* alternative = g_mime_multipart_new_with_subtype("alternative");
        GMimeStream* plain = g_mime_stream_mem_new_with_buffer(s.plain.data(), s.plain.size());
        GMimeStream* html = g_mime_stream_mem_new_with_buffer(s.html.data(), s.html.size());
        GMimePart* plainPart = peerPart("text", "plain", GMIME_CONTENT_ENCODING_BASE64, plain);
        GMimePart* htmlPart = peerPart("text", "html", GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE, html);
        g_mime_multipart_add(alternative, GMIME_OBJECT(plainPart));
        g_mime_multipart_add(alternative, GMIME_OBJECT(htmlPart));
        g_mime_multipart_add(mixed, GMIME_OBJECT(alternative));
        // The attachment parts are kept so their references can be released after the message has
        // been written.
        GMimePart* attachments[2];
        const char* names[2] = {"one.bin", "two.bin"};
        for (int i = 0; i < 2; ++i) {
            // Like our writer, read each attachment's data file whole.
            std::string data;
            (void)platform::ReadWholeFile(workFolder() / names[i], data);
            GMimeStream* stream = g_mime_stream_mem_new_with_buffer(data.data(), data.size());
            attachments[i] = peerPart("application", "octet-stream", GMIME_CONTENT_ENCODING_BASE64, stream);
            g_mime_part_set_filename(attachments[i], names[i]);
            g_mime_multipart_add(mixed, GMIME_OBJECT(attachments[i]));
            g_object_unref(stream);
        }
        g_mime_message_set_mime_part(message, GMIME_OBJECT(mixed));
        // The file is opened with truncation, so each iteration overwrites peer.eml. No error
        // out-parameter is requested.
        GMimeStream* out = g_mime_stream_fs_open(eml.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644, nullptr);
        g_mime_object_write_to_stream(GMIME_OBJECT(message), nullptr, out);
        g_mime_stream_flush(out);
        g_object_unref(out);
        // Each local reference taken by a _new call is released once the whole message has been
        // written.
        for (GMimePart* p : attachments) {
            g_object_unref(p);
        }
        g_object_unref(plainPart);
        g_object_unref(htmlPart);
        g_object_unref(plain);
        g_object_unref(html);
        g_object_unref(alternative);
        g_object_unref(mixed);
        g_object_unref(message);
        std::error_code ec;
        // Removing the attachment files stays inside the timed region, matching the deletion our
        // writer performs during WriteToFile. Errors are ignored through ec.
        fs::remove(workFolder() / "one.bin", ec);  // as our writer does
        fs::remove(workFolder() / "two.bin", ec);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * messageText().size()));
}

void BM_OurRead(benchmark::State& state) {
    const std::string& text = messageText();
    for (auto _ : state) {
        std::optional<MimeMessage> message = MimeMessage::Parse(text);
        // A correct parse yields four parts: the plain body, the HTML body and the two
        // attachments.
        if (!message || message->parts().size() != 4) {
            state.SkipWithError("parse failed");
            break;
        }
        // Touching the last part's decoded data keeps the parse from being optimised away.
        benchmark::DoNotOptimize(message->parts().back().m_data.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// g_mime_message_foreach calls this for every node. Multiparts and parts without content are
// skipped. Each leaf is decoded into a memory stream, and its byte count is added to the size_t
// behind userData.
void decodeLeaf(GMimeObject* /*parent*/, GMimeObject* part, gpointer userData) {
    if (!GMIME_IS_PART(part)) {
        return;
    }
    GMimeDataWrapper* content = g_mime_part_get_content(GMIME_PART(part));
    if (content == nullptr) {
        return;
    }
    GMimeStream* out = g_mime_stream_mem_new();
    g_mime_data_wrapper_write_to_stream(content, out);
    *static_cast<size_t*>(userData) += g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(out))->len;
    g_object_unref(out);
}

// The same work as our reader: parse the headers and structure, decode every leaf.
void BM_PeerRead(benchmark::State& state) {
    initGMime();
    const std::string& text = messageText();
    for (auto _ : state) {
        GMimeStream* stream = g_mime_stream_mem_new_with_buffer(text.data(), text.size());
        GMimeParser* parser = g_mime_parser_new_with_stream(stream);
        GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
        // The decoded byte total across all leaves is the value kept alive below, so the decoding
        // cannot be dropped.
        size_t decoded = 0;
        g_mime_message_foreach(message, decodeLeaf, &decoded);
        benchmark::DoNotOptimize(decoded);
        g_object_unref(message);
        g_object_unref(parser);
        g_object_unref(stream);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// The global destructor deletes the work folder and everything in it at process exit. Errors are
// ignored.
struct Cleanup {
    ~Cleanup() {
        std::error_code ec;
        fs::remove_all(workFolder(), ec);
    }
} g_cleanup;

}  // namespace

// All four benchmarks report in milliseconds, since one iteration handles about 1.3 MB.
BENCHMARK(BM_OurWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OurRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerRead)->Unit(benchmark::kMillisecond);
// Each ratio names a label, then our benchmark, then the GMime one.
ZEL_BENCH_RATIO("MIME write (1.3 MB, 2 attachments)", "BM_OurWrite", "BM_PeerWrite");
ZEL_BENCH_RATIO("MIME read (1.3 MB, 2 attachments)", "BM_OurRead", "BM_PeerRead");
ZEL_BENCH_RATIO_MAIN();
