/*
 * Loads the version, build, product and edition strings once, at construction, and returns them
 * from the getters. Both constructors first open a CVersionResourceScope, so that LoadString
 * searches the library's table and the caller's module is back in place afterwards. The getters
 * need no module, as they read only the stored strings.
 */
#include "tvXVersionInfo.h"

#include "ModuleState.h"
#include "VersionStrings.h"

namespace {

// The file this library is installed as.
constexpr char kModuleFileName[] = "libtvxversion.so";

// Points this library's resource look-ups at the module loaded as
// libtvxversion.so (the executable when there is none) and restores the
// previous module when it ends, also on an exception.
class CVersionResourceScope {
public:
    // The current module is saved before the body replaces it.
    CVersionResourceScope()
        : m_previous(AfxGetResourceHandle()) {
        AfxSetResourceHandle(GetModuleHandle(kModuleFileName));
    }
    ~CVersionResourceScope() { AfxSetResourceHandle(m_previous); }
    // A copy would restore the module a second time, perhaps after another scope had set its own.
    CVersionResourceScope(const CVersionResourceScope&) = delete;
    CVersionResourceScope& operator=(const CVersionResourceScope&) = delete;

private:
    HINSTANCE m_previous;
};

} // namespace

tvXVersionInfo::tvXVersionInfo() {
    CVersionResourceScope scope;
    LoadCommonStrings();
    // The edition code is not loaded here, so GetSKU returns an empty string.
    m_productName.LoadString(IDS_FULL_PRODUCT_NAME);
}

tvXVersionInfo::tvXVersionInfo(ProductSKU sku, ProductName name) {
    (void)name;
    // This comes before the scope, so the scope ends first and restores the handle in the same
    // module state it was read from.
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    CVersionResourceScope scope;
    LoadCommonStrings();
    // Any other value, even an unknown one, counts as the own edition.
    const bool krb = sku == PRODUCT_SKU_KRB;
    m_productName.LoadString(krb ? IDS_FULL_PRODUCT_NAME : IDS_FAMILY_NAME);
    m_sku.LoadString(krb ? IDS_EDITION_CODE : IDS_PRODUCT_CODE);
}

tvXVersionInfo::~tvXVersionInfo() = default;

// Call it only while a CVersionResourceScope is open; otherwise the ids are looked up in the
// caller's module.
void tvXVersionInfo::LoadCommonStrings() {
    m_version.LoadString(IDS_VERSION);
    m_buildNumber.LoadString(IDS_BUILD_NUMBER);
    m_draftsmithName.LoadString(IDS_DRAFTSMITH_NAME);
    m_hostwardenName.LoadString(IDS_HOSTWARDEN_NAME);
}

CString tvXVersionInfo::GettvXVersion() const {
    return m_version;
}

CString tvXVersionInfo::GettvXBuildNumber() const {
    return m_buildNumber;
}

CString tvXVersionInfo::GettvXVersionString() const {
    // For example, "1.0" and "117a" give "1.0.117a".
    return m_version + "." + m_buildNumber;
}

CString tvXVersionInfo::GetProductVersion() const {
    return GettvXVersionString();
}

CString tvXVersionInfo::GetSKU() const {
    return m_sku;
}

CString tvXVersionInfo::GetProductName() const {
    return m_productName;
}

CString tvXVersionInfo::GetDraftsmithName() const {
    return m_draftsmithName;
}

CString tvXVersionInfo::GetHostwardenName() const {
    return m_hostwardenName;
}
