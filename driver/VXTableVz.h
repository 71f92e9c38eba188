#pragma once

#include "String.h"
#include "StringArray.h"
#include "VXFieldInfo.h"
#include "VXTable.h"

#include <memory>
#include <vector>

class CVXDatabase;
class CVXField;
class IVzFolder;
class IVzForm;

// One table of the driver's database: one form of a place used in one folder,
// named "<folder display name>.<form display name>". Its columns are built
// once from the form's field definitions, with ODBC types chosen by the
// place's field type names.
//
// Ownership: the table owns its columns (through the framework table) and the
// folder and form objects that CreateTable had the place make; a form it
// found in the place stays the place's. The form and the folder must outlive
// every use of the table. Made and deleted by the driver database.
class CVXTableVz : public CVXTable {
public:
    // Field-length option when missing or unusable.
    static constexpr unsigned long kDefaultFieldLength = 6144;
    // Bounds of the option: every printed number or timestamp fits the
    // smallest buffer, and no caller allocates without limit.
    static constexpr unsigned long kMinimumFieldLength = 64;
    static constexpr unsigned long kMaximumFieldLength = 1048576;

    CVXTableVz(CVXDatabase* database, const char* name, const char* secondText);
    ~CVXTableVz() override;

    // Builds the columns once: 0 (also when built already or without form),
    // -1 with the native text when the form cannot build its fields, or the
    // first refusal of a classification collection.
    long BuildFieldCollection(int mode) override;
    // Has the place make (or find) the folder and the form the table's name
    // gives ("<folder>.<form>", split at the last point), the form from this
    // table's columns, then builds the columns again from the form: the
    // column build's result, or -1 with the native text. A column whose item
    // name would be no plain item name is refused before anything is made.
    long CreateTable() override;
    long DropTable() override;
    long AlterTable(CVXField& field) override;
    // Appends "Simple Form"; 0.
    long SupportedCreateTableTypes(CStringArray& types) override;
    // A new column over a copy of the field's descriptor: 0 (also for a name
    // present already, whose first column stays), or the refusal's code.
    long AddFieldToCollection(CVXField& field) override;
    // Not supported: VX_NOT_SUPPORTED.
    long Execute() override;
    long RefreshDesign() override;
    long GetReturnFields() override;
    // 0 with the form's internal name of the field displayed so; -1 when the
    // form has none or the table has no form.
    long GetFieldInternalName(CString displayName, CString& internalName) override;
    // "[Tessaly/Vantry, Table]" followed by the text.
    void SetNativeErrorText(const char* text) override;

    long SetVzForm(IVzForm* form);
    long SetVzFolder(IVzFolder* folder);
    // 0 with the member; -1 with the argument untouched when there is none.
    long GetVzForm(IVzForm*& form);
    long GetVzFolder(IVzFolder*& folder);
    // Empty the argument, then 0 with the name, or -1 without form (folder).
    long GetFormInternalName(CString& name);
    long GetFormName(CString& name);
    long GetFolderName(CString& name);
    long GetFolderUNID(CString& unid);
    // The SCRIVAFIELDLENGTH option, read at the first call and kept.
    unsigned long GetVzFieldLength();

private:
    // Adds a column the table made; the result rules of AddFieldToCollection.
    long AddColumn(const tagVXFieldInfo& info);
    // -1 with the native text when a column of a new form would get an item
    // name that is no plain item name (it would be formula text); else 0.
    long RefuseColumnItemNames();

    IVzForm* m_form = nullptr;     // owned only when listed in m_madeForms
    IVzFolder* m_folder = nullptr; // owned only when listed in m_madeFolders
    std::vector<std::unique_ptr<IVzFolder>> m_madeFolders; // made by CreateTable
    std::vector<std::unique_ptr<IVzForm>> m_madeForms;     // made by CreateTable
    unsigned long m_fieldLength = 0;                       // 0: not read yet
};
