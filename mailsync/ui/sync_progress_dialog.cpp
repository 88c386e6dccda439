/*
 * Shows a running sync, drawn from a borrowed SyncProgress: a status line, the current phone, a
 * busy bar, a processed count and a table with one row per phone report plus a final PC row, with
 * added, replaced and deleted columns. A 200 ms timer calls refresh, which copies the counters
 * into the cells and, until the run ends, updates the status and phone name. runFinished stops the
 * timer, draws one last time and turns the button into a close button. pressed and reject send the
 * button and Escape through SyncProgress::pressButton, which decides between closing and asking
 * for a stop.
 */
#include "mailsync/ui/sync_progress_dialog.h"

#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "mailsync/ui/texts.h"

namespace saltmarsh {

CSyncProgress::CSyncProgress(SyncProgress& progress, QWidget* parent) : CZELDialog(parent), m_progress(progress) {
    setWindowTitle(Text(3007));
    setFixedSize(380, 280);
    m_status = new QLabel(Text(3014), this);
    m_phone = new QLabel(this);
    QFont bold = m_phone->font();
    bold.setBold(true);
    m_phone->setFont(bold);
    m_count = new QLabel(this);
    m_busy = new QProgressBar(this);
    m_busy->setRange(0, 0);  // no total is known before the phone has sent its changes
    m_busy->setTextVisible(false);
    m_busy->setFixedHeight(8);

    const auto& reports = progress.reports();
    // The row count is fixed here from the reports present now, with the PC last: two phones give
    // rows 0 and 1 for the phones and row 2 for the PC.
    m_table = new QTableWidget(static_cast<int>(reports.size()) + 1, 3, this);
    m_table->setHorizontalHeaderLabels({Text(3008), Text(3009), Text(3010)});
    QStringList rows;
    for (const auto& report : reports) {
        rows << QString::fromStdString(report->modelName);
    }
    rows << Text(3011);
    m_table->setVerticalHeaderLabels(rows);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setFocusPolicy(Qt::NoFocus);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    for (int r = 0; r < m_table->rowCount(); ++r) {
        for (int c = 0; c < 3; ++c) {
            // Every cell gets an item now because refresh's set dereferences item(row, column)
            // without checking it.
            auto* cell = new QTableWidgetItem(QStringLiteral("0"));
            cell->setTextAlignment(Qt::AlignCenter);
            m_table->setItem(r, c, cell);
        }
    }

    m_problems = new QLabel(this);
    m_problems->setWordWrap(true);
    m_problems->setStyleSheet(QStringLiteral("color: #a01010;"));
    m_problems->hide();

    m_button = new QPushButton(Text(3012), this);
    m_button->setDefault(true);
    connect(m_button, &QPushButton::clicked, this, [this] { pressed(); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_status);
    layout->addWidget(m_phone);
    layout->addWidget(m_busy);
    layout->addWidget(m_count);
    layout->addWidget(m_table, 1);
    layout->addWidget(m_problems);
    layout->addWidget(m_button, 0, Qt::AlignRight);

    m_animation = new QTimer(this);
    connect(m_animation, &QTimer::timeout, this, [this] { refresh(); });
    m_animation->start(200);
    refresh();
    ApplySkin();
}

CSyncProgress::~CSyncProgress() {
    m_animation->stop();
}

void CSyncProgress::refresh() {
    const auto& reports = m_progress.reports();
    auto set = [this](int row, int column, int value) {
        const QString text = QString::number(value);
        // Comparing first avoids repainting unchanged cells on every 200 ms tick.
        if (m_table->item(row, column)->text() != text) {
            m_table->item(row, column)->setText(text);
        }
    };
    for (size_t i = 0; i < reports.size(); ++i) {
        const int row = static_cast<int>(i);
        set(row, 0, reports[i]->addedOnPhone);
        set(row, 1, reports[i]->replacedOnPhone);
        set(row, 2, reports[i]->deletedOnPhone);
    }
    const int pc = static_cast<int>(reports.size());
    set(pc, 0, m_progress.addedOnPc());
    set(pc, 1, m_progress.replacedOnPc());
    set(pc, 2, m_progress.deletedOnPc());
    m_count->setText(Text(3013, QString::number(m_progress.processed())));
    // Once the run has ended, the status and phone lines belong to runFinished, so only the counts
    // are redrawn here and the result text is not overwritten.
    if (m_progress.runEnded()) {
        return;
    }
    if (m_progress.stopRequested()) {
        m_status->setText(Text(3016));
    } else if (m_progress.processed() > 0 || m_progress.state() != ProgressState::kWaitingForItems) {
        m_status->setText(Text(146));
    }
    m_phone->setText(QString::fromStdString(m_progress.currentPhone()));
}

void CSyncProgress::addProblem(const QString& text) {
    const QString shown = m_problems->text();
    // Problems accumulate, one per line; the label becomes visible with the first one.
    m_problems->setText(shown.isEmpty() ? text : shown + QLatin1Char('\n') + text);
    m_problems->show();
}

void CSyncProgress::runFinished() {
    m_animation->stop();
    refresh();
    // Changing the range from (0, 0) to (0, 1) with value 1 turns the busy animation into a full
    // bar.
    m_busy->setRange(0, 1);
    m_busy->setValue(1);
    m_status->setText(Text(m_progress.resultText()));
    m_phone->clear();
    m_button->setText(Text(149));
    m_button->setEnabled(true);
    m_button->setFocus();
}

void CSyncProgress::pressed() {
    // A true return means the dialog may close; otherwise a stop was requested and the run is
    // still going.
    if (m_progress.pressButton()) {
        accept();
        return;
    }
    // The session stops at its next step; the dialog stays until the run has ended.
    m_button->setEnabled(false);
    refresh();
}

void CSyncProgress::reject() {
    // Escape closes only after the run ended; while it runs, the first press acts as the button
    // and asks for a stop, and later ones are ignored.
    if (m_progress.runEnded()) {
        CZELDialog::reject();
    } else if (!m_progress.stopRequested()) {
        pressed();
    }
}

}  // namespace saltmarsh
