// Throughput of our SyncML codec against libwbxml2 on a corpus of realistic messages: a server
// alert, a phone's first message with DevInf, a Sync with 10 Adds of 5 KB e-mail objects and a
// 100-item Map. Each conversion is timed both ways (WBXML → XML and XML → WBXML) for us and for
// libwbxml2 in the same run; the table at the end gives the ratios (peer time / our time, so
// 2.0 means twice as fast), in CPU time so that other load on the machine does not skew it.
// Our decode and encode steps are also timed on their own.
//
// Decoding must cost time linear in the message size, whatever the message holds: one Add with
// 5,000 and with 50,000 small Items (as a hostile client may send) is decoded by us and by
// libwbxml2, and the table gives the cost of ten times the items against the cost of one
// (goal <= 12x).
#include <benchmark/benchmark.h>
#include <wbxml/wbxml.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "platform/smllib/sml_codec.h"
#include "platform/smllib/testing/sample_messages.h"

namespace {

struct Document {
    std::string name;
    std::string xml;
    std::string wbxml;
    SmlMessage model;
};

// A Sync with one Add of `count` Items that carry only a Source LocURI: the most list entries a
// message of a given size can hold.
SmlMessage addWithItems(int count) {
    SmlMessage m = smllib::testing::syncWithAdds(1, 16);
    auto* add = m.body[1].children[0].as<SmlAdd_t>();
    smlFreeItemList(add->itemList);
    add->itemList = nullptr;
    SmlItemListPtr_t* tail = &add->itemList;
    for (int i = 0; i < count; ++i) {
        SmlItemPtr_t item = smlAllocItem();
        item->source = smlAllocSource();
        const std::string id = std::to_string(i);
        item->source->locURI = smlBytes2Pcdata(SML_PCDATA_STRING, id.data(), static_cast<long>(id.size()));
        *tail = smlAllocItemList();
        (*tail)->item = item;
        tail = &(*tail)->next;
    }
    return m;
}

constexpr int kFewItems = 5000;
constexpr int kManyItems = 50000;

std::vector<Document>& corpus() {
    static std::vector<Document> documents = [] {
        std::vector<Document> docs;
        auto add = [&](const char* name, SmlMessage message) {
            Document d;
            d.name = name;
            if (smlEncodeMessage(message, SML_XML, d.xml) != SML_ERR_OK ||
                smlEncodeMessage(message, SML_WBXML, d.wbxml) != SML_ERR_OK) {
                std::fprintf(stderr, "cannot encode %s\n", name);
                std::exit(1);
            }
            d.model = std::move(message);
            docs.push_back(std::move(d));
        };
        add("server_alert", smllib::testing::serverAlert());
        add("client_init_devinf", smllib::testing::clientInit());
        add("sync_10_adds_5k", smllib::testing::syncWithAdds(10, 5 * 1024));
        add("map_100", smllib::testing::mapMessage(100));
        return docs;
    }();
    return documents;
}

std::vector<Document>& scalingCorpus() {
    static std::vector<Document> documents = [] {
        std::vector<Document> docs;
        for (int count : {kFewItems, kManyItems}) {
            Document d;
            d.name = "items_" + std::to_string(count);
            d.model = addWithItems(count);
            if (smlEncodeMessage(d.model, SML_XML, d.xml) != SML_ERR_OK ||
                smlEncodeMessage(d.model, SML_WBXML, d.wbxml) != SML_ERR_OK) {
                std::fprintf(stderr, "cannot encode %s\n", d.name.c_str());
                std::exit(1);
            }
            docs.push_back(std::move(d));
        }
        return docs;
    }();
    return documents;
}

// --- ours ---
void oursWbxmlToXml(benchmark::State& state, const Document* d) {
    for (auto _ : state) {
        SmlMessage m;
        std::string out;
        if (smlDecodeMessage(d->wbxml, m) != SML_ERR_OK || smlEncodeMessage(m, SML_XML, out) != 0) {
            state.SkipWithError("conversion failed");
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * d->wbxml.size()));
}

void oursXmlToWbxml(benchmark::State& state, const Document* d) {
    for (auto _ : state) {
        SmlMessage m;
        std::string out;
        if (smlDecodeMessage(d->xml, m) != SML_ERR_OK || smlEncodeMessage(m, SML_WBXML, out) != 0) {
            state.SkipWithError("conversion failed");
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * d->xml.size()));
}

void oursDecode(benchmark::State& state, const Document* d, SmlEncoding_t encoding) {
    const std::string& in = encoding == SML_WBXML ? d->wbxml : d->xml;
    for (auto _ : state) {
        SmlMessage m;
        if (smlDecodeMessage(in, m) != SML_ERR_OK)
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(m.header);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

void oursEncode(benchmark::State& state, const Document* d, SmlEncoding_t encoding) {
    for (auto _ : state) {
        std::string out;
        if (smlEncodeMessage(d->model, encoding, out) != SML_ERR_OK) {
            state.SkipWithError("encode failed");
        }
        benchmark::DoNotOptimize(out.data());
    }
}

// --- libwbxml2 ---
void peerWbxmlToXml(benchmark::State& state, const Document* d) {
    WBXMLConvWBXML2XML* conv = nullptr;
    for (auto _ : state) {
        if (wbxml_conv_wbxml2xml_create(&conv) != WBXML_OK)
            state.SkipWithError("create failed");
        wbxml_conv_wbxml2xml_set_gen_type(conv, WBXML_GEN_XML_COMPACT);
        WB_UTINY* out = nullptr;
        WB_ULONG length = 0;
        std::string in = d->wbxml;  // the converter takes a non-const buffer
        if (wbxml_conv_wbxml2xml_run(conv, reinterpret_cast<WB_UTINY*>(in.data()), static_cast<WB_ULONG>(in.size()),
                                     &out, &length) != WBXML_OK) {
            state.SkipWithError("libwbxml2 conversion failed");
        }
        std::free(out);
        wbxml_conv_wbxml2xml_destroy(conv);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * d->wbxml.size()));
}

void peerXmlToWbxml(benchmark::State& state, const Document* d) {
    WBXMLConvXML2WBXML* conv = nullptr;
    for (auto _ : state) {
        if (wbxml_conv_xml2wbxml_create(&conv) != WBXML_OK)
            state.SkipWithError("create failed");
        wbxml_conv_xml2wbxml_set_version(conv, WBXML_VERSION_12);
        WB_UTINY* out = nullptr;
        WB_ULONG length = 0;
        std::string in = d->xml;
        if (wbxml_conv_xml2wbxml_run(conv, reinterpret_cast<WB_UTINY*>(in.data()), static_cast<WB_ULONG>(in.size()),
                                     &out, &length) != WBXML_OK) {
            state.SkipWithError("libwbxml2 conversion failed");
        }
        std::free(out);
        wbxml_conv_xml2wbxml_destroy(conv);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * d->xml.size()));
}

// Collects each run's time per iteration for the ratio table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred)
                continue;
            const std::string name = run.run_name.str();
            const double time = run.GetAdjustedCPUTime();
            if (run.run_type == Run::RT_Iteration) {
                // With --benchmark_repetitions the fastest repetition counts: other load on the
                // machine only ever adds time.
                auto it = m_times.find(name);
                if (it == m_times.end() || time < it->second)
                    m_times[name] = time;
            } else if (run.aggregate_name == "median") {
                // With --benchmark_report_aggregates_only the repetitions are not reported one by
                // one: their median counts.
                m_medians[name] = time;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void printRatios() const {
        std::printf("\nratio = libwbxml2 time / our time (higher is better; goal >= 2.0)\n");
        std::printf("%-22s %14s %14s\n", "document", "WBXML->XML", "XML->WBXML");
        double oursW = 0, peerW = 0, oursX = 0, peerX = 0;
        for (const Document& d : corpus()) {
            const double ow = time("ours/wbxml_to_xml/" + d.name);
            const double pw = time("libwbxml2/wbxml_to_xml/" + d.name);
            const double ox = time("ours/xml_to_wbxml/" + d.name);
            const double px = time("libwbxml2/xml_to_wbxml/" + d.name);
            oursW += ow;
            peerW += pw;
            oursX += ox;
            peerX += px;
            std::printf("%-22s %13.2fx %13.2fx\n", d.name.c_str(), pw / ow, px / ox);
        }
        std::printf("%-22s %13.2fx %13.2fx\n", "whole corpus", peerW / oursW, peerX / oursX);

        const std::vector<Document>& scaling = scalingCorpus();
        std::printf("\ncost of %d items / cost of %d items (linear is 10x; goal <= 12x)\n", kManyItems, kFewItems);
        std::printf("%-28s %10s %12s\n", "step", "ratio", "bytes");
        const auto row = [&](const char* label, const std::string& prefix, size_t fewBytes, size_t manyBytes) {
            const double few = time(prefix + scaling[0].name);
            const double many = time(prefix + scaling[1].name);
            std::printf("%-28s %9.2fx %5zu->%zu\n", label, few > 0 ? many / few : 0.0, fewBytes, manyBytes);
        };
        row("ours decode WBXML", "ours/decode_wbxml/", scaling[0].wbxml.size(), scaling[1].wbxml.size());
        row("ours decode XML", "ours/decode_xml/", scaling[0].xml.size(), scaling[1].xml.size());
        row("libwbxml2 WBXML->XML", "libwbxml2/wbxml_to_xml/", scaling[0].wbxml.size(), scaling[1].wbxml.size());
        for (const Document& d : scaling) {
            const double ours = time("ours/decode_wbxml/" + d.name);
            const double peer = time("libwbxml2/wbxml_to_xml/" + d.name);
            std::printf("%-28s %9.2fx (libwbxml2 WBXML->XML time / our WBXML decode time)\n", d.name.c_str(),
                        ours > 0 ? peer / ours : 0.0);
        }
    }

private:
    double time(const std::string& name) const {
        if (auto it = m_times.find(name); it != m_times.end())
            return it->second;
        auto it = m_medians.find(name);
        return it == m_medians.end() ? 0.0 : it->second;
    }
    std::map<std::string, double> m_times;    // fastest repetition, by benchmark
    std::map<std::string, double> m_medians;  // median of the repetitions, when only that is reported
};

}  // namespace

