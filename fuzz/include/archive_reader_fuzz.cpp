// Settings, state and change-log files are read as archive strings and integers until the
// archive ends: any bytes end in ArchiveEof without a crash or an allocation beyond the input.
#include <cstdint>
#include <string_view>

#include "include/archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zel::ArchiveReader reader(std::string_view(reinterpret_cast<const char*>(data), size));
    try {
        // Alternate the two kinds of reads the loaders make, steered by the input itself.
        for (size_t step = 0; !reader.atEnd(); ++step) {
            if (data[step % size] & 1) {
                (void)reader.readUInt32();
            } else {
                (void)reader.readString();
            }
        }
    } catch (const zel::ArchiveEof&) {
        // the loader's normal stop
    }
    return 0;
}
