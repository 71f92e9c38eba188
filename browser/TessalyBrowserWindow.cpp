/*
 * Turns clicks and key presses in a Qt window into calls on an attached dialog and draws that
 * dialog's item tree in a QTreeWidget. A drawn item carries the id of its model item, so expansion
 * and selection go back to the model by id, not by text. Levels are drawn one at a time, as the
 * user expands them. With a dialog attached, OK and Cancel are handed to it, and the window closes
 * when EndDialog is called. Before Attach, the tree and Refresh handlers do nothing, and OK and
 * Cancel close the window directly.
 */
#include "TessalyBrowserWindow.h"

#include "BrowserResource.h"
#include "CharacterSet.h"
#include "TessalyBrowserDlg.h"

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

namespace {

constexpr int kItemRole = Qt::UserRole;

// Dialog units of the template to pixels: four horizontal units to six
// pixels, eight vertical units to thirteen.
QRect FromDialogUnits(int x, int y, int width, int height) {
    // Multiplying first matters: 3 / 2 alone is 1 in integers. Fractions are cut off, so a width
    // of 63 units (94.5) becomes 94 pixels.
    return QRect(x * 3 / 2, y * 13 / 8, width * 3 / 2, height * 13 / 8);
}

template <typename Widget>
Widget* Place(Widget* widget, int id, const char* name, QRect geometry) {
    widget->setObjectName(name);
    widget->setProperty("dialogItem", id);
    widget->setGeometry(geometry);
    return widget;
}

// The template's font is narrower than the fonts found here: a label keeps
// its place and gets a smaller size until its text fits.
QLabel* Fitted(QLabel* label) {
    QFont font = label->font();
    // Half-point steps end at 5 points at the smallest, so a very long text can still be too wide.
    // A font sized in pixels reports -1 here and is left as it is.
    while (font.pointSizeF() > 5 &&
           QFontMetrics(font).horizontalAdvance(label->text()) > label->width()) {
        font.setPointSizeF(font.pointSizeF() - 0.5);
    }
    label->setFont(font);
    return label;
}

// Texts inside are Windows-1252; the window shows and takes Unicode.
QString FromNative(const CString& text) {
    QString shown;
    for (int i = 0; i < text.GetLength(); ++i) {
        // Where char is signed, byte 0xE9 is negative; without the cast it would reach the table
        // as a huge code.
        const char32_t character = Cp1252ToUnicode(static_cast<unsigned char>(text.GetAt(i)));
        shown += QChar(static_cast<char16_t>(character));
    }
    return shown;
}

// False when the text holds a character that Windows-1252 cannot hold.
bool ToNative(const QString& text, CString& native) {
    // After a false return this holds the characters before the refused one, so callers must not
    // use it then.
    native.Empty();
    // UCS-4 gives a surrogate pair as one character, so it is looked up whole and not as two
    // halves.
    for (const char32_t character : text.toUcs4()) {
        unsigned char byte = 0;
        if (!UnicodeToCp1252(character, byte)) {
            return false;
        }
        native += static_cast<char>(byte);
    }
    return true;
}

// Gives 0 for a null item and also for an item that had no id stored, such as the error line
// OnRefreshClicked adds.
CBrowserTree::Item ItemOf(const QTreeWidgetItem* item) {
    return item == nullptr ? 0 : item->data(0, kItemRole).value<CBrowserTree::Item>();
}

} // namespace

