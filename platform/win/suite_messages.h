// The names the suite's programs share with its main program: the registered window messages
// (every program that includes these declarations registers the whole list) and the main
// program's window class, which programs look up with FindWindow.
#pragma once

#include <array>
#include <string_view>

#include "platform/win/win_types.h"

namespace platform {

inline constexpr std::string_view kMainWindowClass = "Orvane_Kestrel_Main_Class";

// "ZELM_" names are requests and notifications around an application's lifetime and work,
// "ZEL_" names are state notifications.
inline constexpr auto kSuiteMessageNames = std::to_array<std::string_view>({
    "ZELM_APPCANSYNC",
    "ZELM_APPCLOSE",
    "ZELM_APPMINIMIZED",
    "ZELM_ASKBACKGROUND",
    "ZELM_ASKCLOSE",
    "ZELM_CANCLOSE",
    "ZELM_CANSHUTDOWN",
    "ZELM_CDRIPPER_START",
    "ZELM_CDROM_ACCESS",
    "ZELM_DEVICE_EXPLORER_AUTO_SAVE",
    "ZELM_DEVICE_EXPLORER_DEVICELIST_OPERATION",
    "ZELM_DEVICE_EXPLORER_GENERAL",
    "ZELM_DEVICE_EXPLORER_GENERAL_PATH",
    "ZELM_DEVICE_EXPLORER_OPEN",
    "ZELM_DEVICE_EXPLORER_SAVE",
    "ZELM_DEVICE_EXPLORER_TO_PC_END",
    "ZELM_DEV_EXP_CLOSE",
    "ZELM_ENABLECLOSE",
    "ZELM_FINDRUNNINGAPP",
    "ZELM_GETAPPHWND",
    "ZELM_MMSSENDER_START",
    "ZELM_MODECHANGE_COMPLETE",
    "ZELM_MODECHANGE_REQUEST",
    "ZELM_MYCOMPUTER_AUTO_SAVE",
    "ZELM_MYCOMPUTER_CLOSE",
    "ZELM_MYCOMPUTER_DOIT",
    "ZELM_MYCOMPUTER_GETHWND",
    "ZELM_MYCOMPUTER_OPEN",
    "ZELM_MYCOMPUTER_TARGET_OPEN",
    "ZELM_MYCOMPUTER_TO_PC_END",
    "ZELM_MYCOMPUTER_TRANSFERINFO",
    "ZELM_MYCOMPUTER_UMSOPEN",
    "ZELM_POSTOWEB",
    "ZELM_SEND_TO_PHONEBOOK_FROM_APP",
    "ZELM_SEND_TO_SIMPHONEBOOK_FROM_APP",
    "ZELM_SMSSENDER_START",
    "ZELM_STAGE_ARRANGE",
    "ZELM_STAGE_CHANGED",
    "ZELM_STAGE_CHANGING",
    "ZELM_UPDATE_PHONEBOOK_DB",
    "ZELM_WIZARD_CLOSE",
    "ZELM_WIZARD_DOCANCEL",
    "ZELM_WIZARD_SENDINFO",
    "ZEL_CANCELACTION",
    "ZEL_CHANGELOG",
    "ZEL_MAINLIST_LOADING",
    "ZEL_MAINLIST_REFRESH",
    "ZEL_SYNC_ENABLE",
    "ZEL_UPDATE_EMAILSYNC_ALARM",
    "ZEL_WIDGET_ADD_COMPLETE",
    "ZEL_WIDGET_REMOVE_COMPLETE",
    "ZEL_WIDGET_SEARCH_COMPLETE",
    "MODECHANGE_START",
    "MODECHANGE_END",
    "MODECHANGE_DLG",
});

// Registers every name of kSuiteMessageNames; false if any could not be registered. Any thread.
bool RegisterSuiteMessages();

}  // namespace platform
