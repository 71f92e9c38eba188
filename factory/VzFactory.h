#pragma once

#include "ITessaly.h"
#include "IVzDataSet.h"
#include "IVzFolder.h"
#include "IVzForm.h"
#include "IVzServer.h"
#include "IVzSession.h"
#include "String.h"
#include "VXErrorInfo.h"
#include "VXTypes.h"
#include "VzType.h"

class CVzSession;

// Makes the sessions, servers, places and data sets of the store edition that
// a back-end type or a session's VzType names, and deletes them again.
//
// Results: 0 success, -1 refusal; every refusal leaves a native error code
// (-1) and text, read with GetNativeErrorCode and GetNativeErrorText. Each
// Create sets its out-pointer to null first, so a refusal leaves null there.
// Back end VXODBC_VANTRY_CORVALE and VzType VZ_VANTRY_CORVALE make the
// version-8 classes; a version-8 place or server needs a version-8 session.
//
// Ownership: the factory holds nothing. What it makes belongs to the caller
// until it is passed to the matching Release or deleted through its virtual
// destructor. Places and servers point to their session: release them first.
class CVzFactory {
public:
    CVzFactory();
    CVzFactory(const CVzFactory& other);
    CVzFactory& operator=(const CVzFactory& other);
    virtual ~CVzFactory();

    // 21 a version-8 session (VzType 2), 22 refused, 20 and any other value a
    // version-7 session. Not opened.
    long CreateVzSession(VXODBCType backEnd, const char* programName, const char* userName,
                         const char* password, IVzSession*& session);
    // A place of the session's edition; a null session is refused. Not opened.
    long CreateVzDatabase(IVzSession* session, const char* placePath, const char* serverName,
                          const char* dbName, const char* installPath, ITessaly*& place);
    // A data set of edition `type` over the form and folder (2 version 8,
    // 3 refused, any other version 7), whatever the form's session.
    long CreateVzDataSet(VzType type, IVzForm* form, IVzFolder* folder, IVzDataSet*& dataSet);
    // A server of the session's edition; a null session is refused.
    long CreateVzServer(IVzSession* session, const char* serverName, IVzServer*& server);

    // Delete the object when not null and set the caller's pointer to null; 0.
    long ReleaseVzSession(IVzSession*& session);
    long ReleaseVzDatabase(ITessaly*& place);
    long ReleaseVzDataSet(IVzDataSet*& dataSet);
    // Deletes the server when not null; the caller's pointer is left as it was. 0.
    long ReleaseVzServer(IVzServer* server);

    long GetNativeErrorCode();
    CString& GetNativeErrorText();

protected:
    void SetNativeErrorCode(long code);
    void SetNativeErrorText(const char* text);

private:
    // 0 for a type this factory makes, else the refusal.
    long CheckType(VzType type);
    // 0 with the session as this store's session, else the refusal.
    long StoreSession(IVzSession* session, CVzSession*& store);
    // -1 with the native code -1 and `text`.
    long Refuse(const char* text);
    // Runs `make`, turning a failed allocation or a constructor's exception
    // into a refusal, so that success always comes with an object.
    template <typename Make>
    long Making(const char* what, Make&& make);

    CVXErrorInfo m_errorInfo;
};
