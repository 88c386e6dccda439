/*
 * Maps each widget record field to the element name the widget service uses for it, through a
 * table indexed in the order of the Field enum.
 */
#include "clientcommon/zel_widget_info.h"

namespace clientcommon {

std::string_view CZELWidgetInfo::ServiceName(Field field) {
    // The names must follow the Field enum entry for entry. A reordering pairs fields with the
    // wrong names, and a name left out leaves an empty view at the end of the table.
    static constexpr std::string_view kNames[kFieldCount] = {
        "GUID",
        "GROUP_NAME",
        "GROUP_VERSION",
        "GROUP_DISP_VERSION",
        "FROM_PACKAGE_VERSION",
        "TO_PACKAGE_VERSION",
        "FILENAME",
        "FILE_RENAME",
        "FILE_VERSION",
        "CRC",
        "SIZE",
        "LOCAL_ROOTDIR",
        "LOCAL_SUBDIR",
        "REGISTER_TYPE",
        "AVAILABLE",
        "EXE_FILENAME",
        "IS_HOT_UPDATE",
        "IS_ZIPPED",
        "SHORTCUT_IMAGE",
        "FILE_URL",
        "WIDTH",
        "HEIGHT",
        "SHORTCUT_BINARY",
        "TOOLTIP_TITLE",
        "TOOLTIP_BODY",
        "RELEASENOTE_TITLE",
        "RELEASENOTE_BODY",
    };
    // Values outside the enum range, such as kFieldCount itself or a negative integer cast to
    // Field, give an empty view instead of reading past the table.
    return field >= 0 && field < kFieldCount ? kNames[field] : std::string_view();
}

}  // namespace clientcommon
