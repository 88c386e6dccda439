/*
 * Shows the connected phones and their folder pairings as rows of check boxes, edits those
 * pairings, and runs syncs. A one-second timer polls the phone link, and the rows are rebuilt from
 * m_phones and m_settings whenever the list changes. Each row widget sends onCommand a base
 * constant plus its row index, which DecodeRowCommand splits apart again. Dialogs stop the timer
 * while they are open, and a changed pairing is written at once. startSync claims the phone
 * through the frame, plans the run, starts a SyncWorker and shows the progress dialog modally;
 * worker events return to the UI thread through queued calls, and syncEnded releases everything in
 * a fixed order.
 */
#include "mailsync/ui/saltmarsh_view.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "mailsync/core/pairing_rows.h"
#include "mailsync/core/sync_plan.h"
#include "mailsync/session/phone_folder_tree.h"
#include "mailsync/session/sync_worker.h"
#include "mailsync/ui/setting_dialog.h"
#include "mailsync/ui/sync_folder_dialog.h"
#include "mailsync/ui/sync_progress_dialog.h"
#include "mailsync/ui/texts.h"
#include "platform/ui/zel_message_box.h"
#include "platform/win/debug_out.h"

namespace saltmarsh {
namespace {

using platform::ui::MB_ICONERROR;
using platform::ui::MB_ICONEXCLAMATION;
using platform::ui::MB_ICONQUESTION;
using platform::ui::MB_OK;
using platform::ui::MB_OKCANCEL;

// Every box carries the program name as its title, and the box's answer is returned; deletePairing
// compares that answer with IDOK.
int message(QWidget* parent, const QString& text, unsigned type) {
    return platform::ui::ZELMessageBox(parent, text.toStdString(), Text(kTextProgramName).toStdString(), type);
}

// Each button shows only a glyph, so the tooltip text also serves as its accessible name.
QToolButton* rowButton(QWidget* parent, const QString& glyph, const QString& tip) {
    auto* button = new QToolButton(parent);
    button->setText(glyph);
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setAutoRaise(true);
    button->setFixedSize(24, 22);
    return button;
}

}  // namespace

ViewServices ViewServices::Host() {
    ViewServices services;
    // Only links and ports are set; settingsFile stays empty, so settingsFile() falls back to
    // FolderSettingsFile().
    services.links = MakeHostPhoneLink;
    services.ports = HostPhonePorts();
    return services;
}

CSaltmarshView::CSaltmarshView(ViewServices services, FrameHooks frame, QWidget* parent)
    : QWidget(parent), m_services(std::move(services)), m_frame(std::move(frame)) {
    // Without a links factory m_link stays null: poll does nothing, and fetching a phone's folders
    // fails with an error.
    if (m_services.links) {
        m_link = m_services.links();
    }
    m_timer = new QTimer(this);
    // The timer is started only in initialUpdate, so no polling happens before the settings have
    // been loaded.
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, [this] { poll(); });

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // QScrollArea puts m_rows inside its viewport, which is why rebuildRows climbs two parents to
    // reach the scroll area itself.
    m_rows = new QWidget(scroll);
    m_rows->setAutoFillBackground(true);
    QPalette white = m_rows->palette();
    white.setColor(QPalette::Window, Qt::white);
    m_rows->setPalette(white);
    m_rowsLayout = new QVBoxLayout(m_rows);
    m_rowsLayout->setContentsMargins(8, 6, 8, 6);
    m_rowsLayout->setSpacing(2);
    scroll->setWidget(m_rows);

    // The idle label and the scroll area both stretch, and rebuildRows always shows exactly one of
    // the two.
    m_idle = new QLabel(Text(3001), this);
    m_idle->setWordWrap(true);
    m_idle->setAlignment(Qt::AlignCenter);
    m_idle->setMargin(16);

    m_sync = new QPushButton(Text(3000), this);
    m_sync->setDefault(true);
    connect(m_sync, &QPushButton::clicked, this, [this] { onCommand(kCommandSync); });
    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(8, 4, 8, 8);
    bottom->addStretch(1);
    bottom->addWidget(m_sync);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(scroll, 1);
    layout->addWidget(m_idle, 1);
    layout->addLayout(bottom);
}

CSaltmarshView::~CSaltmarshView() {
    // The stop request comes first, then the worker is released, and only then is m_result
    // detached from the progress.
    if (m_progress) {
        (void)m_progress->pressButton();  // a run still going stops before the view goes
    }
    m_worker.reset();
    m_result.detach();
}

std::filesystem::path CSaltmarshView::settingsFile() const {
    // A non-empty path in the services overrides the default settings file.
    return m_services.settingsFile.empty() ? FolderSettingsFile() : m_services.settingsFile;
}

