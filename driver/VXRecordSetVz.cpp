#include "VXRecordSetVz.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "ConvertFieldValue.h"
#include "Exception.h"
#include "IVzDataSet.h"
#include "IVzForm.h"
#include "OdbcTypes.h"
#include "QzStatusException.h"
#include "QzUniversalID.h"
#include "Registry.h"
#include "VXAccessDefVz.h"
#include "VXCollection.h"
#include "VXField.h"
#include "VXFieldInfo.h"
#include "VXRTFVz.h"
#include "Valtext.h"
#include "VzField.h"

namespace {

bool IsLongColumn(const tagVXFieldInfo& info) {
    return info.m_sqlType == SQL_LONGVARCHAR || info.m_sqlType == SQL_LONGVARBINARY;
}

bool IsTimestampCType(short cType) {
    return cType == SQL_C_TIMESTAMP || cType == SQL_C_TYPE_TIMESTAMP;
}

bool IsDoubleCType(short cType) {
    return cType == SQL_C_DOUBLE || cType == SQL_FLOAT;
}

CString KeyText(const QzUniversalID& id) {
    return CString(id.GetText().c_str());
}

} // namespace

CVXRecordSetVz::CVXRecordSetVz(CVXAccessDefVz* accessDefinition)
    : CVXRecordSet(accessDefinition)
    , m_valueList(new CObArray)
    , m_accessDefinition(accessDefinition)
    , m_rtfCollection(new CVXCollection(10)) {
    if (m_accessDefinition != nullptr) {
        m_accessDefinition->GetVzDataSet(m_dataSet);
        m_accessDefinition->GetVzForm(m_form);
    }
    m_attachmentFileNameFlag = ReadAttachmentOptions();
    if (m_form == nullptr || m_accessDefinition == nullptr) {
        return;
    }
    if (m_form->GetTotalFields() == 0) {
        m_form->BuildFieldCollection();
    }
    const int count = m_accessDefinition->GetFieldSize();
    for (int i = 0; i < count; ++i) {
        CVXField* column = m_accessDefinition->GetFieldFromFields(i);
        if (column == nullptr || column->GetDataDirection() != VX_INOUT_OUTPUT) {
            continue;
        }
        const CString name = column->GetFieldName();
        CVzField* formField = nullptr;
        if (m_form->GetField(name, formField) != 1 || formField == nullptr) {
            continue;
        }
        auto* copy = new CVzField(formField);
        m_valueList->Add(copy);
        const ::VzFieldType type = CVzField::GetEnumFieldType(copy->GetFieldType());
        CVXObject* existing = nullptr;
        if ((type != VZ_FIELD_RICHTEXT && type != VZ_FIELD_STATIC) ||
            m_rtfCollection->GetObject(name, existing) == VX_SUCCESS) {
            continue;
        }
        m_rtfCollection->AddObject(name, new CVXRTFVz(copy->GetInternalName(), this, m_dataSet));
        CVXCollection* shared = m_accessDefinition->GetRTFCollection();
        auto* second = new CVXRTFVz(copy->GetInternalName(), this, m_dataSet);
        if (shared != nullptr && shared->AddObject(name, second) == VX_SUCCESS) {
            m_registeredNames.Add(name);
        } else {
            delete second; // nobody else would free it
        }
    }
}

CVXRecordSetVz::~CVXRecordSetVz() {
    for (int i = 0; i < m_valueList->GetSize(); ++i) {
        delete m_valueList->GetAt(i);
    }
    m_valueList->RemoveAll();
    delete m_valueList;
    DeleteRTFObjects();
}

void CVXRecordSetVz::DeleteRTFObjects() {
    POSITION position = m_rtfCollection->GetStartObjectPosition();
    while (position != nullptr) {
        delete m_rtfCollection->GetNextObject(position);
    }
    m_rtfCollection->ClearCollection();
    delete m_rtfCollection;
    m_rtfCollection = nullptr;

    // The statement's objects made here point at this record set: take them
    // out of its collection, which has no removal, by rebuilding it.
    CVXCollection* shared =
        m_accessDefinition != nullptr ? m_accessDefinition->GetRTFCollection() : nullptr;
    if (shared == nullptr || m_registeredNames.GetSize() == 0) {
        return;
    }
    std::vector<std::pair<CString, CVXObject*>> kept;
    position = shared->GetStartObjectPosition();
    while (position != nullptr) {
        CString key;
        CVXObject* object = shared->GetNextObject(position, key);
        bool mine = false;
        for (int i = 0; i < m_registeredNames.GetSize() && !mine; ++i) {
            mine = m_registeredNames[i] == key;
        }
        if (mine) {
            delete object;
        } else {
            kept.emplace_back(key, object);
        }
    }
    shared->ClearCollection();
    for (auto& entry : kept) {
        shared->AddObject(entry.first, entry.second);
    }
}

