#pragma once

#include "BrowserTree.h"
#include "BrowserView.h"

#include <QDialog>

class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// Dialog 4001 "Tessaly Browse" on screen: the two edits, the tree and the
// three buttons laid out as the template places them. It draws the dialog's
// tree and hands every user action to the dialog, which holds the rules.
//
// Ownership: the window does not own the dialog it shows; the dialog must
// outlive the window's use of it.
class CTessalyBrowserWindow : public QDialog, public CBrowserView {
public:
    // 291 by 231 dialog units at 1.5 and 1.625 pixels per unit.
    static constexpr int kWidth = 437;
    static constexpr int kHeight = 376;

    explicit CTessalyBrowserWindow(QWidget* parent = nullptr);
    ~CTessalyBrowserWindow() override;

    // Shows `dialog` without running it: its OnInitDialog runs and the
    // edits take its texts. DoModal does this, then runs the window.
    void Attach(CTessalyBrowserDlg& dialog);

    int DoModal(CTessalyBrowserDlg& dialog) override;
    void EndDialog(int result) override;
    void BeginWaitCursor() override;
    void EndWaitCursor() override;

    void accept() override;
    void reject() override;

    QLineEdit* ServerEdit() const { return m_serverEdit; }
    QLineEdit* RelativePathEdit() const { return m_pathEdit; }
    QTreeWidget* Tree() const { return m_tree; }
    QPushButton* RefreshButton() const { return m_refresh; }
    QPushButton* OkButton() const { return m_ok; }
    QPushButton* CancelButton() const { return m_cancel; }

private:
    void OnRefreshClicked();
    void OnItemExpanded(QTreeWidgetItem* item);
    void OnCurrentItemChanged(QTreeWidgetItem* item);
    // Draws the children of `parent` (kRoot: the top-level items) under
    // `into` (null: the tree's top level).
    void AddChildren(CBrowserTree::Item parent, QTreeWidgetItem* into);
    void ShowIndicator(QTreeWidgetItem* item);
    CBrowserTree* Model() const;

    CTessalyBrowserDlg* m_dialog; // not owned
    QLineEdit* m_serverEdit;      // children of the window
    QLineEdit* m_pathEdit;
    QTreeWidget* m_tree;
    QPushButton* m_ok;
    QPushButton* m_cancel;
    QPushButton* m_refresh;
};
