// CSyncProgress: the modal dialog of a running sync. It shows which phone is being
// synchronised, the items done, per phone the changes made on the phone and the PC's changes;
// its one button stops the run while it goes and closes the dialog once it ended. The counts
// come from the SyncProgress the worker fills; the dialog redraws them on its animation timer.
//
// Threads: the user-interface thread. Borrows the progress, which outlives the dialog.
#pragma once

#include <functional>

#include "mailsync/core/sync_progress.h"
#include "platform/ui/zel_dialog.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QTimer;

namespace saltmarsh {

class CSyncProgress : public platform::ui::CZELDialog {
public:
    CSyncProgress(SyncProgress& progress, QWidget* parent = nullptr);
    ~CSyncProgress() override;

    // The worker's run ended and finished the progress (called on this thread): the result is
    // shown, the button closes.
    void runFinished();
    // What went wrong in a session, in words ("phone: why"); shown under the counters.
    void addProblem(const QString& text);
    // Redraws from the counters (the animation timer calls it).
    void refresh();

    QPushButton* button() const { return m_button; }
    QTableWidget* table() const { return m_table; }
    QLabel* statusLine() const { return m_status; }
    QLabel* problems() const { return m_problems; }
    const SyncProgress& model() const { return m_progress; }

protected:
    void reject() override;  // Escape and the close box: as the button

private:
    void pressed();

    SyncProgress& m_progress;
    QLabel* m_status;
    QLabel* m_phone;
    QLabel* m_count;
    QProgressBar* m_busy;
    QTableWidget* m_table;
    QLabel* m_problems;
    QPushButton* m_button;
    QTimer* m_animation;
};

}  // namespace saltmarsh