long CVXRecordSetVz::FetchNextRecord() {
    if (m_dataSet == nullptr || m_valueList->GetSize() == 0 || m_accessDefinition == nullptr) {
        return VX_FAILURE;
    }
    m_accessDefinition->SetNextLongDataIndex(-1);
    try {
        const long fetched = m_dataSet->FetchNextItem(m_sortedFetch, m_valueList);
        if (fetched == 0) {
            return VX_NO_MORE_DATA;
        }
        if (fetched == 2) {
            SetNativeErrorText(m_dataSet->GetErrorMessage());
            return VX_NATIVE_ERROR;
        }
        if (fetched == -1) {
            SetNativeErrorText(m_dataSet->GetErrorMessage());
            return VX_FAILURE;
        }
        long result = VX_SUCCESS;
        const int count = m_accessDefinition->GetFieldSize();
        for (int i = 0; i < count && result == VX_SUCCESS; ++i) {
            CVXField* column = m_accessDefinition->GetFieldFromFields(i);
            if (column == nullptr) {
                continue;
            }
            tagVXFieldInfo info = column->GetFieldInfo();
            if (IsLongColumn(info) || info.m_dataDirection == VX_INOUT_INPUT) {
                continue;
            }
            CVzField* value = nullptr;
            if (FindVzField(*m_valueList, info.m_name, value) == 1 &&
                ConvertScrivaToZELData(value, &info) != VX_SUCCESS) {
                result = VX_NATIVE_ERROR;
            }
        }
        if (result == VX_SUCCESS) {
            result = GetData();
        }
        CountRow();
        return result;
    } catch (CException* e) {
        char text[1024] = {};
        e->GetErrorMessage(text, sizeof text);
        e->Delete();
        SetNativeErrorText(text);
    } catch (QzStatusException& e) {
        char text[512] = {};
        QzGetErrorMessageText(e.GetStatus(), text, sizeof text);
        SetNativeErrorText(text);
    } catch (std::exception& e) {
        SetNativeErrorText(e.what());
    } catch (...) {
        SetNativeErrorText("Unexpected failure while fetching a row");
    }
    return VX_FAILURE;
}

long CVXRecordSetVz::GetMoreData() {
    return 0;
}

void CVXRecordSetVz::SetNativeErrorText(const char* text) {
    CVXRecordSet::SetNativeErrorText(CString("[Tessaly/Vantry, RecordSet]") + text);
}

