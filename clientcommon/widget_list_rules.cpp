/*
 * Rebuilds the installed and new widget lists after each updater or installer action and writes
 * them through WriteWidgetList. Removal, install and search build fresh lists of deep copies,
 * leaving the callers' lists untouched. The exceptions are that the search sets m_nInstalled on
 * the offered records and the update rewrites installed records in place. Records are matched by
 * GUID for install and removal, and by exact GROUP_NAME for update and search.
 */
#include "clientcommon/widget_list_rules.h"

#include "clientcommon/folder_path.h"
#include "clientcommon/widget_list_file.h"
#include "clientcommon/widget_service.h"

namespace clientcommon {
namespace {

using F = CZELWidgetInfo::Field;

std::string listPath(const std::string& widgetsFolder, std::string_view name) {
    return widgetsFolder + std::string(name);
}

// A list of copies of the records that satisfy `keep`.
template <typename Keep>
CZELWidgetList copiesOf(const CZELWidgetList& list, Keep keep) {
    // Each kept record is copied into a new object, so the returned list owns its records and
    // later changes to it never reach `list`.
    CZELWidgetList out;
    for (const auto& r : list) {
        if (keep(*r)) {
            out.push_back(std::make_unique<CZELWidgetInfo>(*r));
        }
    }
    return out;
}

}  // namespace

bool WriteInstalledListAfterUpdate(const std::string& widgetsFolder, CZELWidgetList& installed,
                                   const CZELWidgetList& updated) {
    for (auto& record : installed) {
        for (const auto& update : updated) {
            // Every matching update is applied in turn, so with two updates of one name the later
            // one's fields are the ones written.
            if (record->Get(F::GROUP_NAME) != update->Get(F::GROUP_NAME)) {
                continue;
            }
            for (F f : {F::GUID, F::GROUP_NAME, F::GROUP_VERSION, F::CRC, F::SIZE, F::SHORTCUT_IMAGE,
                        F::SHORTCUT_BINARY, F::WIDTH, F::HEIGHT, F::TOOLTIP_TITLE, F::TOOLTIP_BODY,
                        F::RELEASENOTE_TITLE, F::RELEASENOTE_BODY, F::IS_ZIPPED}) {
                record->Set(f, update->Get(f));
            }
            // The download address goes into EXE_FILENAME because the installed list derives its
            // EXEC_URL from that field through InstalledExecUrl.
            record->Set(F::EXE_FILENAME, update->Get(F::FILE_URL));
            (void)WriteShortcutImage(widgetsFolder, *record);  // a missing image is not reported
        }
    }
    return WriteWidgetList(listPath(widgetsFolder, kInstalledListName), installed, ListKind::kInstalled, widgetsFolder);
}

bool WriteListsAfterInstall(const std::string& widgetsFolder, const CZELWidgetList& installed,
                            const CZELWidgetList& newList, const CZELWidgetInfo& widget, const std::string& localFile) {
    const std::string& guid = widget.Get(F::GUID);
    // Dropping every record with the widget's GUID before appending the widget keeps a reinstalled
    // widget from appearing twice; it always goes last.
    CZELWidgetList newInstalled = copiesOf(installed, [&](const CZELWidgetInfo& r) { return r.Get(F::GUID) != guid; });
    auto added = std::make_unique<CZELWidgetInfo>(widget);
    added->Set(F::EXE_FILENAME, localFile);
    newInstalled.push_back(std::move(added));
    const bool a =
        WriteWidgetList(listPath(widgetsFolder, kInstalledListName), newInstalled, ListKind::kInstalled, widgetsFolder);
    const CZELWidgetList rest = copiesOf(newList, [&](const CZELWidgetInfo& r) { return r.Get(F::GUID) != guid; });
    // The new list is written even when the installed list failed, and the result is true only
    // when both writes succeed.
    const bool b = WriteWidgetList(listPath(widgetsFolder, kNewListName), rest, ListKind::kNew, widgetsFolder);
    return a && b;
}

bool WriteInstalledListAfterRemoval(const std::string& widgetsFolder, const CZELWidgetList& installed,
                                    const std::string& guid) {
    const CZELWidgetList rest = copiesOf(installed, [&](const CZELWidgetInfo& r) { return r.Get(F::GUID) != guid; });
    return WriteWidgetList(listPath(widgetsFolder, kInstalledListName), rest, ListKind::kInstalled, widgetsFolder);
}

bool WriteNewListAfterSearch(const std::string& widgetsFolder, CZELWidgetList& offered,
                             const CZELWidgetList& installed) {
    CZELWidgetList fresh;
    for (auto& widget : offered) {
        for (const auto& have : installed) {
            if (have->Get(F::GROUP_NAME) == widget->Get(F::GROUP_NAME)) {
                // This is the only place the mark is set, and it is never cleared: a record
                // already marked stays out of the new list.
                widget->m_nInstalled = 1;
                break;
            }
        }
        if (widget->m_nInstalled == 0) {
            (void)CreateFolderPath(WidgetFolder(widgetsFolder, *widget));  // a failure shows when files go there
            (void)WriteShortcutImage(widgetsFolder, *widget);
            fresh.push_back(std::make_unique<CZELWidgetInfo>(*widget));
        }
    }
    return WriteWidgetList(listPath(widgetsFolder, kNewListName), fresh, ListKind::kNew, widgetsFolder);
}

}  // namespace clientcommon
