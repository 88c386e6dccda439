// CDlgSyncFolder: the user picks one phone folder (from the phone's folder description) and one
// PC mail folder (from the mail store's folders) and whether the pairing takes part in syncs.
// OK is possible only once both are picked.
//
// Threads: the user-interface thread. Borrows the trees for its life.
#pragma once

#include <string>
#include <vector>

#include "mailsync/session/folder_node.h"
#include "platform/ui/zel_dialog.h"

class QCheckBox;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace saltmarsh {

class CDlgSyncFolder : public platform::ui::CZELDialog {
public:
    CDlgSyncFolder(const FolderNode& phoneFolders, const std::vector<FolderNode>& pcFolders,
                   const QString& phoneName, QWidget* parent = nullptr);

    // The picks, root first (valid after OK).
    std::vector<std::string> phonePath() const { return pathOf(m_phoneTree); }
    std::vector<std::string> pcPath() const { return pathOf(m_pcTree); }
    bool enabled() const;

    // Picks by path (tests; also the folders of a pairing being changed).
    bool select(const std::vector<std::string>& phone, const std::vector<std::string>& pc);

    QTreeWidget* phoneTree() const { return m_phoneTree; }
    QTreeWidget* pcTree() const { return m_pcTree; }

private:
    static std::vector<std::string> pathOf(const QTreeWidget* tree);
    static bool selectPath(QTreeWidget* tree, const std::vector<std::string>& path);
    void updateOk();

    QTreeWidget* m_phoneTree;
    QTreeWidget* m_pcTree;
    QCheckBox* m_enabled;
    QPushButton* m_ok;
};

}  // namespace saltmarsh