long CVXRecordSetVz::ConvertScrivaToZELData(CVzField* field, tagVXFieldInfo* descriptor) {
    if (field == nullptr || descriptor == nullptr) {
        return VX_FAILURE;
    }
    switch (CVzField::GetEnumFieldType(field->GetFieldType())) {
    case VZ_FIELD_DOCAUTHOR:
    case VZ_FIELD_NAMEPOPUP:
    case VZ_FIELD_SERIAL:
    case VZ_FIELD_SUBJECT:
    case VZ_FIELD_TEXTINPUT:
    case VZ_FIELD_TEXTAREA:
    case VZ_FIELD_TEXTPOPUP:
    case VZ_FIELD_HTML: {
        const CString name = field->GetDisplayName();
        CString text;
        if (name == "Computed_Key") {
            text = field->GetFieldValue();
            if (text.IsEmpty()) {
                text = KeyText(field->DocumentUnid);
            }
        } else if (name == "UNID") {
            text = KeyText(field->DocumentUnid);
        } else if (name == "$REF") {
            if (field->HasParentFlag == 0) {
                text.Empty();
            } else if (field->ParentKeyFlag == 1) {
                text = field->TextValue.GetText();
            } else {
                text = KeyText(field->ParentUnid);
            }
        } else if (name == "FOLDERPATH") {
            text = field->GetFieldValue();
        } else {
            text = field->TextValue.GetText();
        }
        if (descriptor->m_data == nullptr || descriptor->m_bufferLength <= 0) {
            // No room even for the terminating zero: the full length tells
            // the host how much it needs; nothing is written.
            if (descriptor->m_lengthOrIndicator != nullptr) {
                *descriptor->m_lengthOrIndicator = text.GetLength();
            }
            return VX_SUCCESS;
        }
        const int room = descriptor->m_bufferLength - 1;
        const int length = std::min(room, text.GetLength());
        char* target = static_cast<char*>(descriptor->m_data);
        std::memcpy(target, text.GetString(), static_cast<std::size_t>(length));
        target[length] = '\0';
        if (descriptor->m_lengthOrIndicator != nullptr) {
            *descriptor->m_lengthOrIndicator = length;
        }
        return VX_SUCCESS;
    }
    case VZ_FIELD_DATECONTROL:
    case VZ_FIELD_DOCCREATED:
    case VZ_FIELD_DOCMODIFIED:
    case VZ_FIELD_TIMECONTROL: {
        QzDatetime value = field->DateValue;
        if (!value.IsEmpty() && m_dataSet != nullptr) {
            m_dataSet->ConvertToLocalTime(value);
        }
        ConvertDatetimeToTimestamp(value, descriptor);
        return VX_SUCCESS;
    }
    case VZ_FIELD_DOCSIZE:
    case VZ_FIELD_NUMBER: {
        // The holder is a signed 32-bit number: -1 stays -1.
        const double value = static_cast<double>(field->NumberValue);
        if (descriptor->m_data == nullptr) {
            return VX_SUCCESS;
        }
        const long room =
            IsDoubleCType(descriptor->m_cType)
                ? std::min<long>(descriptor->m_bufferLength, static_cast<long>(sizeof(double)))
                : descriptor->m_bufferLength;
        long written = 0;
        const long converted =
            ConvertFieldValue(&value, SQL_C_DOUBLE, sizeof value, descriptor->m_data,
                              descriptor->m_cType, room, &written);
        if (converted != VX_CONVERT_OK && converted != VX_CONVERT_TRUNCATED) {
            CString text;
            text.Format("Column <%s>: %s", descriptor->m_name.GetString(),
                        GetConvertResultText(converted));
            SetNativeErrorText(text);
            return VX_NATIVE_ERROR;
        }
        if (descriptor->m_lengthOrIndicator != nullptr) {
            *descriptor->m_lengthOrIndicator =
                IsDoubleCType(descriptor->m_cType) ? room : static_cast<std::int32_t>(written);
        }
        return VX_SUCCESS;
    }
    default:
        return VX_SUCCESS;
    }
}

void CVXRecordSetVz::ConvertDatetimeToTimestamp(QzDatetime& value, tagVXFieldInfo* descriptor) {
    if (descriptor == nullptr) {
        return;
    }
    if (value.IsEmpty() || (!value.HasDate() && !value.HasTime())) {
        if (descriptor->m_lengthOrIndicator != nullptr) {
            *descriptor->m_lengthOrIndicator = SQL_NULL_DATA;
        }
        return;
    }
    int year = 1980;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int hundredths = 0;
    if (value.HasDate()) {
        value.GetDate(&month, &day, &year);
    }
    if (value.HasTime()) {
        value.GetTime(&hour, &minute, &second, &hundredths);
    }
    TIMESTAMP_STRUCT stamp{};
    stamp.year = static_cast<odbc::SQLSMALLINT>(year);
    stamp.month = static_cast<odbc::SQLUSMALLINT>(month);
    stamp.day = static_cast<odbc::SQLUSMALLINT>(day);
    stamp.hour = static_cast<odbc::SQLUSMALLINT>(hour);
    stamp.minute = static_cast<odbc::SQLUSMALLINT>(minute);
    stamp.second = static_cast<odbc::SQLUSMALLINT>(second);
    stamp.fraction = static_cast<odbc::SQLUINTEGER>(hundredths) * 10000000u;
    if (descriptor->m_data == nullptr) {
        return;
    }
    const long room =
        IsTimestampCType(descriptor->m_cType)
            ? std::min<long>(descriptor->m_bufferLength, static_cast<long>(sizeof stamp))
            : descriptor->m_bufferLength;
    long written = 0;
    const long converted =
        ConvertFieldValue(&stamp, SQL_C_TIMESTAMP, sizeof stamp, descriptor->m_data,
                          descriptor->m_cType, room, &written);
    if (converted != VX_CONVERT_OK && converted != VX_CONVERT_TRUNCATED) {
        return; // a buffer too small for the value: nothing written
    }
    if (descriptor->m_lengthOrIndicator != nullptr) {
        *descriptor->m_lengthOrIndicator =
            IsTimestampCType(descriptor->m_cType) ? room : static_cast<std::int32_t>(written);
    }
}

