/*
 * Connects to a server through the factory and shows its places and sub-rooms as a tree that is
 * filled one level at a time. RefreshTree connects and inserts the server item; ExpandItem adds
 * the children of an opened item and files their places in the item collection under upper-cased
 * keys. OnOK rebuilds such a key from the tree texts to turn the selection into a path, which
 * RunBrowser hands back. The collection points to places that belong to the server, so it is
 * emptied before the server is released. FindSubRoomName uses the same connection but needs no
 * tree.
 */
#include "TessalyBrowserDlg.h"

#include "BrowserResource.h"
#include "BrowserView.h"
#include "ITessaly.h"
#include "IVzServer.h"
#include "IVzSession.h"
#include "TessalyBrowserApp.h"
#include "VXCodes.h"
#include "VXCollection.h"
#include "VXTypes.h"
#include "VzFactory.h"

namespace {

constexpr int kItemBlockSize = 10;

// Shows the wait cursor for one scope.
class CWaitCursorScope {
public:
    explicit CWaitCursorScope(CBrowserView* view)
        : m_view(view) {
        if (m_view != nullptr) {
            m_view->BeginWaitCursor();
        }
    }
    ~CWaitCursorScope() {
        if (m_view != nullptr) {
            m_view->EndWaitCursor();
        }
    }
    // A copy would end the same wait cursor twice.
    CWaitCursorScope(const CWaitCursorScope&) = delete;
    CWaitCursorScope& operator=(const CWaitCursorScope&) = delete;

private:
    CBrowserView* m_view;
};

// The cast is unchecked, so the array may hold nothing but ITessaly objects. An entry can be null;
// callers test for it.
ITessaly* PlaceAt(const CObArray& places, int index) {
    return static_cast<ITessaly*>(places[index]);
}

} // namespace

// Outside InitInstance..ExitInstance the library's factory is null; the dialog can still be made,
// but ConnectServer then fails with its session message.
CTessalyBrowserDlg::CTessalyBrowserDlg()
    : CTessalyBrowserDlg(GetTessalyBrowserApp().GetFactory()) {}

// Makes no connection. Back end type 1 stands until RunBrowser or SetBackEndType changes it, and
// -1 is also what DoModal gives without a view.
CTessalyBrowserDlg::CTessalyBrowserDlg(CVzFactory* factory)
    : m_items(std::make_unique<CVXCollection>(kItemBlockSize))
    , m_server(nullptr)
    , m_session(nullptr)
    , m_backEndType(1)
    , m_connected(0)
    , m_tree(nullptr)
    , m_factory(factory)
    , m_view(nullptr)
    , m_sessionOpen(0)
    , m_windowCreated(false)
    , m_modalResult(-1) {}

CTessalyBrowserDlg::~CTessalyBrowserDlg() {
    Disconnect();
}

int CTessalyBrowserDlg::RunBrowser(int kind, CString* server, CString password,
                                   CString* selectedPath, CString* subRoomPath,
                                   CString* relativePath) {
    m_backEndType = kind;
    m_serverName = server != nullptr ? *server : CString();
    m_password = password;
    m_relativePath = relativePath != nullptr ? *relativePath : CString();

    DoModal(); // how it was closed does not matter: the selected path does

    int result = 0;
    if (selectedPath != nullptr) {
        *selectedPath = m_selectedPath;
    }
    // The sub-room path is handed out only together with a selected path; otherwise the caller's
    // string keeps its value.
    if (!m_selectedPath.IsEmpty()) {
        if (subRoomPath != nullptr) {
            *subRoomPath = m_subRoomPath;
        }
        result = 1;
    }
    // This is the name of the last refresh: text typed into the edit without a Refresh after it is
    // not returned.
    if (server != nullptr) {
        *server = m_serverName;
    }
    Disconnect();
    return result;
}

// A connected dialog keeps its open session and gets only a new server object; an unconnected one
// starts over with a new session. m_connected becomes 1 only when the session is open and the
// listing succeeded.
int CTessalyBrowserDlg::ConnectServer(CString serverName, CString password) {
    m_serverName = serverName;
    m_password = password;

    if (m_connected != 0) {
        // A new listing goes through a fresh server: the old one's list would
        // grow with every Refresh and keep another server's places.
        ReleaseServer();
        // Cleared before the new listing, so that a failure below counts as disconnected and the
        // next call rebuilds the session too.
        m_connected = 0;
    } else {
        // What an earlier failed attempt made is released before trying again.
        Disconnect();
        // Disconnect has dropped the collection, and ExpandItem does nothing without one.
        m_items = std::make_unique<CVXCollection>(kItemBlockSize);
        if (m_factory == nullptr ||
            m_factory->CreateVzSession(static_cast<VXODBCType>(m_backEndType), "", m_userName,
                                       m_password, m_session) != 0 ||
            m_session == nullptr) {
            m_errorText = "Error: tessaly session initialization failed.";
            return 0;
        }
    }
    if (m_factory->CreateVzServer(m_session, m_serverName, m_server) != 0 || m_server == nullptr) {
        m_errorText = "Error: tessaly server initialization failed.";
        return 0;
    }

    int result = 1;
    // A session kept from the last connection is already open. m_sessionOpen records that
    // Disconnect owes it a Close.
    if (m_sessionOpen == 0) {
        if (m_session->Open() == 0) {
            m_errorText = m_session->GetErrorMessage();
            result = 0;
        } else {
            m_sessionOpen = 1;
        }
    }
    if (m_server->GetTessalys(m_relativePath) == 0) {
        m_errorText = m_server->GetErrorMessage();
        result = 0;
    }
    if (result == 1) {
        m_connected = 1;
    }
    return result;
}

