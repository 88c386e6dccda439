// CSaltmarshView: the program's one view. A row per listed phone (its check box and an add
// button) with its pairings below it (check box, the folders, change and delete buttons), the
// Sync button, and timer 1, which polls the connection manager every second while no sync runs.
// It owns the folder settings and the filter limits, runs the sync command
// (the worker, the progress dialog) and the pairing commands (the folder-selection dialog).
//
// Threads: the user-interface thread; the worker's events arrive here queued.
#pragma once

#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mailsync/core/connected_phone.h"
#include "mailsync/core/folder_setting.h"
#include "mailsync/core/frame_protocol.h"
#include "mailsync/core/sync_progress.h"
#include "mailsync/core/sync_result.h"
#include "mailsync/session/filter_settings.h"
#include "mailsync/session/pc_folder_tree.h"
#include "mailsync/session/phone_link.h"
#include "mailsync/session/phone_session.h"
#include "platform/win/win_types.h"

class QDialog;
class QLabel;
class QPushButton;
class QTimer;
class QVBoxLayout;

namespace saltmarsh {

class CSyncProgress;
class SyncWorker;

// What the view reaches outside itself; the program's defaults reach the host and the mail
// store, tests hand in their own.
struct ViewServices {
    // A link to the phones: the view's own (the poll, the folder-info fetch), and one the worker
    // makes on its thread to look for an unplugged phone.
    std::function<std::unique_ptr<IPhoneLink>()> links;
    PhonePortFactory ports;  // a session's phone port
    std::function<platform::Status(std::vector<FolderNode>*)> readPcFolders = ReadPcFolderTree;
    std::filesystem::path settingsFile;  // empty: FolderSettingsFile()
    unsigned unplugCheckDelayMs = 1000;
    static ViewServices Host();
};

// What the view shows: its phones' rows, or the idle text when no phone is listed.
enum class ViewState { kPhonesListed = 1, kNoPhone = 2 };

// What the view asks of its frame.
struct FrameHooks {
    // Sends "ZELM_APPCANSYNC" to the frame: wParam 1 before a sync (0 allows it), 0 after it.
    std::function<platform::LRESULT(platform::WPARAM)> canSync;
    // The title of the window that holds the phone (for the busy message).
    std::function<std::string()> holderText;
    // The frame's close state: kSyncing while a sync runs, kIdle otherwise.
    std::function<void(CloseState)> setCloseState;
};

class CSaltmarshView : public QWidget {
public:
    CSaltmarshView(ViewServices services, FrameHooks frame, QWidget* parent = nullptr);
    ~CSaltmarshView() override;

    // First update: loads the settings and the filter limits, builds the rows, starts timer 1.
    void initialUpdate();
    // Saves the folder settings (closing); false when they could not be written.
    bool saveSettings();
    // Timer 1: one poll.
    void poll();
    // A command of the view: 1000 sync, the row commands (300+i ...).
    void onCommand(int command);
    // The frame's settings command: the filter dialog; saves "EmailSyncFilter.dat" on OK.
    void editFilterSettings();

    // For the frame and tests.
    ViewState viewState() const { return m_phones.empty() ? ViewState::kNoPhone : ViewState::kPhonesListed; }
    bool syncRunning() const { return m_worker != nullptr; }
    const std::vector<ConnectedPhoneInfo>& phones() const { return m_phones; }
    FolderSettingList& settings() { return m_settings; }
    FilterSettings& filters() { return m_filters; }
    CSyncProgress* progressDialog() const { return m_dialog; }
    bool timerRunning() const;
    // Tests: a dialog the view opens is handed to this before it runs (to fill it in and close
    // it, or to take a picture).
    std::function<void(QWidget* dialog)> beforeDialog;

private:
    void rebuildRows();
    void startSync();
    void syncEnded();
    void addOrChangePairing(size_t phone, std::optional<size_t> settingIndex);
    void deletePairing(size_t index);
    int runDialog(QDialog& dialog);
    void writeSettings();
    std::filesystem::path settingsFile() const;

    ViewServices m_services;
    FrameHooks m_frame;
    std::unique_ptr<IPhoneLink> m_link;
    FolderSettingList m_settings;
    FilterSettings m_filters;
    std::vector<ConnectedPhoneInfo> m_phones;
    CSyncResult m_result;
    std::unique_ptr<SyncProgress> m_progress;
    std::unique_ptr<SyncWorker> m_worker;
    CSyncProgress* m_dialog = nullptr;

    QTimer* m_timer;
    QWidget* m_rows;
    QVBoxLayout* m_rowsLayout;
    QLabel* m_idle;
    QPushButton* m_sync;
};

}  // namespace saltmarsh
