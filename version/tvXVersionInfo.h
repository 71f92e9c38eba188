#pragma once

#include "Object.h"
#include "String.h"

// Which edition's strings the two-argument constructor loads; any other value
// loads the product's own (so the type holds any int).
enum ProductSKU : int {
    PRODUCT_SKU_OWN = 0,
    PRODUCT_SKU_KRB = 1,
};

// Accepted by the two-argument constructor and not used.
enum ProductName : int {
    PRODUCT_NAME_DEFAULT = 0,
};

// The product's version, build, edition and product name and the names of the
// product family's tools, loaded from this library's string table when the
// object is constructed. Getters return copies.
//
// The strings are looked up in the module loaded as libtvxversion.so; when the
// library runs under another file name they come from the executable, and
// stay empty when it has none.
class tvXVersionInfo : public CObject {
public:
    // Version, build number, tool names and the full product name; no SKU.
    tvXVersionInfo();
    // Version, build number, tool names, and by `sku` the product name and SKU:
    // the full product name and the edition code for PRODUCT_SKU_KRB, the
    // family name and the product code otherwise.
    tvXVersionInfo(ProductSKU sku, ProductName name);
    ~tvXVersionInfo() override;

    CString GettvXVersion() const;
    CString GettvXBuildNumber() const;
    // The version, ".", and the build number ("1.0.117a").
    CString GettvXVersionString() const;
    CString GetProductVersion() const;
    CString GetSKU() const;
    CString GetProductName() const;
    CString GetDraftsmithName() const;
    CString GetHostwardenName() const;

private:
    // Version, build number and tool names, under the resource scope the
    // constructors set up.
    void LoadCommonStrings();

    CString m_version;
    CString m_buildNumber;
    CString m_sku;
    CString m_productName;
    CString m_draftsmithName;
    CString m_hostwardenName;
};
