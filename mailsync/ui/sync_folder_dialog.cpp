/*
 * Shows two folder trees side by side, the phone's built from one FolderNode root and the PC's
 * from a list of store roots, plus an enabled check box. Each item keeps its folder name under
 * Qt::UserRole, and paths are read and matched on that data rather than the shown text, which lets
 * the phone root display the phone's name. pathOf walks up from the selected item to give a
 * root-first path, and selectPath walks down by names. updateOk runs after every selection change
 * in either tree and after select, so OK stays disabled until both picks are deep enough.
 */
#include "mailsync/ui/sync_folder_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "mailsync/ui/texts.h"

namespace saltmarsh {
namespace {

// Each item's text is its name; its data its name too (the text may be decorated some day).
void addFolder(QTreeWidgetItem* parent, QTreeWidget* tree, const FolderNode& node) {
    const QString name = QString::fromStdString(node.name);
    // A null parent makes the item a top-level one; a recursive call passes the new item so
    // children nest under it.
    auto* item = parent ? new QTreeWidgetItem(parent, {name}) : new QTreeWidgetItem(tree, {name});
    item->setData(0, Qt::UserRole, name);
    for (const FolderNode& child : node.children) {
        addFolder(item, tree, child);
    }
}

QTreeWidget* makeTree(QWidget* parent) {
    auto* tree = new QTreeWidget(parent);
    tree->setHeaderHidden(true);
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    return tree;
}

}  // namespace

CDlgSyncFolder::CDlgSyncFolder(const FolderNode& phoneFolders, const std::vector<FolderNode>& pcFolders,
                               const QString& phoneName, QWidget* parent)
    : CZELDialog(parent), m_phoneTree(makeTree(this)), m_pcTree(makeTree(this)) {
    setWindowTitle(Text(3002));
    setMinimumSize(460, 340);
    addFolder(nullptr, m_phoneTree, phoneFolders);
    if (QTreeWidgetItem* root = m_phoneTree->topLevelItem(0)) {
        root->setText(0, phoneName);  // the description's root ("/") is the phone itself
    }
    for (const FolderNode& store : pcFolders) {
        addFolder(nullptr, m_pcTree, store);
    }
    m_phoneTree->expandAll();
    m_pcTree->expandAll();

    auto* hint = new QLabel(Text(3006), this);
    auto* phoneLabel = new QLabel(Text(3003), this);
    auto* pcLabel = new QLabel(Text(3004), this);
    phoneLabel->setBuddy(m_phoneTree);
    pcLabel->setBuddy(m_pcTree);
    m_enabled = new QCheckBox(Text(3005), this);
    m_enabled->setChecked(true);

    auto* buttons = new QDialogButtonBox(this);
    m_ok = buttons->addButton(Text(106), QDialogButtonBox::AcceptRole);
    m_ok->setDefault(true);
    buttons->addButton(Text(107), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_phoneTree, &QTreeWidget::itemSelectionChanged, this, [this] { updateOk(); });
    connect(m_pcTree, &QTreeWidget::itemSelectionChanged, this, [this] { updateOk(); });

    auto* grid = new QGridLayout;
    grid->addWidget(phoneLabel, 0, 0);
    grid->addWidget(pcLabel, 0, 1);
    grid->addWidget(m_phoneTree, 1, 0);
    grid->addWidget(m_pcTree, 1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(hint);
    layout->addLayout(grid, 1);
    layout->addWidget(m_enabled);
    layout->addWidget(buttons);
    // Called once here so OK starts disabled while nothing is selected; it needs m_ok, so it must
    // follow the button's creation.
    updateOk();
    ApplySkin();
}

bool CDlgSyncFolder::enabled() const {
    return m_enabled->isChecked();
}

std::vector<std::string> CDlgSyncFolder::pathOf(const QTreeWidget* tree) {
    std::vector<std::string> path;
    const QList<QTreeWidgetItem*> picked = tree->selectedItems();
    // In single-selection mode at most one item is picked, and no selection gives an empty path.
    // Inserting at the front reverses the upward walk: picking Inbox under the root "/" yields
    // {"/", "Inbox"}.
    for (QTreeWidgetItem* item = picked.isEmpty() ? nullptr : picked.front(); item; item = item->parent()) {
        path.insert(path.begin(), item->data(0, Qt::UserRole).toString().toStdString());
    }
    return path;
}

bool CDlgSyncFolder::selectPath(QTreeWidget* tree, const std::vector<std::string>& path) {
    QTreeWidgetItem* found = nullptr;
    for (const std::string& name : path) {
        // Each name is looked up among the children of the previous match, or among the top-level
        // items for the first name. The first sibling with that name wins, and a missing name
        // returns false without changing the selection.
        const int count = found ? found->childCount() : tree->topLevelItemCount();
        QTreeWidgetItem* next = nullptr;
        for (int i = 0; i < count && !next; ++i) {
            QTreeWidgetItem* item = found ? found->child(i) : tree->topLevelItem(i);
            if (item->data(0, Qt::UserRole).toString().toStdString() == name) {
                next = item;
            }
        }
        if (!next) {
            return false;
        }
        found = next;
    }
    // An empty path finds nothing, so it selects nothing and returns false.
    if (found) {
        tree->setCurrentItem(found);
        found->setSelected(true);
    }
    return found != nullptr;
}

bool CDlgSyncFolder::select(const std::vector<std::string>& phone, const std::vector<std::string>& pc) {
    // The && short-circuits, so if the phone path is not found the PC tree is left untouched;
    // updateOk still runs either way.
    const bool both = selectPath(m_phoneTree, phone) && selectPath(m_pcTree, pc);
    updateOk();
    return both;
}

void CDlgSyncFolder::updateOk() {
    // The phone's root ("/") and a store itself hold no mail of their own to pair.
    const auto phone = phonePath();
    const auto pc = pcPath();
    // For example, {"/"} or {"Mailbox"} alone keeps OK disabled, while {"/", "Inbox"} together
    // with {"Mailbox", "Inbox", "Personal"} enables it.
    m_ok->setEnabled(phone.size() >= 2 && pc.size() >= 2);
}

}  // namespace saltmarsh
