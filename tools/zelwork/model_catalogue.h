// ModelCatalogue: the main program's catalogue of phone models and their attributes
// ("Approval" = "true" for supported models, "Supply ModeChange" = "true" for models switched
// into PC mode on arrival, "DCAProgID" naming the device components that serve the model).
//
// Read from a text file of sections, one per model (the model name exactly as the phone
// reports it), each with NAME=VALUE lines; "#" starts a comment line:
//
//     [ZX-1]
//     Approval=true
//     Supply ModeChange=true
//     DCAProgID=ZELDCADU.Phone
//
// Without a file the catalogue holds the simulated phone's model, "ZX-1", as above.
// Threads: immutable once loaded; any thread may read it.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "platform/win/status.h"

namespace zelwork {

class ModelCatalogue {
public:
    using Attributes = std::map<std::string, std::string>;

    static constexpr const char* kSimulatedModel = "ZX-1";

    // The built-in catalogue.
    static ModelCatalogue Default();
    // Parses a catalogue file; a line that is neither a section, NAME=VALUE, blank nor a comment
    // is an error naming its line.
    static platform::Status Parse(const std::string& text, ModelCatalogue* out);
    static platform::Status Load(const std::filesystem::path& file, ModelCatalogue* out);

    // The model named exactly `name`, or null.
    const Attributes* Find(const std::string& name) const;
    const std::map<std::string, Attributes>& models() const { return m_models; }

private:
    std::map<std::string, Attributes> m_models;
};

}  // namespace zelwork
