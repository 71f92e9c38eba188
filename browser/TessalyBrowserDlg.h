#pragma once

#include "BrowserTree.h"
#include "String.h"

#include <memory>

class CBrowserView;
class CVXCollection;
class CVzFactory;
class ITessaly;
class IVzServer;
class IVzSession;

// The place browser dialog (template 4001) without its window: the server
// and relative-path edits, the tree of places and sub-rooms filled on first
// expansion, Refresh, OK and Cancel, and the windowless search for a
// sub-room by database file. A CBrowserView draws it and runs it modally; a
// dialog without a view has no tree and runs no window.
//
// Ownership: the dialog owns its session and server and returns them through
// the factory (Disconnect, also run by the destructor). The item collection
// maps keys to places and sub-rooms that belong to the server. The factory
// and the view are not owned and must outlive the dialog.
class CTessalyBrowserDlg {
public:
    using Item = CBrowserTree::Item;

    // The library's factory unless another is given.
    CTessalyBrowserDlg();
    explicit CTessalyBrowserDlg(CVzFactory* factory);
    virtual ~CTessalyBrowserDlg();

    CTessalyBrowserDlg(const CTessalyBrowserDlg&) = delete;
    CTessalyBrowserDlg& operator=(const CTessalyBrowserDlg&) = delete;

    // Runs the dialog with these settings; 1 with *selectedPath and
    // *subRoomPath when a place or sub-room was chosen, else 0 with
    // *selectedPath empty. *server gets the server name last used;
    // *relativePath is only read. Disconnects at the end.
    int RunBrowser(int kind, CString* server, CString password, CString* selectedPath,
                   CString* subRoomPath, CString* relativePath);
    // 1 connected and the places listed under the relative path, 0 failed
    // with the error text.
    int ConnectServer(CString serverName, CString password);
    // Connects and shows the server as the root item, or the error text as
    // the only item; 1 or 0.
    int RefreshTree();
    // The Refresh button: takes both edits and refreshes.
    void OnRefresh();
    // The tree's item-expanding notification: fills an item once; always 0.
    long OnItemExpanding(Item item);
    void ExpandItem(Item item);
    void AddSubRooms(ITessaly* place, Item item, CString key);
    void SetItemHasChildren(Item item, int flag);
    // The texts from below the root down to `item`, each followed by "\";
    // empty for the root (server) item.
    CString GetItemKey(Item item) const;
    // Depth first through the place and its sub-rooms for the database file
    // `databaseName` (exact case): *subRoomPath and *found = 1 when found,
    // both untouched otherwise.
    void FindSubRoom(ITessaly* place, CString databaseName, CString* subRoomPath, int* found);
    // 1 when the server lists `placeName` (then see FindSubRoom); 0 with
    // *subRoomPath "" and *found 0 when it does not or cannot connect.
    int FindSubRoomName(CString placeName, CString databaseName, CString* subRoomPath, int* found);
    // Closes and releases whatever was made; always 1.
    int Disconnect();
    // The window exists: puts the server name and relative path into the
    // edits and makes the (empty) tree.
    bool OnInitDialog();
    // Takes the selected place or sub-room, then closes with OK.
    void OnOK();
    // Nothing selected; closes with Cancel.
    void OnCancel();

    // Runs the view modally; -1 without one.
    int DoModal();
    void EndDialog(int result);
    void SetView(CBrowserView* view);
    int GetModalResult() const;

    // Null until OnInitDialog.
    CBrowserTree* GetTreeControl();
    CString GetServerEditText() const;
    void SetServerEditText(CString text);
    CString GetRelativePathEditText() const;
    void SetRelativePathEditText(CString text);

    IVzServer* GetServer() const;
    IVzSession* GetSession() const;
    CVXCollection* GetItemCollection() const;
    CString GetSelectedPath() const;
    void SetSelectedPath(CString path);
    CString GetSubRoomPath() const;
    CString GetUserName() const;
    CString GetPassword() const;
    void SetPassword(CString password);
    CString GetErrorText() const;
    CString GetServerName() const;
    void SetServerName(CString name);
    int GetBackEndType() const;
    void SetBackEndType(int type);
    int IsConnected() const;
    CString GetRelativePath() const;
    void SetRelativePath(CString path);

private:
    // Empties the item collection and releases the server; its places go
    // with it.
    void ReleaseServer();
    // Whether the database was found here or below (the caller's *found is
    // only written, never read, so a value passed in cannot stop the walk).
    bool FindSubRoomIn(ITessaly* place, const CString& databaseName, CString* subRoomPath,
                       int* found);

    std::unique_ptr<CVXCollection> m_items; // keys to places of the server (not owned)
    IVzServer* m_server;                    // owned, released through the factory
    IVzSession* m_session;                  // owned, released through the factory
    CString m_selectedPath;
    CString m_subRoomPath;
    CString m_userName; // never set
    CString m_password;
    CString m_errorText;
    CString m_serverName;
    int m_backEndType;
    int m_connected;
    CString m_serverEditText;
    CString m_relativePathEditText;
    CString m_relativePath;
    CBrowserTree* m_tree; // taken from the window by RefreshTree

    CVzFactory* m_factory; // not owned
    CBrowserView* m_view;  // not owned
    int m_sessionOpen;     // the session's Open succeeded; Close is owed
    bool m_windowCreated;
    CBrowserTree m_treeControl;
    int m_modalResult;
};
