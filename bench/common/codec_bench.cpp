// Base64 and quoted-printable throughput against OpenSSL's Base64 (EVP_Encode*/EVP_Decode*,
// which also breaks lines) on the same 1 MB of data. Run: build/release/bin/bench_codec
#include <openssl/evp.h>

#include <random>
#include <string>
#include <vector>

#include "bench/ratio_main.h"
#include "platform/common/utility.h"

namespace {

// Every benchmark works on 1 MiB of input.
constexpr size_t kSize = 1 << 20;

const std::vector<uint8_t>& binary() {
    static const std::vector<uint8_t> data = [] {
        // A fixed seed makes every run encode the same bytes.
        std::mt19937 rng(42);
        std::vector<uint8_t> d(kSize);
        for (auto& b : d) {
            b = static_cast<uint8_t>(rng());
        }
        return d;
    }();
    return data;
}

// Mail-like text: mostly ASCII with some UTF-8 and line breaks, for quoted-printable.
const std::vector<uint8_t>& text() {
    static const std::vector<uint8_t> data = [] {
        const std::string line =
            "<p>Meeting notes \xE2\x80\x94 caf\xC3\xA9 at 10:00, room =3 &amp; more text here.</p>\r\n";
        std::vector<uint8_t> d;
        // The line repeats until kSize is reached and the last copy is cut, so the input is
        // exactly kSize bytes and may end mid-line.
        while (d.size() < kSize) {
            d.insert(d.end(), line.begin(), line.end());
        }
        d.resize(kSize);
        return d;
    }();
    return data;
}

// Sizes the string with Base64EncodeGetRequiredLength and then shrinks it to the length
// Base64Encode returns. The decode benchmarks take their input from it.
std::string ourBase64(const std::vector<uint8_t>& in) {
    std::string out(CUtility::Base64EncodeGetRequiredLength(in.size()), '\0');
    size_t length = in.size();
    size_t total = 0;
    out.resize(CUtility::Base64Encode(out.data(), out.size(), in.data(), &length, &total, 1));
    return out;
}

void BM_OurBase64Encode(benchmark::State& state) {
    const auto& in = binary();
    // The buffer is allocated once outside the loop, so the timing covers encoding alone.
    std::string out(CUtility::Base64EncodeGetRequiredLength(in.size()), '\0');
    for (auto _ : state) {
        // length and total are passed by pointer, so each pass starts them again.
        size_t length = in.size();
        size_t total = 0;
        benchmark::DoNotOptimize(CUtility::Base64Encode(out.data(), out.size(), in.data(), &length, &total, 1));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

void BM_PeerBase64Encode(benchmark::State& state) {
    const auto& in = binary();
    // Twice the input leaves room for OpenSSL's output, which grows by 4/3 plus a newline after
    // every 64 characters.
    std::vector<unsigned char> out(in.size() * 2);
    EVP_ENCODE_CTX* ctx = EVP_ENCODE_CTX_new();
    for (auto _ : state) {
        int n = 0;
        int fin = 0;
        // Starting the context again each pass keeps state from carrying over between iterations.
        EVP_EncodeInit(ctx);
        EVP_EncodeUpdate(ctx, out.data(), &n, in.data(), static_cast<int>(in.size()));
        EVP_EncodeFinal(ctx, out.data() + n, &fin);
        benchmark::DoNotOptimize(n + fin);
    }
    EVP_ENCODE_CTX_free(ctx);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

void BM_OurBase64Decode(benchmark::State& state) {
    // Both decoders read the same text from ourBase64, and the bytes counted are the decoded size.
    const std::string coded = ourBase64(binary());
    std::vector<uint8_t> out(coded.size());
    for (auto _ : state) {
        size_t length = coded.size();
        benchmark::DoNotOptimize(CUtility::Base64Decode(out.data(), out.size(), coded.data(), &length));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * binary().size()));
}

void BM_PeerBase64Decode(benchmark::State& state) {
    const std::string coded = ourBase64(binary());
    std::vector<unsigned char> out(coded.size());
    EVP_ENCODE_CTX* ctx = EVP_ENCODE_CTX_new();
    for (auto _ : state) {
        int n = 0;
        int fin = 0;
        EVP_DecodeInit(ctx);
        EVP_DecodeUpdate(ctx, out.data(), &n, reinterpret_cast<const unsigned char*>(coded.data()),
                         static_cast<int>(coded.size()));
        EVP_DecodeFinal(ctx, out.data() + n, &fin);
        benchmark::DoNotOptimize(n + fin);
    }
    EVP_ENCODE_CTX_free(ctx);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * binary().size()));
}

void BM_OurQPEncode(benchmark::State& state) {
    const auto& in = text();
    std::string out(CUtility::QPEncodeGetRequiredLength(in.size()), '\0');
    for (auto _ : state) {
        size_t length = out.size();
        benchmark::DoNotOptimize(CUtility::QPEncode2(in.data(), in.size(), out.data(), &length, 2));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

void BM_OurQPDecode(benchmark::State& state) {
    const auto& in = text();
    std::string coded(CUtility::QPEncodeGetRequiredLength(in.size()), '\0');
    size_t codedLength = coded.size();
    // The text is encoded once outside the loop; codedLength, passed by pointer, then gives the
    // encoded length to decode.
    CUtility::QPEncode2(in.data(), in.size(), coded.data(), &codedLength, 2);
    std::vector<uint8_t> out(codedLength);
    for (auto _ : state) {
        size_t length = out.size();
        benchmark::DoNotOptimize(CUtility::QPDecode(coded.data(), codedLength, out.data(), &length, 2));
    }
    // The count is the 1 MiB of text the decode restores.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

}  // namespace

BENCHMARK(BM_OurBase64Encode);
BENCHMARK(BM_PeerBase64Encode);
BENCHMARK(BM_OurBase64Decode);
BENCHMARK(BM_PeerBase64Decode);
BENCHMARK(BM_OurQPEncode);
BENCHMARK(BM_OurQPDecode);

ZEL_BENCH_RATIO("base64 encode vs OpenSSL", "BM_OurBase64Encode", "BM_PeerBase64Encode");
ZEL_BENCH_RATIO("base64 decode vs OpenSSL", "BM_OurBase64Decode", "BM_PeerBase64Decode");
// There is no OpenSSL quoted-printable peer, so QP is set against OpenSSL's Base64 on the same
// number of input bytes.
ZEL_BENCH_RATIO("QP encode vs OpenSSL base64 encode", "BM_OurQPEncode", "BM_PeerBase64Encode");
ZEL_BENCH_RATIO("QP decode vs OpenSSL base64 decode", "BM_OurQPDecode", "BM_PeerBase64Decode");

ZEL_BENCH_RATIO_MAIN()
