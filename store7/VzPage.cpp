/*
 * Carries a page's document, sub-folder path and response flag as members that are copied one by
 * one, so assigning one page to another replaces all three together.
 */
#include "VzPage.h"

// The document and path start in their own default state.
CVzPage::CVzPage()
    : m_responseFlag(0) {}

CVzPage::CVzPage(const CVzPage& other) = default;

CVzPage& CVzPage::operator=(const CVzPage& other) = default;

CVzPage::~CVzPage() = default;

QzDocument CVzPage::GetDocument() const {
    return m_document;
}

CString CVzPage::GetDynamicSubfolder() const {
    return m_dynamicSubfolder;
}

void CVzPage::SetDocument(QzDocument& document) {
    m_document = document;
}

void CVzPage::SetDynamicSubfolder(CString path) {
    m_dynamicSubfolder = path;
}

int CVzPage::IsResponse() const {
    return m_responseFlag;
}

void CVzPage::SetResponseFlag(int flag) {
    m_responseFlag = flag;
}
