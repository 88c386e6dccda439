// ModelCatalogueService: the model catalogue (org.orvane.Zelwork.ModelCatalogue1) looks a model
// up by name, and the model records it hands out (org.orvane.Zelwork.Model1) answer the model's
// attributes.
//
// Ownership: `catalogue` and `objects` must outlive this and the handlers it gives.
// Threads: the host's thread only.
#pragma once

#include <string>

#include "tools/zelwork/suite_dispatch.h"

namespace zelwork {

class ModelCatalogue;
class SuiteObjects;

class ModelCatalogueService {
public:
    ModelCatalogueService(const ModelCatalogue& catalogue, SuiteObjects& objects, SuiteLog log)
        : m_catalogue(catalogue), m_objects(objects), m_log(std::move(log)) {}

    // The handlers of ModelCatalogue1 and Model1.
    SuiteHandlerTables handlers();

private:
    void lookupModel(const SuiteCall& call);
    void getAttribute(const SuiteCall& call);

    const ModelCatalogue& m_catalogue;
    SuiteObjects& m_objects;
    SuiteLog m_log;
};

}  // namespace zelwork
