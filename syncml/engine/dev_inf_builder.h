// The PC's device information (DevInf 1.2), returned in the Results of the phone's Get.
#pragma once

#include "platform/smllib/sml_devinf.h"

// Media type of the Results carrying the DevInf, by the profile's encoding.
inline constexpr const char* kDevInfTypeWbxml = "application/vnd.syncml-devinf+wbxml";
inline constexpr const char* kDevInfTypeXml = "application/vnd.syncml-devinf+xml";
// The DevInf's LocURI in SyncML 1.2.
inline constexpr const char* kDevInfUri12 = "./devinf12";

// A new DevInf describing the PC; the caller owns it (smlFreeDevInfDevInf). Null when memory
// runs out.
SmlDevInfDevInfPtr_t buildPcDevInf();
