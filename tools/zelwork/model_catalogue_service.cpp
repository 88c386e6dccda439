/*
 * Answers the catalogue's and the model records' bus calls. LookupModel hands out a model object
 * holding only the model name, kept in the shared object table and freed by its Release handler.
 * GetAttribute looks that name up in the catalogue again on each call.
 */
#include "tools/zelwork/model_catalogue_service.h"

#include "platform/suite/suite_bus.h"
#include "tools/zelwork/model_catalogue.h"
#include "tools/zelwork/suite_objects.h"

namespace zelwork {

using namespace platform::suite;

SuiteHandlerTables ModelCatalogueService::handlers() {
    return {{QLatin1String(SuiteBus::kCatalogueInterface),
             {{QStringLiteral("LookupModel"), HandlerOf(this, &ModelCatalogueService::lookupModel)}}},
            {QLatin1String(SuiteBus::kModelInterface),
             {{QStringLiteral("GetAttribute"), HandlerOf(this, &ModelCatalogueService::getAttribute)},
              {QStringLiteral("Release"), m_objects.releaseHandler()}}}};
}

void ModelCatalogueService::lookupModel(const SuiteCall& call) {
    const std::string name = call.msg.arguments()[0].toString().toStdString();
    // An unknown name gets kSuiteNotFound and no object is made.
    if (m_catalogue.Find(name) == nullptr) {
        m_log("model \"" + name + "\" is not in the catalogue");
        return call.answer(kSuiteNotFound);
    }
    SuiteObject model;
    model.model = name;
    call.answerObject(m_objects.add(SuiteObjectKind::kModel, call.msg.service(), model));
}

void ModelCatalogueService::getAttribute(const SuiteCall& call) {
    // A model missing from the catalogue and a missing attribute both answer kSuiteNotFound with
    // an empty string. The default iterator is never compared or read when model is null.
    const ModelCatalogue::Attributes* model = m_catalogue.Find(call.object->model);
    const auto it = model ? model->find(call.msg.arguments()[0].toString().toStdString())
                          : ModelCatalogue::Attributes::const_iterator{};
    const bool found = model != nullptr && it != model->end();
    call.answer(found ? kSuiteOk : kSuiteNotFound, {found ? QString::fromStdString(it->second) : QString()});
}

}  // namespace zelwork