long CVXRecordSetVz::GetData() {
    if (m_accessDefinition == nullptr) {
        return VX_SUCCESS;
    }
    long result = VX_SUCCESS;
    const int count = m_accessDefinition->GetFieldSize();
    for (int i = 0; i < count; ++i) {
        CVXField* column = m_accessDefinition->GetFieldFromFields(i);
        if (column == nullptr) {
            continue;
        }
        tagVXFieldInfo info = column->GetFieldInfo();
        if (!IsLongColumn(info) || info.m_dataDirection == VX_INOUT_INPUT ||
            info.m_returnedValue != 0) {
            continue;
        }
        CVXObject* object = nullptr;
        auto* rtf = m_rtfCollection->GetObject(info.m_name, object) == VX_SUCCESS
                        ? dynamic_cast<CVXRTFVz*>(object)
                        : nullptr;
        if (rtf == nullptr) {
            // An attachments column has no rich-text object; the columns
            // after it still get their first piece.
            continue;
        }
        if (rtf->IsSharedBufferCreated() == 0) {
            result = rtf->CreateSharedBuffer();
            if (result != VX_SUCCESS) {
                return result;
            }
        }
        result = rtf->FetchRichText();
        if (result != VX_SUCCESS && result != VX_NO_MORE_DATA) {
            return result;
        }
        result = rtf->GetNextPiece(info);
        if (result != VX_SUCCESS && result != VX_NO_MORE_DATA) {
            return result;
        }
    }
    return result == VX_NO_MORE_DATA ? VX_SUCCESS : result;
}

long CVXRecordSetVz::SetSortedFetch(int flag) {
    m_sortedFetch = flag;
    return VX_SUCCESS;
}

long CVXRecordSetVz::GetVzDataSet(IVzDataSet*& dataSet) {
    dataSet = m_dataSet;
    return VX_SUCCESS;
}

int CVXRecordSetVz::FindVzField(CObArray& fields, CString name, CVzField*& field) {
    for (int i = 0; i < fields.GetSize(); ++i) {
        auto* candidate = static_cast<CVzField*>(fields.GetAt(i));
        if (candidate != nullptr && candidate->GetDisplayName() == name) {
            field = candidate;
            return 1;
        }
    }
    return 0;
}

void CVXRecordSetVz::ConvertUNIDToText(const BYTE id[16], char* buffer, int length) {
    if (buffer == nullptr || length <= 0) {
        return;
    }
    const std::string text = QzUniversalID::FromBytes(id).GetText();
    const std::size_t count = std::min(text.size(), static_cast<std::size_t>(length - 1));
    std::memcpy(buffer, text.data(), count);
    buffer[count] = '\0';
}

unsigned long CVXRecordSetVz::ReadAttachmentOptions() {
    CString keyPath = HKEY_SERVER;
    keyPath += HKEY_ZEL_OPTIONS;
    HKEY key = nullptr;
    unsigned long value = 0;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath, 0, KEY_READ, &key) == ERROR_SUCCESS) {
        DWORD number = 0;
        DWORD size = sizeof number;
        if (RegGetValueA(key, nullptr, WRITEATTACHMENTFILENAME_FLAG, RRF_RT_REG_DWORD, nullptr,
                         &number, &size) == ERROR_SUCCESS) {
            value = number;
        }
        RegCloseKey(key);
    }
    return value;
}
