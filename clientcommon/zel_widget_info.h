// CZELWidgetInfo: one add-on widget as the update programs know it, from the widget web
// service, the installed-application list or the new-application list. 27 text fields in a
// fixed order, then the installed marker.
//
// Ownership: records live in a CZELWidgetList, which owns them (the program that fills a list
// frees its records when it rebuilds the list or exits).
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace clientcommon {

class CZELWidgetInfo {
public:
    // The fields, in their order; the names are the service's element names.
    enum Field {
        GUID,
        GROUP_NAME,
        GROUP_VERSION,
        GROUP_DISP_VERSION,
        FROM_PACKAGE_VERSION,
        TO_PACKAGE_VERSION,
        FILENAME,
        FILE_RENAME,
        FILE_VERSION,
        CRC,
        SIZE,
        LOCAL_ROOTDIR,
        LOCAL_SUBDIR,
        REGISTER_TYPE,
        AVAILABLE,
        EXE_FILENAME,  // the lists' EXEC_URL
        IS_HOT_UPDATE,
        IS_ZIPPED,
        SHORTCUT_IMAGE,  // the lists' SHORTCUT
        FILE_URL,
        WIDTH,
        HEIGHT,
        SHORTCUT_BINARY,
        TOOLTIP_TITLE,
        TOOLTIP_BODY,
        RELEASENOTE_TITLE,
        RELEASENOTE_BODY,
        kFieldCount
    };
    static_assert(kFieldCount == 27);

    CZELWidgetInfo() = default;
    virtual ~CZELWidgetInfo() = default;
    CZELWidgetInfo(const CZELWidgetInfo&) = default;
    CZELWidgetInfo& operator=(const CZELWidgetInfo&) = default;

    const std::string& Get(Field field) const { return m_fields[field]; }
    void Set(Field field, std::string value) { m_fields[field] = std::move(value); }

    // The service's element name of a field ("EXE_FILENAME", "SHORTCUT_IMAGE", ...).
    static std::string_view ServiceName(Field field);

    // 1 on an offered widget that is already installed (toolbox installer's search).
    int m_nInstalled = 0;

private:
    std::array<std::string, kFieldCount> m_fields;
};

using CZELWidgetList = std::vector<std::unique_ptr<CZELWidgetInfo>>;

}  // namespace clientcommon