void CSaltmarshView::initialUpdate() {
    // A failed load is only logged, and the view goes on with whatever m_settings holds.
    if (platform::Status loaded = m_settings.load(settingsFile()); !loaded) {
        platform::DebugOutF("Saltmarsh: %s\n", loaded.reason().c_str());
    }
    (void)m_filters.load();  // a missing file keeps the defaults
    // poll rebuilds the rows only when the phone list changes, so rebuildRows follows
    // unconditionally to show the idle label when no phone is listed.
    poll();
    rebuildRows();
    m_timer->start();
}

bool CSaltmarshView::saveSettings() {
    // Callers may ignore the result; a failure is already logged here.
    platform::Status saved = m_settings.save(settingsFile());
    if (!saved) {
        platform::DebugOutF("Saltmarsh: the folder settings are not saved: %s\n", saved.reason().c_str());
    }
    return saved.ok();
}

void CSaltmarshView::writeSettings() {
    (void)saveSettings();
}

bool CSaltmarshView::timerRunning() const {
    return m_timer->isActive();
}

void CSaltmarshView::poll() {
    if (!m_link) {
        return;
    }
    // Rows are rebuilt only when UpdatePhoneList reports a change, so a steady phone list keeps
    // the existing widgets.
    if (UpdatePhoneList(m_phones, m_link->poll())) {
        rebuildRows();
    }
}

void CSaltmarshView::rebuildRows() {
    // takeAt(0) until the layout is empty also removes the stretch that the previous rebuild
    // appended last.
    while (QLayoutItem* item = m_rowsLayout->takeAt(0)) {
        if (QWidget* old = item->widget()) {
            // A row's own button may be what asked for the rebuild: it goes once its click is over.
            old->hide();
            old->deleteLater();
        }
        delete item;
    }
    const std::vector<PairingRow> rows = BuildRows(m_phones, m_settings);
    for (const PairingRow& row : rows) {
        auto* line = new QWidget(m_rows);
        auto* h = new QHBoxLayout(line);
        // Pairing rows are indented 22 px under their phone, and each phone row gets a 6 px gap
        // above it.
        h->setContentsMargins(row.isPhone ? 0 : 22, row.isPhone ? 6 : 0, 0, 0);
        auto* check = new QCheckBox(QString::fromStdString(row.text), line);
        check->setChecked(row.checked);
        check->setToolTip(QString::fromStdString(row.text));
        h->addWidget(check, 1);
        if (row.isPhone) {
            QFont font = check->font();
            font.setBold(true);
            check->setFont(font);
            // A phone row's index points into m_phones and a pairing row's into m_settings; the
            // third phone's + button, for example, sends kCommandAddPairing + 2.
            const int index = static_cast<int>(row.index);
            connect(check, &QCheckBox::clicked, this, [this, index] { onCommand(kCommandCheckPhone + index); });
            auto* add = rowButton(line, QStringLiteral("+"), Text(109));
            connect(add, &QToolButton::clicked, this, [this, index] { onCommand(kCommandAddPairing + index); });
            h->addWidget(add);
        } else {
            const int index = static_cast<int>(row.index);
            connect(check, &QCheckBox::clicked, this, [this, index] { onCommand(kCommandCheckPairing + index); });
            auto* change = rowButton(line, QStringLiteral("\u270E"), Text(108));
            connect(change, &QToolButton::clicked, this, [this, index] { onCommand(kCommandChangePairing + index); });
            auto* remove = rowButton(line, QStringLiteral("\u2715"), Text(110));
            connect(remove, &QToolButton::clicked, this, [this, index] { onCommand(kCommandDeletePairing + index); });
            h->addWidget(change);
            h->addWidget(remove);
        }
        m_rowsLayout->addWidget(line);
    }
    m_rowsLayout->addStretch(1);
    // What decides between the list and the idle label is the phones, not the number of rows.
    const bool listed = !m_phones.empty();
    m_rows->parentWidget()->parentWidget()->setVisible(listed);  // the scroll area
    m_idle->setVisible(!listed);
    // Sync can be pressed only while some phone is listed and no run is going.
    m_sync->setEnabled(listed && !syncRunning());
}

