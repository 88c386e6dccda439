// The program's texts by resource number, as Qt strings; %1, %2 in a text take the arguments.
#pragma once

#include <QString>
#include <cstdint>

#include "platform/win/string_table.h"

namespace saltmarsh {

inline QString Text(uint32_t id) {
    return QString::fromStdString(platform::LoadResourceString(id));
}
inline QString Text(uint32_t id, const QString& a) {
    return Text(id).arg(a);
}
inline QString Text(uint32_t id, const QString& a, const QString& b) {
    return Text(id).arg(a, b);
}

// The caption of every message box and of the frame.
inline constexpr uint32_t kTextProgramName = 0xE000;

}  // namespace saltmarsh