int CTessalyBrowserDlg::RefreshTree() {
    // Until this first runs, m_tree is null and expanding or choosing an item has no effect.
    m_tree = GetTreeControl();
    if (m_tree != nullptr) {
        m_tree->DeleteAllItems();
    }
    const int connected = ConnectServer(m_serverName, m_password);
    if (connected != 0 && m_tree != nullptr) {
        const Item root = m_tree->InsertItem(m_server->GetServerName(), CBrowserTree::kRoot);
        // The places are not inserted yet; the flag gives the server item its expander, and
        // opening it brings ExpandItem to fill it.
        SetItemHasChildren(root, 1);
        return 1;
    }
    // The connection itself stays up here; only the window's tree is missing.
    if (connected != 0) {
        m_errorText = "Error: Tree control Initialization failed";
        return 0;
    }
    if (m_tree != nullptr) {
        m_tree->InsertItem(m_errorText, CBrowserTree::kRoot);
    }
    return 0;
}

void CTessalyBrowserDlg::OnRefresh() {
    CWaitCursorScope wait(m_view);
    // The edits count only from here on. OnOK builds its path from m_relativePath, so the path
    // matches the listed places even when the edit has been changed since.
    m_serverName = m_serverEditText;
    m_relativePath = m_relativePathEditText;
    RefreshTree();
}

long CTessalyBrowserDlg::OnItemExpanding(Item item) {
    CWaitCursorScope wait(m_view);
    // An item that already has children is left alone, because filling it again would insert them
    // twice. An item that turned out empty is asked again when it is next opened.
    if (m_tree != nullptr && m_tree->Exists(item) && m_tree->GetChildItem(item) == 0) {
        ExpandItem(item);
    }
    return 0;
}

void CTessalyBrowserDlg::ExpandItem(Item item) {
    // A listing that failed half-way leaves places on the server; the error
    // item must not show them.
    if (m_connected == 0 || m_tree == nullptr || m_server == nullptr || m_items == nullptr) {
        return;
    }
    // An empty key means the server item, whose children are the listed places; any other key
    // names a place or sub-room filed when its parent was opened.
    CString key = GetItemKey(item);
    if (key.IsEmpty()) {
        const CObArray& places = m_server->TessalyArray;
        for (int i = 0; i < places.GetSize(); ++i) {
            ITessaly* place = PlaceAt(places, i);
            if (place == nullptr) {
                continue;
            }
            const CString name = place->GetDisplayName();
            CString placeKey;
            // A place shown as "Alpha" is filed under "ALPHA\". The closing backslash separates
            // the levels and keeps a stored key from being empty.
            placeKey.Format("%s\\", name.GetString());
            placeKey.MakeUpper();
            m_items->AddObject(placeKey, place); // a key seen before keeps its place
            // Whether the place has sub-rooms is not known before it is opened, so it gets an
            // expander first and loses it in the last branch below if there are none.
            SetItemHasChildren(m_tree->InsertItem(name, item), 1);
        }
        if (places.GetSize() == 0) {
            SetItemHasChildren(item, 0);
        }
        return;
    }
    // The tree texts keep the case they are shown in, while the collection's keys are upper case.
    key.MakeUpper();
    CVXObject* object = nullptr;
    if (m_items->GetObject(key, object) != VX_SUCCESS || object == nullptr) {
        return;
    }
    auto* place = static_cast<ITessaly*>(object);
    if (place->GetSubRooms(0) == 1) {
        AddSubRooms(place, item, key);
    } else {
        SetItemHasChildren(item, 0);
    }
}