CTessalyBrowserWindow::CTessalyBrowserWindow(QWidget* parent)
    : QDialog(parent)
    , m_dialog(nullptr) {
    setWindowTitle("Tessaly Browse");
    setFont(QFont("MS Sans Serif", 8));
    // The children have absolute positions and no layout, so a resized window would not rearrange
    // them.
    setFixedSize(kWidth, kHeight);
    setModal(true);

    Fitted(Place(new QLabel("Corvale Server:", this), IDC_SERVER_LABEL, "serverLabel",
                 FromDialogUnits(6, 16, 63, 10)));
    Fitted(Place(new QLabel("Relative path (Data):", this), IDC_PATH_LABEL, "relativePathLabel",
                 FromDialogUnits(6, 34, 66, 9)));
    m_serverEdit =
        Place(new QLineEdit(this), IDC_SERVER_EDIT, "server", FromDialogUnits(75, 14, 151, 12));
    m_pathEdit =
        Place(new QLineEdit(this), IDC_PATH_EDIT, "relativePath", FromDialogUnits(75, 33, 151, 12));
    m_tree = Place(new QTreeWidget(this), IDC_PLACE_TREE, "tree", FromDialogUnits(9, 53, 217, 172));
    m_tree->setHeaderHidden(true);
    m_tree->setRootIsDecorated(true);
    m_ok = Place(new QPushButton("OK", this), IDOK, "ok", FromDialogUnits(236, 13, 42, 15));
    m_cancel = Place(new QPushButton("Cancel", this), IDCANCEL, "cancel",
                     FromDialogUnits(236, 32, 42, 15));
    m_refresh = Place(new QPushButton("Refresh", this), IDC_REFRESH, "refresh",
                      FromDialogUnits(236, 52, 42, 15));
    // Enter in an edit refreshes, as the template's default button does.
    m_refresh->setDefault(true);

    setTabOrder(m_ok, m_cancel);
    setTabOrder(m_cancel, m_tree);
    setTabOrder(m_tree, m_serverEdit);
    setTabOrder(m_serverEdit, m_pathEdit);
    setTabOrder(m_pathEdit, m_refresh);

    // The buttons go through the same virtual accept() and reject() that QDialog uses for its own
    // keys, so Escape and Cancel take one path.
    connect(m_ok, &QPushButton::clicked, this, [this] { accept(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { reject(); });
    connect(m_refresh, &QPushButton::clicked, this, [this] { OnRefreshClicked(); });
    connect(m_tree, &QTreeWidget::itemExpanded, this,
            [this](QTreeWidgetItem* item) { OnItemExpanded(item); });
    connect(m_tree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item, QTreeWidgetItem*) { OnCurrentItemChanged(item); });
}

CTessalyBrowserWindow::~CTessalyBrowserWindow() = default;

void CTessalyBrowserWindow::Attach(CTessalyBrowserDlg& dialog) {
    m_dialog = &dialog;
    m_tree->clear();
    // Runs before the edits are filled, so texts that it sets are the ones shown.
    dialog.OnInitDialog();
    m_serverEdit->setText(FromNative(dialog.GetServerEditText()));
    m_pathEdit->setText(FromNative(dialog.GetRelativePathEditText()));
    m_serverEdit->setFocus();
}

int CTessalyBrowserWindow::DoModal(CTessalyBrowserDlg& dialog) {
    Attach(dialog);
    return exec();
}

// The result given here is what exec() returns in DoModal. QDialog::done does not call accept() or
// reject(), so the dialog is not asked a second time.
void CTessalyBrowserWindow::EndDialog(int result) {
    QDialog::done(result);
}

// Qt keeps override cursors on a stack: pairs may nest, and each call needs its own EndWaitCursor.
void CTessalyBrowserWindow::BeginWaitCursor() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

void CTessalyBrowserWindow::EndWaitCursor() {
    QApplication::restoreOverrideCursor();
}

void CTessalyBrowserWindow::accept() {
    if (m_dialog == nullptr) {
        QDialog::done(IDOK);
        return;
    }
    m_dialog->OnOK();
}

// QDialog also calls this when the user closes the window, so that reaches OnCancel too.
void CTessalyBrowserWindow::reject() {
    if (m_dialog == nullptr) {
        QDialog::done(IDCANCEL);
        return;
    }
    m_dialog->OnCancel();
}

void CTessalyBrowserWindow::OnRefreshClicked() {
    if (m_dialog == nullptr) {
        return;
    }
    CString server;
    CString path;
    // Both texts are converted before the dialog is touched; if either is refused, the dialog
    // keeps its earlier server and path.
    if (!ToNative(m_serverEdit->text(), server) || !ToNative(m_pathEdit->text(), path)) {
        m_tree->clear();
        m_tree->addTopLevelItem(new QTreeWidgetItem(QStringList(
            "Error: the server name and the path take only characters of Windows-1252.")));
        return;
    }
    m_dialog->SetServerEditText(server);
    m_dialog->SetRelativePathEditText(path);
    // The model must be refreshed before the redraw reads it. A failure needs no branch here: its
    // message arrives as an item of the tree.
    m_dialog->OnRefresh();
    m_tree->clear();
    AddChildren(CBrowserTree::kRoot, nullptr);
}

void CTessalyBrowserWindow::OnItemExpanded(QTreeWidgetItem* item) {
    // Children already drawn mean an earlier expansion filled this item; filling again would show
    // each child twice.
    if (m_dialog == nullptr || item == nullptr || item->childCount() != 0) {
        return;
    }
    const CBrowserTree::Item id = ItemOf(item);
    // Gives the dialog the chance to load the children before AddChildren reads them from the
    // model.
    m_dialog->OnItemExpanding(id);
    AddChildren(id, item);
    // The load may have found nothing, in which case the expand button has to go.
    ShowIndicator(item);
}

void CTessalyBrowserWindow::OnCurrentItemChanged(QTreeWidgetItem* item) {
    if (CBrowserTree* model = Model()) {
        model->SelectItem(ItemOf(item));
    }
}

void CTessalyBrowserWindow::AddChildren(CBrowserTree::Item parent, QTreeWidgetItem* into) {
    CBrowserTree* model = Model();
    if (model == nullptr) {
        return;
    }
    for (const CBrowserTree::Item child : model->GetChildren(parent)) {
        auto* item = new QTreeWidgetItem(QStringList(FromNative(model->GetItemText(child))));
        // Must come before ShowIndicator, which reads the id back from the item.
        item->setData(0, kItemRole, QVariant::fromValue(child));
        if (into == nullptr) {
            m_tree->addTopLevelItem(item);
        } else {
            into->addChild(item);
        }
        ShowIndicator(item);
    }
}

void CTessalyBrowserWindow::ShowIndicator(QTreeWidgetItem* item) {
    CBrowserTree* model = Model();
    // The model can report children that are not drawn yet; this gives an unexpanded item the
    // button that lets the user load them.
    const bool children = model != nullptr && model->GetItemChildren(ItemOf(item)) != 0;
    item->setChildIndicatorPolicy(children || item->childCount() != 0
                                      ? QTreeWidgetItem::ShowIndicator
                                      : QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

CBrowserTree* CTessalyBrowserWindow::Model() const {
    return m_dialog != nullptr ? m_dialog->GetTreeControl() : nullptr;
}
