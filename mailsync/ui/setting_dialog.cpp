/*
 * Builds the filter-limits dialog: three rows of label, digit-only edit and unit, each row tied to
 * the FilterEditRule in kRows at the same index. Every keystroke goes through afterKey, where the
 * row's rule may rewrite the text and raise a warning. accept turns each edit's text into the
 * rule's committed value and writes all three into the borrowed FilterSettings. The defaults
 * button only fills the edits, so nothing is stored until OK.
 */
#include "mailsync/ui/setting_dialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "mailsync/core/filter_edit_rule.h"
#include "mailsync/ui/texts.h"
#include "platform/ui/zel_message_box.h"

namespace saltmarsh {
namespace {

struct Row {
    uint32_t label;
    FilterEditRule rule;
};
// The constructor and accept both index kRows, m_edits and FilterSettings::Values by the same i,
// so these rows must stay in the order of the settings' values; the numbers are the labels' text
// ids.
const Row kRows[3] = {{128, FilterEditRule::Size()}, {129, FilterEditRule::Days()}, {130, FilterEditRule::Size()}};

}  // namespace

CDlgSetting::CDlgSetting(FilterSettings& filters, QWidget* parent) : CZELDialog(parent), m_filters(filters) {
    setWindowTitle(Text(113));
    setFixedSize(390, 260);
    auto* group = new QGroupBox(Text(156), this);
    auto* grid = new QGridLayout(group);
    const FilterSettings::Values values = filters.values();
    // Digits only, as many as the largest value needs and one more (the rule then warns).
    auto* digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,4}")), this);
    for (int i = 0; i < 3; ++i) {
        auto* label = new QLabel(Text(kRows[i].label), group);
        auto* edit = new QLineEdit(QString::fromStdString(values[static_cast<size_t>(i)]), group);
        edit->setValidator(digits);
        edit->setAlignment(Qt::AlignRight);
        edit->setFixedWidth(70);
        label->setBuddy(edit);
        auto* unit = new QLabel(Text(kRows[i].rule.unitText), group);
        grid->addWidget(label, i, 0);
        grid->addWidget(edit, i, 1);
        grid->addWidget(unit, i, 2);
        m_edits[static_cast<size_t>(i)] = edit;
        // textEdited fires only on user edits and not on setText, so neither afterKey's own
        // rewrite nor the defaults button runs the rule again.
        connect(edit, &QLineEdit::textEdited, this, [this, i] { afterKey(i); });
    }
    grid->setColumnStretch(0, 1);

    auto* defaults = new QPushButton(Text(157), this);
    // These texts bypass the rule because setText emits no textEdited; they reach the settings
    // only if the user then presses OK.
    connect(defaults, &QPushButton::clicked, this, [this] {
        m_edits[0]->setText(QStringLiteral("500"));
        m_edits[1]->setText(QStringLiteral("30"));
        m_edits[2]->setText(QStringLiteral("500"));
    });
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(Text(106), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(Text(107), QDialogButtonBox::RejectRole);
    buttons->addButton(defaults, QDialogButtonBox::ResetRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addStretch(1);
    layout->addWidget(buttons);
    ApplySkin();
}

void CDlgSetting::afterKey(int i) {
    QLineEdit* edit = m_edits[static_cast<size_t>(i)];
    const FilterEditRule& rule = kRows[i].rule;
    const FilterEditRule::Outcome outcome = rule.afterKey(edit->text().toStdString());
    if (outcome.warn) {
        platform::ui::ZELMessageBox(this, rule.warning(), Text(kTextProgramName).toStdString(),
                                    platform::ui::MB_OK | platform::ui::MB_ICONERROR);
    }
    // Setting the text only when the rule changed it leaves the cursor where the user typed on
    // ordinary keys, since setText moves it.
    if (QString::fromStdString(outcome.text) != edit->text()) {
        edit->setText(QString::fromStdString(outcome.text));
    }
}

void CDlgSetting::accept() {
    FilterSettings::Values values;
    for (size_t i = 0; i < values.size(); ++i) {
        // The stored value is what the rule commits from the text, which need not equal the text
        // shown in the edit.
        values[i] = kRows[i].rule.committed(m_edits[i]->text().toStdString());
    }
    m_filters.setValues(values);
    QDialog::accept();
}

}  // namespace saltmarsh