int main(int argc, char** argv) {
    for (Document& d : corpus()) {
        const Document* doc = &d;
        benchmark::RegisterBenchmark(("ours/wbxml_to_xml/" + d.name).c_str(), oursWbxmlToXml, doc);
        benchmark::RegisterBenchmark(("libwbxml2/wbxml_to_xml/" + d.name).c_str(), peerWbxmlToXml, doc);
        benchmark::RegisterBenchmark(("ours/xml_to_wbxml/" + d.name).c_str(), oursXmlToWbxml, doc);
        benchmark::RegisterBenchmark(("libwbxml2/xml_to_wbxml/" + d.name).c_str(), peerXmlToWbxml, doc);
        benchmark::RegisterBenchmark(("ours/decode_wbxml/" + d.name).c_str(), oursDecode, doc, SML_WBXML);
        benchmark::RegisterBenchmark(("ours/decode_xml/" + d.name).c_str(), oursDecode, doc, SML_XML);
        benchmark::RegisterBenchmark(("ours/encode_wbxml/" + d.name).c_str(), oursEncode, doc, SML_WBXML);
        benchmark::RegisterBenchmark(("ours/encode_xml/" + d.name).c_str(), oursEncode, doc, SML_XML);
    }
    for (Document& d : scalingCorpus()) {
        const Document* doc = &d;
        benchmark::RegisterBenchmark(("ours/decode_wbxml/" + d.name).c_str(), oursDecode, doc, SML_WBXML);
        benchmark::RegisterBenchmark(("ours/decode_xml/" + d.name).c_str(), oursDecode, doc, SML_XML);
        benchmark::RegisterBenchmark(("libwbxml2/wbxml_to_xml/" + d.name).c_str(), peerWbxmlToXml, doc);
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