void CTessalyBrowserDlg::AddSubRooms(ITessaly* place, Item item, CString key) {
    const CObArray& rooms = place->SubRoomArray;
    for (int i = 0; i < rooms.GetSize(); ++i) {
        ITessaly* room = PlaceAt(rooms, i);
        if (room == nullptr) {
            continue;
        }
        const CString name = room->GetDisplayName();
        // The parent's key comes in upper-cased with its backslash: "ALPHA\" and a room "Den" give
        // "ALPHA\DEN\", the same key GetItemKey leads to for that item.
        CString roomKey = key + name + "\\";
        roomKey.MakeUpper();
        m_items->AddObject(roomKey, room);
        SetItemHasChildren(m_tree->InsertItem(name, item), 1);
    }
    if (rooms.GetSize() == 0) {
        SetItemHasChildren(item, 0);
    }
}

void CTessalyBrowserDlg::SetItemHasChildren(Item item, int flag) {
    if (m_tree != nullptr) {
        m_tree->SetItemChildren(item, flag != 0 ? 1 : 0);
    }
}

CString CTessalyBrowserDlg::GetItemKey(Item item) const {
    CString key;
    if (m_tree == nullptr) {
        return key;
    }
    // Climbs from the item and puts each text in front. For "Den" under "Alpha" under the server
    // item the key grows from "Den\" to "Alpha\Den\"; the server item's parent is kRoot, so its
    // text is left out. An item the tree does not know gives an empty key.
    while (m_tree->Exists(item) && m_tree->GetParentItem(item) != CBrowserTree::kRoot) {
        key = m_tree->GetItemText(item) + "\\" + key;
        item = m_tree->GetParentItem(item);
    }
    return key;
}

void CTessalyBrowserDlg::FindSubRoom(ITessaly* place, CString databaseName, CString* subRoomPath,
                                     int* found) {
    if (place == nullptr) {
        return;
    }
    // One recursive load for the whole tree: loading again at every level
    // would append each deeper level once more per ancestor.
    if (place->GetScrivaDatabaseName() != databaseName && place->SubRoomArray.GetSize() == 0) {
        place->GetSubRooms(1);
    }
    FindSubRoomIn(place, databaseName, subRoomPath, found);
}

int CTessalyBrowserDlg::FindSubRoomName(CString placeName, CString databaseName,
                                        CString* subRoomPath, int* found) {
    int connected = m_connected;
    if (connected == 0) {
        connected = ConnectServer(m_serverName, m_password);
    }
    ITessaly* place = nullptr;
    // The connection is tested first, since m_server can be null after a failed attempt.
    if (connected == 0 || m_server->GetTessaly(placeName, place) == 0 || place == nullptr) {
        if (subRoomPath != nullptr) {
            *subRoomPath = "";
        }
        if (found != nullptr) {
            *found = 0;
        }
        return 0;
    }
    // The 1 below only says that the place is listed; whether the database was found is told by
    // *found.
    FindSubRoom(place, databaseName, subRoomPath, found);
    return 1;
}

int CTessalyBrowserDlg::Disconnect() {
    // The session is closed first, then the server made from it is released, then the session
    // itself. ReleaseServer still empties the collection, so that is dropped after it. Steps whose
    // object was not made are skipped.
    if (m_session != nullptr && m_sessionOpen != 0) {
        m_session->Close();
    }
    m_sessionOpen = 0;
    ReleaseServer();
    if (m_session != nullptr && m_factory != nullptr) {
        m_factory->ReleaseVzSession(m_session);
    }
    m_items.reset();
    m_connected = 0;
    return 1;
}

bool CTessalyBrowserDlg::OnInitDialog() {
    // From here on GetTreeControl gives the tree, which RefreshTree needs in order to show
    // anything.
    m_windowCreated = true;
    m_treeControl.DeleteAllItems();
    m_serverEditText = m_serverName;
    m_relativePathEditText = m_relativePath;
    return true;
}

// Closes with IDOK even when nothing is selected or connected. m_selectedPath then stays as it
// was, and RunBrowser judges by that string.
void CTessalyBrowserDlg::OnOK() {
    if (m_connected != 0) {
        CWaitCursorScope wait(m_view);
        const Item selected = m_tree != nullptr ? m_tree->GetSelectedItem() : 0;
        CVXObject* object = nullptr;
        if (selected != 0 && m_items != nullptr) {
            CString key = GetItemKey(selected);
            key.MakeUpper();
            // For the server item the key is empty and matches nothing, as stored keys end with a
            // backslash, so choosing the server selects no path.
            if (m_items->GetObject(key, object) == VX_SUCCESS && object != nullptr) {
                auto* place = static_cast<ITessaly*>(object);
                // Relative path "Data", root place "Alpha" and database file "den.db" give
                // "Data\Alpha\den.db". For a sub-room the middle part is still its root place;
                // m_subRoomPath tells where it lies below that.
                m_selectedPath.Format("%s\\%s\\%s", m_relativePath.GetString(),
                                      place->GetRootVzName().GetString(),
                                      place->GetScrivaDatabaseName().GetString());
                m_subRoomPath = place->GetSubRoomAbsolutePath();
            }
        }
        if (m_items != nullptr) {
            m_items->ClearCollection(); // the places stay with the server
        }
    }
    EndDialog(IDOK);
}