void CSaltmarshView::onCommand(int command) {
    // Sync is handled before decoding, and startSync itself ignores a second press during a run.
    if (command == kCommandSync) {
        startSync();
        return;
    }
    const std::optional<RowCommand> row = DecodeRowCommand(command);
    // Row commands are dropped during a run, as is any number that does not decode to a row
    // command.
    if (!row || syncRunning()) {
        return;
    }
    switch (row->kind) {
        case RowCommand::kAdd:
            // An index beyond the current phone list does nothing.
            if (row->index < m_phones.size()) {
                addOrChangePairing(row->index, std::nullopt);
            }
            break;
        case RowCommand::kChange:
            if (row->index < m_settings.size()) {
                // Only a connected phone matching the setting's model and IMEI can edit it; the
                // first match is used, and with none connected nothing happens.
                for (size_t p = 0; p < m_phones.size(); ++p) {
                    if (m_settings[row->index].belongsTo(m_phones[p].modelName, m_phones[p].imei)) {
                        addOrChangePairing(p, row->index);
                        break;
                    }
                }
            }
            break;
        case RowCommand::kDelete:
            deletePairing(row->index);
            break;
        case RowCommand::kCheckPhone:
            // The check box state comes from the settings, so the rows are redrawn; nothing is
            // written here, and closeEvent's save keeps the change.
            TogglePhone(m_phones, row->index, m_settings);
            rebuildRows();
            break;
        case RowCommand::kCheckPairing:
            TogglePairing(m_settings, row->index);
            rebuildRows();
            break;
    }
}

int CSaltmarshView::runDialog(QDialog& dialog) {
    // A caller can reach the dialog through beforeDialog before its modal loop starts.
    if (beforeDialog) {
        beforeDialog(&dialog);
    }
    return dialog.exec();
}

void CSaltmarshView::addOrChangePairing(size_t phone, std::optional<size_t> settingIndex) {
    // With the timer stopped, no poll can rebuild the rows or change m_phones while the dialog
    // runs; info is a copy all the same.
    m_timer->stop();
    const ConnectedPhoneInfo info = m_phones[phone];
    std::string description;
    // No link takes the same path as a failed fetch: the reason is logged and an error box is
    // shown.
    platform::Status fetched = m_link ? m_link->fetchFolderInfo(info.connectionId, &description)
                                      : platform::Status::Error("no connection manager");
    if (!fetched) {
        platform::DebugOutF("Saltmarsh: the folder list of %s: %s\n", info.modelName.c_str(), fetched.reason().c_str());
        message(this, Text(167), MB_OK | MB_ICONERROR);
        m_timer->start();
        return;
    }
    FolderNode phoneFolders;
    // A description that cannot be parsed is only logged; no box is shown.
    if (platform::Status read = ReadPhoneFolderTree(description, &phoneFolders); !read) {
        platform::DebugOutF("Saltmarsh: the folder list of %s: %s\n", info.modelName.c_str(), read.reason().c_str());
        m_timer->start();
        return;
    }
    std::vector<FolderNode> pcFolders;
    // A failed PC read shows its reason, but the dialog still opens.
    if (platform::Status read = m_services.readPcFolders(&pcFolders); !read) {
        message(this, Text(3015, QString::fromStdString(read.reason())), MB_OK | MB_ICONERROR);
    }
    CDlgSyncFolder dialog(phoneFolders, pcFolders, QString::fromStdString(info.modelName), this);
    // When a pairing is being changed, the dialog starts on that pairing's old paths.
    if (settingIndex) {
        const FolderSetting& old = m_settings[*settingIndex];
        dialog.select(old.phonePath, old.pcPath);
    }
    if (runDialog(dialog) == QDialog::Accepted) {
        FolderSetting setting;
        // Every pairing created here is a two-way sync.
        setting.syncType = SYNC_TWO_WAY;
        setting.modelName = info.modelName;
        setting.imei = info.imei;
        setting.phonePath = dialog.phonePath();
        setting.pcPath = dialog.pcPath();
        setting.enabled = dialog.enabled();
        // If replace or add reports no change, the rows are neither rebuilt nor written.
        const bool changed =
            settingIndex ? m_settings.replace(*settingIndex, std::move(setting)) : m_settings.add(std::move(setting));
        if (changed) {
            rebuildRows();
            writeSettings();
        }
    }
    // Every path out of this method restarts the timer.
    m_timer->start();
}

void CSaltmarshView::deletePairing(size_t index) {
    // An index beyond the current settings does nothing.
    if (index >= m_settings.size()) {
        return;
    }
    const FolderSetting& setting = m_settings[index];
    const QString question =
        Text(122, QString::fromStdString(setting.modelName), QString::fromStdString(PairingText(setting)));
    // Any answer other than OK leaves the pairing in place.
    if (message(this, question, MB_OKCANCEL | MB_ICONQUESTION) != platform::ui::IDOK) {
        return;
    }
    m_settings.remove(index);
    rebuildRows();
    writeSettings();
}

void CSaltmarshView::editFilterSettings() {
    CDlgSetting dialog(m_filters, this);
    // Filters are saved only when the dialog is accepted, and a failed save is only logged.
    if (runDialog(dialog) == QDialog::Accepted && !m_filters.save()) {
        platform::DebugOutF("Saltmarsh: the filter settings are not saved\n");
    }
}