void CTessalyBrowserDlg::OnCancel() {
    if (m_items != nullptr) {
        m_items->ClearCollection();
    }
    // The empty path is what makes RunBrowser return 0.
    m_selectedPath = "";
    EndDialog(IDCANCEL);
}

int CTessalyBrowserDlg::DoModal() {
    m_modalResult = m_view != nullptr ? m_view->DoModal(*this) : -1;
    return m_modalResult;
}

// Without a view the result is still kept for GetModalResult.
void CTessalyBrowserDlg::EndDialog(int result) {
    m_modalResult = result;
    if (m_view != nullptr) {
        m_view->EndDialog(result);
    }
}

void CTessalyBrowserDlg::SetView(CBrowserView* view) {
    m_view = view;
}

int CTessalyBrowserDlg::GetModalResult() const {
    return m_modalResult;
}

CBrowserTree* CTessalyBrowserDlg::GetTreeControl() {
    return m_windowCreated ? &m_treeControl : nullptr;
}

CString CTessalyBrowserDlg::GetServerEditText() const {
    return m_serverEditText;
}

void CTessalyBrowserDlg::SetServerEditText(CString text) {
    m_serverEditText = text;
}

CString CTessalyBrowserDlg::GetRelativePathEditText() const {
    return m_relativePathEditText;
}

void CTessalyBrowserDlg::SetRelativePathEditText(CString text) {
    m_relativePathEditText = text;
}

// The pointer is good only until the next ConnectServer or Disconnect, which release the server.
IVzServer* CTessalyBrowserDlg::GetServer() const {
    return m_server;
}

IVzSession* CTessalyBrowserDlg::GetSession() const {
    return m_session;
}

// Null after Disconnect, until ConnectServer makes a new collection.
CVXCollection* CTessalyBrowserDlg::GetItemCollection() const {
    return m_items.get();
}

CString CTessalyBrowserDlg::GetSelectedPath() const {
    return m_selectedPath;
}

void CTessalyBrowserDlg::SetSelectedPath(CString path) {
    m_selectedPath = path;
}

CString CTessalyBrowserDlg::GetSubRoomPath() const {
    return m_subRoomPath;
}

CString CTessalyBrowserDlg::GetUserName() const {
    return m_userName;
}

CString CTessalyBrowserDlg::GetPassword() const {
    return m_password;
}

void CTessalyBrowserDlg::SetPassword(CString password) {
    m_password = password;
}

CString CTessalyBrowserDlg::GetErrorText() const {
    return m_errorText;
}

CString CTessalyBrowserDlg::GetServerName() const {
    return m_serverName;
}

void CTessalyBrowserDlg::SetServerName(CString name) {
    m_serverName = name;
}

int CTessalyBrowserDlg::GetBackEndType() const {
    return m_backEndType;
}

// Read only when a session is made, so a change while connected waits until after a Disconnect.
void CTessalyBrowserDlg::SetBackEndType(int type) {
    m_backEndType = type;
}

int CTessalyBrowserDlg::IsConnected() const {
    return m_connected;
}

CString CTessalyBrowserDlg::GetRelativePath() const {
    return m_relativePath;
}

// Set it before connecting: ConnectServer lists under this path, and OnOK puts the same text at
// the front of the selected path.
void CTessalyBrowserDlg::SetRelativePath(CString path) {
    m_relativePath = path;
}

void CTessalyBrowserDlg::ReleaseServer() {
    if (m_items != nullptr) {
        m_items->ClearCollection();
    }
    if (m_server != nullptr && m_factory != nullptr) {
        m_factory->ReleaseVzServer(m_server);
    }
    m_server = nullptr;
}

// Tests the place before its sub-rooms and stops at the first match, so later siblings are not
// visited. It walks only what is already loaded; FindSubRoom does the loading. `place` must not be
// null.
bool CTessalyBrowserDlg::FindSubRoomIn(ITessaly* place, const CString& databaseName,
                                       CString* subRoomPath, int* found) {
    if (place->GetScrivaDatabaseName() == databaseName) {
        if (subRoomPath != nullptr) {
            *subRoomPath = place->GetSubRoomAbsolutePath();
        }
        if (found != nullptr) {
            *found = 1;
        }
        return true;
    }
    const CObArray& rooms = place->SubRoomArray;
    for (int i = 0; i < rooms.GetSize(); ++i) {
        ITessaly* room = PlaceAt(rooms, i);
        if (room != nullptr && FindSubRoomIn(room, databaseName, subRoomPath, found)) {
            return true;
        }
    }
    return false;
}