void CSaltmarshView::startSync() {
    if (syncRunning()) {
        return;
    }
    // A nonzero answer means another program holds the phone; the holder's name fills the first
    // text, and the second follows after CRLF.
    if (m_frame.canSync(1) != 0) {
        const QString holder = QString::fromStdString(m_frame.holderText ? m_frame.holderText() : std::string());
        message(this, Text(114, holder) + QStringLiteral("\r\n") + Text(115), MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    std::vector<FolderNode> pcFolders;
    platform::Status read = m_services.readPcFolders(&pcFolders);
    const SyncPlan plan = PlanSync(
        m_phones, m_settings, m_filters.limits(),
        [&](const std::string& path) { return read.ok() && PcFolderTreeHas(pcFolders, path); });
    if (!read) {
        message(this, Text(3015, QString::fromStdString(read.reason())), MB_OK | MB_ICONERROR);
    } else if (plan.missingPcFolder) {
        message(this, Text(168, QString::fromStdString(*plan.missingPcFolder)), MB_OK | MB_ICONERROR);
    }
    // A failed read, a missing folder or an empty plan all stop here; the "nothing to sync" box
    // appears only when no error box was shown, and canSync(0) gives back the claim made above.
    if (!read || plan.missingPcFolder || plan.sessions.empty()) {
        if (read && !plan.missingPcFolder) {
            message(this, Text(3020), MB_OK | MB_ICONEXCLAMATION);
        }
        (void)m_frame.canSync(0);  // nothing runs: the phone is free again
        return;
    }

    // The timer stops and the close state turns to syncing before anything else, and the report
    // rows are added before the result is attached.
    m_timer->stop();
    m_frame.setCloseState(CloseState::kSyncing);
    m_progress = std::make_unique<SyncProgress>();
    for (const std::string& row : plan.reportRows) {
        m_progress->addPhone(row);
    }
    m_result.attach(m_progress.get());
    CSyncProgress dialog(*m_progress, this);
    // The dialog lives on the stack; the queued calls check m_dialog, which is cleared once exec
    // returns so that late events skip it.
    m_dialog = &dialog;
    m_sync->setEnabled(false);

    SyncWorkerOptions options;
    options.ports = m_services.ports;
    options.unplugCheckDelayMs = m_services.unplugCheckDelayMs;
    // The check after a failed session runs on the worker: it must not share the view's link.
    options.connectedIds = [links = m_services.links]() {
        // Each check makes a new link through the factory; without one the list comes back empty,
        // which the worker takes to mean the phone was unplugged.
        std::unique_ptr<IPhoneLink> link = links ? links() : nullptr;
        return link ? link->connectedIds() : std::vector<int32_t>{};
    };
    SyncWorkerEvents events;
    // These events arrive on the worker thread; the queued connection runs the box on the UI
    // thread, parented to the dialog while it is still open.
    events.phoneUnplugged = [this](const ConnectedPhoneInfo&) {
        QMetaObject::invokeMethod(
            this,
            [this] { message(m_dialog ? static_cast<QWidget*>(m_dialog) : this, Text(104), MB_OK | MB_ICONERROR); },
            Qt::QueuedConnection);
    };
    events.sessionEnded = [this](const SessionPlan& session, const PhoneSessionOutcome& outcome) {
        QStringList problems;
        // Errors are paired with stores by position, up to the shorter list, and an empty string
        // means that store had no error; with errors {"", "x"}, only stores[1] is reported.
        for (size_t i = 0; i < outcome.storeErrors.size() && i < session.stores.size(); ++i) {
            if (!outcome.storeErrors[i].empty()) {
                problems << QString::fromStdString(session.phone.modelName + ", " + session.stores[i].pcPath + ": " +
                                                   outcome.storeErrors[i]);
            }
        }
        QMetaObject::invokeMethod(
            this,
            [this, problems] {
                for (const QString& problem : problems) {
                    if (m_dialog) {
                        m_dialog->addProblem(problem);
                    }
                }
            },
            Qt::QueuedConnection);
    };
    // The dialog learns that the run is over; it closes only through its own modal loop.
    events.finished = [this] {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_dialog) {
                    m_dialog->runFinished();
                }
            },
            Qt::QueuedConnection);
    };
    m_worker =
        std::make_unique<SyncWorker>(plan, m_filters.profile(), m_result, *m_progress, std::move(options), std::move(events));
    m_worker->start();
    // Blocks in the modal loop until the dialog closes; only then do the cleanup steps run.
    runDialog(dialog);
    m_dialog = nullptr;
    syncEnded();
}

void CSaltmarshView::syncEnded() {
    m_worker.reset();  // the run has ended: the dialog closes only then
    m_result.detach();
    // The progress goes only after m_result has stopped referring to it.
    m_progress.reset();
    (void)m_frame.canSync(0);
    m_frame.setCloseState(CloseState::kIdle);
    m_timer->start();
    // rebuildRows also enables Sync again, since syncRunning() no longer holds once the worker is
    // gone.
    rebuildRows();
}

}  // namespace saltmarsh
